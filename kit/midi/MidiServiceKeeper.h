#pragma once

#include <SupportDefs.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/MidiService.h"

namespace BPrivate {

class MidiRosterState;

// Keeps the process on a MIDI service. The service is chosen in the order of preference (or
// named by VELVANE_MIDI); while none can be had, because no server runs yet or the one in
// use went away, a thread of the keeper tries again with a growing pause. The terminal hears
// of every change once, not of every try.
class MidiServiceKeeper
{
public:
    // How the keeper pauses between tries, its lock held: until `pause` has passed or `wake`
    // is notified.
    typedef std::function<void(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                               bigtime_t pause)>
        Pauser;

    explicit MidiServiceKeeper(MidiRosterState& roster);
    // A keeper of the services in `services` (ended by an entry without a name), which they
    // report to, handing them to `install` and taking them back with `remove`, and pausing
    // through `pause`: tests follow the pauses so without sitting them out.
    MidiServiceKeeper(const MidiServiceEntry* services, MidiServiceListener* listener,
                      std::function<void(std::unique_ptr<MidiService>)> install,
                      std::function<void()> remove, Pauser pause);
    ~MidiServiceKeeper();

    // Reads the environment and tries the services once, on the caller's thread; false when
    // the process is to have no MIDI at all.
    bool Begin();
    // The service in use ended; called from one of its threads, so it only wakes the keeper.
    void Lost();
    // Stops trying (the service in use, if any, stays).
    void End();

    bool Reachable() const;
    // What the keeper waits for, as a user would name it ("JACK", "ALSA or JACK").
    std::string Awaited() const;

private:
    static constexpr bigtime_t kFirstPause = 100000;
    static constexpr bigtime_t kLongestPause = 2000000;

    bool _TryStart();
    void _EnsureThread();
    void _Loop();
    void _Gone();

    const MidiServiceEntry* fServices;
    MidiServiceListener* fListener;
    std::function<void(std::unique_ptr<MidiService>)> fInstall;
    std::function<void()> fRemove;
    Pauser fPause;
    std::vector<const MidiServiceEntry*> fCandidates;
    const MidiServiceEntry* fCurrent = nullptr; // the keeper thread's, and Begin()'s

    mutable std::mutex fLock;
    std::condition_variable fWake;
    bool fReachable = false;
    bool fLost = false;
    bool fQuit = false;
    std::thread fThread;
};

} // namespace BPrivate

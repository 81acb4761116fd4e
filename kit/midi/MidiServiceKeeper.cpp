#include "MidiServiceKeeper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MidiRosterState.h"

namespace BPrivate {

MidiServiceKeeper::MidiServiceKeeper(MidiRosterState& roster)
    : MidiServiceKeeper(
          midi_services(), &roster,
          [&roster](std::unique_ptr<MidiService> service) {
              roster.InstallService(std::move(service));
          },
          [&roster] { roster.RemoveService(); },
          [](std::condition_variable& wake, std::unique_lock<std::mutex>& lock, bigtime_t pause) {
              wake.wait_for(lock, std::chrono::microseconds(pause));
          })
{
}

MidiServiceKeeper::MidiServiceKeeper(const MidiServiceEntry* services,
                                     MidiServiceListener* listener,
                                     std::function<void(std::unique_ptr<MidiService>)> install,
                                     std::function<void()> remove, Pauser pause)
    : fServices(services), fListener(listener), fInstall(std::move(install)),
      fRemove(std::move(remove)), fPause(std::move(pause))
{
}

MidiServiceKeeper::~MidiServiceKeeper()
{
    End();
}

bool MidiServiceKeeper::Begin()
{
    const char* forced = getenv("VELVANE_MIDI");
    bool isForced = forced != NULL && forced[0] != '\0';
    if (isForced && strcmp(forced, "none") == 0)
        return false;
    for (const MidiServiceEntry* entry = fServices; entry->name != NULL; entry++) {
        // The in-process service reaches no other program: it is had only by name.
        if (isForced ? strcmp(entry->name, forced) == 0 : strcmp(entry->name, "local") != 0)
            fCandidates.push_back(entry);
    }
    if (fCandidates.empty()) {
        if (isForced)
            fprintf(stderr, "MIDI: unknown MIDI service \"%s\" in VELVANE_MIDI; no MIDI\n", forced);
        else
            fprintf(stderr, "MIDI: this build knows no MIDI service; no MIDI\n");
        return false;
    }
    if (_TryStart()) {
        fprintf(stderr, "MIDI: using %s\n", fCurrent->server);
        return true;
    }
    fprintf(stderr, "MIDI: no MIDI service: waiting for %s\n", Awaited().c_str());
    _EnsureThread();
    return true;
}

bool MidiServiceKeeper::_TryStart()
{
    for (const MidiServiceEntry* entry : fCandidates) {
        if (!entry->available())
            continue;
        std::unique_ptr<MidiService> service(entry->create());
        if (!service || service->Start(fListener) != B_OK)
            continue;
        fInstall(std::move(service));
        fCurrent = entry;
        std::lock_guard<std::mutex> guard(fLock);
        fReachable = true;
        return true;
    }
    return false;
}

void MidiServiceKeeper::_EnsureThread()
{
    std::lock_guard<std::mutex> guard(fLock);
    if (!fThread.joinable() && !fQuit)
        fThread = std::thread(&MidiServiceKeeper::_Loop, this);
}

void MidiServiceKeeper::Lost()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        fLost = true;
        fWake.notify_all();
    }
    _EnsureThread();
}

void MidiServiceKeeper::End()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        fQuit = true;
        fWake.notify_all();
    }
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id())
        fThread.join();
}

bool MidiServiceKeeper::Reachable() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fReachable;
}

std::string MidiServiceKeeper::Awaited() const
{
    std::string awaited;
    for (size_t i = 0; i < fCandidates.size(); i++) {
        if (i > 0)
            awaited += i + 1 == fCandidates.size() ? " or " : ", ";
        awaited += fCandidates[i]->label;
    }
    return awaited;
}

void MidiServiceKeeper::_Gone()
{
    bool wasReachable;
    {
        std::lock_guard<std::mutex> guard(fLock);
        wasReachable = fReachable;
        fReachable = false;
    }
    // Said first: taking the service away calls into a library whose server has just ended,
    // which can keep it a while, and the user is to hear of the loss when it happens.
    if (wasReachable && fCurrent != nullptr) {
        fprintf(stderr, "MIDI: %s has gone; waiting for %s\n", fCurrent->server, Awaited().c_str());
    }
    fRemove();
}

void MidiServiceKeeper::_Loop()
{
    bigtime_t pause = kFirstPause;
    std::unique_lock<std::mutex> lock(fLock);
    while (!fQuit) {
        if (fLost) {
            fLost = false;
            lock.unlock();
            _Gone();
            lock.lock();
            pause = kFirstPause;
            continue;
        }
        if (fReachable) {
            fWake.wait(lock);
            continue;
        }
        fPause(fWake, lock, pause);
        if (fQuit || fLost)
            continue;
        pause = std::min(pause * 2, kLongestPause);
        lock.unlock();
        bool started = _TryStart();
        if (started)
            fprintf(stderr, "MIDI: reached %s\n", fCurrent->server);
        lock.lock();
    }
}

} // namespace BPrivate

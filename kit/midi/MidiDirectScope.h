#pragma once

namespace BPrivate {

// Marks the calling thread, for as long as the scope lives, as a service's thread that calls
// the hooks of real-time-safe consumers itself instead of handing the events to the consumers'
// threads. Inside a real-time cycle (JACK's process callback) the producers' sprays made there
// take a path free of locks and allocation, and the service sends them within the same cycle.
class MidiDirectScope
{
public:
    explicit MidiDirectScope(bool inCycle);
    ~MidiDirectScope();

    MidiDirectScope(const MidiDirectScope&) = delete;
    MidiDirectScope& operator=(const MidiDirectScope&) = delete;

    // Whether this thread is delivering directly now; and whether inside a real-time cycle.
    // Inline: every hook and spray of a cycle asks.
    static bool Direct() { return sDirect; }
    static bool InCycle() { return sInCycle; }

private:
    // Constant-initialised thread-local flags: reading them neither allocates nor locks.
    static inline thread_local bool sDirect = false;
    static inline thread_local bool sInCycle = false;

    bool fOuterDirect;
    bool fOuterCycle;
};

} // namespace BPrivate

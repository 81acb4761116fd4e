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
    static bool Direct();
    static bool InCycle();

private:
    bool fOuterDirect;
    bool fOuterCycle;
};

} // namespace BPrivate

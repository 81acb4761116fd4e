#include "MidiDirectScope.h"

namespace BPrivate {

namespace {

// Plain thread-local flags: reading them neither allocates nor locks (the kit is linked into the
// program, so they live in its static TLS block).
thread_local bool tDirect = false;
thread_local bool tInCycle = false;

} // namespace

MidiDirectScope::MidiDirectScope(bool inCycle) : fOuterDirect(tDirect), fOuterCycle(tInCycle)
{
    tDirect = true;
    tInCycle = inCycle;
}

MidiDirectScope::~MidiDirectScope()
{
    tDirect = fOuterDirect;
    tInCycle = fOuterCycle;
}

bool MidiDirectScope::Direct()
{
    return tDirect;
}

bool MidiDirectScope::InCycle()
{
    return tInCycle;
}

} // namespace BPrivate

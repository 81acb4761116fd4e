/*
 * Saves the thread's two flags on entry and restores them on exit, so scopes nest.
 */
#include "MidiDirectScope.h"

namespace BPrivate {

MidiDirectScope::MidiDirectScope(bool inCycle) : fOuterDirect(sDirect), fOuterCycle(sInCycle)
{
    sDirect = true;
    sInCycle = inCycle;
}

MidiDirectScope::~MidiDirectScope()
{
    sDirect = fOuterDirect;
    sInCycle = fOuterCycle;
}

} // namespace BPrivate

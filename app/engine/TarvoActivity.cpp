#include "TarvoActivity.h"

bool TarvoActivity::Mark(uint32 strips)
{
    // Sequentially consistent, like Rest(): each side writes its flag before it reads the other.
    fMarked.fetch_or(strips, std::memory_order_seq_cst);
    if (fWatched.load(std::memory_order_seq_cst))
        return false;
    return !fWatched.exchange(true, std::memory_order_acq_rel);
}

uint32 TarvoActivity::Take()
{
    return fMarked.exchange(0, std::memory_order_acquire);
}

bool TarvoActivity::Rest()
{
    fWatched.store(false, std::memory_order_seq_cst);
    // A mark between the window's last look and the store above found the window watching
    // and asked for nothing: it must not be lost.
    if (fMarked.load(std::memory_order_seq_cst) == 0)
        return true;
    return fWatched.exchange(true, std::memory_order_acq_rel);
}

void TarvoActivity::WakeFailed()
{
    fWatched.store(false, std::memory_order_seq_cst);
}

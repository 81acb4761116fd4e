#pragma once

#include <SupportDefs.h>

// Launch flags of an application: how many instances of one signature may run. The
// executable's "BEOS:APP_FLAGS" resource holds them; the application kit acts on them.
enum : uint32
{
    B_SINGLE_LAUNCH = 0x0,
    B_MULTIPLE_LAUNCH = 0x1,
    B_EXCLUSIVE_LAUNCH = 0x2,
    B_LAUNCH_MASK = 0x3,
    B_BACKGROUND_APP = 0x4,
    B_ARGV_ONLY = 0x8,
};

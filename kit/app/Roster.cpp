/*
 * Starts an app_info with ids of -1 and an empty signature.
 */
#include "Roster.h"

#include <cstring>

app_info::app_info() : thread(-1), team(-1), port(-1), flags(B_SINGLE_LAUNCH)
{
    std::memset(signature, 0, sizeof(signature));
}

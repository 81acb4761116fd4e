#pragma once

#include "AppFileInfo.h"
#include "Resources.h"

// What a bound BAppFileInfo has read: the executable's resources.
class BAppFileInfo::Data
{
public:
    BResources resources;
};

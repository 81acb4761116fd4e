#pragma once

#include <SupportDefs.h>

#include "ZMidiConnectionMemory.h"

class TarvoDevice;

// A mixer window's ports as other programs see them: from the second window on, their
// names in patchbays carry the window's number ("Velvane 2 IN"), while the program and its
// menus keep the names the device gave them; and the connections they have to other
// programs' ports are remembered and made again.
class TarvoWindowPorts
{
public:
    explicit TarvoWindowPorts(const TarvoDevice& device);

    int32 Number() const { return fMemory.Index(); }

    // Shows the window's number in the name patchbays give one of its endpoints.
    static void ShowNumber(int32 endpoint, int32 number);

private:
    ZMidiConnectionMemory fMemory;
};

#pragma once

#include <vector>

#include <Menu.h>

#include "TarvoBinding.h"

class BHandler;
class BMenuItem;

// The window's "Control" menu: learning a surface's control, the bindings made, and the
// connections of the control input and output.
class TarvoControlMenu : public BMenu
{
public:
    TarvoControlMenu();

    // Aims the commands at the window's controls.
    void SetTarget(BHandler* controls);
    // Before the menu opens: the bindings, whether a control is awaited, and the ports of
    // other programs for the control endpoints.
    void Update(const std::vector<TarvoBinding>& bindings, bool learning, int32 consumer,
                int32 producer);

private:
    BMenuItem* fLearn;
    BMenu* fBindings;
    BMenuItem* fClear;
    BMenu* fInput;
    BMenu* fOutput;
};

#pragma once

#include <Menu.h>

// The window's "Mix" menu: the commands a musician reaches for while playing, after the
// menus of the mixer's own Parts. Each item posts its message to the window.
class TarvoMixMenu : public BMenu
{
public:
    static constexpr uint32 kPanic = 'Mpnc';

    TarvoMixMenu();
};

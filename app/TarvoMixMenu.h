#pragma once

#include <Menu.h>

class TarvoMixes;

// The window's "Mix" menu: the commands a musician reaches for while playing, after the
// mixer's port and controller menus. Panic goes to the window; every other item goes to the
// window's mixes (the codes are in TarvoMixMessages.h).
class TarvoMixMenu : public BMenu
{
public:
    TarvoMixMenu();

    // Aims the mix items at `mixes`, a handler of the window, and lists its saved mixes
    // from now on.
    void SetMixes(TarvoMixes* mixes);
    // Lists the saved mixes under "Recall Mix" anew.
    void ListSavedMixes();
    void SetSendsOnConnect(bool sends);

private:
    TarvoMixes* fMixes;
    BMenu* fRecall;
    BMenuItem* fSendOnConnect;
};

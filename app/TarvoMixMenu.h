#pragma once

#include <Menu.h>

// The window's "Mix" menu: the commands a musician reaches for while playing, after the
// menus of the mixer's own Parts. Each item posts its message to the window.
class TarvoMixMenu : public BMenu
{
public:
    static constexpr uint32 kPanic = 'Mpnc';
    static constexpr uint32 kSendMix = 'Msnd';
    static constexpr uint32 kSaveMix = 'Msav';
    static constexpr uint32 kRecallMix = 'Mrcl';  // "name": a saved mix
    static constexpr uint32 kRecallFile = 'Mfil'; // "path": a mix file dropped on the window
    static constexpr uint32 kStoreSlot = 'Msto';  // "slot": 0 for A, 1 for B
    static constexpr uint32 kRecallSlot = 'Mslt'; // "slot"
    static constexpr uint32 kSendOnConnect = 'Mcnx';

    TarvoMixMenu();

    // Lists the saved mixes under "Recall Mix" anew.
    void ListSavedMixes();
    void SetSendsOnConnect(bool sends);

private:
    BMenu* fRecall;
    BMenuItem* fSendOnConnect;
};

#pragma once

#include <map>

#include <String.h>
#include <Window.h>

#include "TarvoSolo.h"

class BCheckBox;
class BMenu;
class TarvoDevice;
class TarvoMixerState;
class TarvoNoticeView;
class TarvoControlMenu;
class TarvoControls;
class TarvoMixMenu;
class TarvoMixes;
class TarvoStripLights;
class TarvoWindowPorts;
class ZSlider;

// The mixer window: sixteen channel strips and a master fader over a background that takes
// dropped pictures, bound to a mixer device of its own whose state it shows and changes.
class TarvoWindow : public BWindow
{
public:
    TarvoWindow(BRect frame, const char* title);
    virtual ~TarvoWindow();

    virtual void MessageReceived(BMessage* message);
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    virtual void WindowActivated(bool active);
    virtual void MenusBeginning();

    // The strips' numbers, readouts and activity lights; on at first.
    void SetShowsStripExtras(bool shows);

    // Moves the faders, boxes and title to the mixer state (after a mix was recalled), and
    // the master fader to the state's master when one is known.
    void ShowMixerState();
    // The handler the Mix menu addresses.
    TarvoMixes* Mixes() const { return fMixes; }
    // What went wrong last, shown at the window's foot for a moment ("" when nothing is).
    TarvoNoticeView* Notice() const { return fNotice; }
    const TarvoMixerState& State() const;
    // In a session the close box hides the window instead of quitting: the session manager
    // shows it again, and only the manager ends the program.
    void SetClosingHides(bool hides) { fClosingHides = hides; }
    // The user changed what a session keeps: the application hears of it.
    void NoteUserChange();
    // The handler of the control surface's input and the Control menu.
    TarvoControls* Controls() const { return fControls; }

private:
    TarvoMixMenu* BuildMenus(TarvoControlMenu** controlMenu);
    void BuildStrips(BView* topView);
    void SizeToContent(BView* topView);
    void UpdateTitle();

    void ChannelMoved(BMessage* message);
    void MasterMoved(BMessage* message);
    void MixerChanged(BMessage* message);
    void MuteClicked(BMessage* message);
    void ControllerChosen(BMessage* message);
    void AskForController();
    void RefreshStrips();
    void ShowControllerValues();
    // The menu of the bar's own item with that label; items of its menus do not count.
    BMenu* BarMenu(const char* label) const;

    static void ReportError(status_t status);

    TarvoDevice* fDevice;
    TarvoWindowPorts* fPorts;
    BCheckBox* fMuteBoxes[16];
    ZSlider* fSliders[16];
    ZSlider* fMasterSlider;
    TarvoStripLights* fLights;
    TarvoMixes* fMixes;
    TarvoNoticeView* fNotice = nullptr;
    TarvoSolo fSolo;
    bool fClosingHides = false;
    TarvoControls* fControls;
};

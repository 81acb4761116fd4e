#pragma once

#include <map>

#include <String.h>
#include <Window.h>

class BCheckBox;
class BMenu;
class TarvoDevice;
class TarvoMixMenu;
class TarvoMixes;
class TarvoStripLights;
class TarvoWindowPorts;
class ZSlider;

// The mixer window: sixteen channel strips and a master fader over a background that takes
// dropped pictures, bound to a mixer device of its own.
class TarvoWindow : public BWindow
{
public:
    TarvoWindow(BRect frame, const char* title);
    virtual ~TarvoWindow();

    virtual void MessageReceived(BMessage* message);
    virtual void MenusBeginning();

    // The strips' numbers, readouts and activity lights; on at first.
    void SetShowsStripExtras(bool shows);

    // The master fader's value when a Master Volume was received or sent, else -1.
    int32 MasterValue() const { return fMaster; }
    // Moves the faders, boxes and title to the device's state (after a mix was recalled),
    // and the master fader to `master` unless it is -1.
    void ShowDeviceState(int32 master);

private:
    TarvoMixMenu* BuildMenus();
    void BuildStrips(BView* topView);
    void SizeToContent(BView* topView);
    void UpdateTitle();

    void ChannelMoved(BMessage* message);
    void MasterMoved(BMessage* message);
    void DeviceChanged(BMessage* message);
    void MuteClicked(BMessage* message);
    void ControllerChosen(BMessage* message);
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
    std::map<uchar, BString> fControllerNames;
    TarvoStripLights* fLights;
    TarvoMixes* fMixes;
    int32 fMaster;
};

#pragma once

#include <memory>
#include <vector>

#include <Handler.h>

#include "TarvoBinding.h"

class BCheckBox;
class TarvoControlDevice;
class TarvoControlMenu;
class TarvoDevice;
class TarvoWindow;
class ZSlider;

// A window's control surface: learns which of the surface's controls moves which fader or
// mute box, does what a bound control asks, and sends the surface the new value of every
// bound fader and box that changed, whatever changed it, so that motorised faders and lights
// follow. A change a control made is not sent back to that control. The bindings of every
// window are kept in one file (TarvoBindingFile), under the window's number.
class TarvoControls : public BHandler
{
public:
    struct Strips
    {
        ZSlider* const* faders;  // sixteen
        BCheckBox* const* boxes; // sixteen
        ZSlider* master;
    };

    TarvoControls(TarvoWindow& window, TarvoDevice& device, const Strips& strips, int32 number,
                  TarvoControlMenu* menu);
    virtual ~TarvoControls();

    virtual void MessageReceived(BMessage* message);
    void MenusBeginning();

    // After every message the window handled: feedback for what changed.
    void Follow();

    int32 ConsumerID() const;
    int32 ProducerID() const;
    std::vector<TarvoBinding> Bindings() const;

private:
    struct Bound
    {
        TarvoBinding binding;
        int16 sent = -1;   // the value the surface's control is known to be at
        int16 lastIn = -1; // the last controller value it sent (a box toggles going up)
    };

    void _Event(uint8 status, uint8 data1, uint8 data2);
    void _Learn(uint8 type, uint8 channel, uint8 data1, uint8 data2);
    void _StartLearning();
    void _Move(Bound& bound, uint8 value);
    void _Toggle(uint8 strip);
    int16 _Current(const TarvoBinding& binding) const;
    void _Send(const TarvoBinding& binding, uint8 value);
    void _Save();

    TarvoWindow& fWindow;
    TarvoDevice& fDevice;
    Strips fStrips;
    int32 fNumber;
    TarvoControlMenu* fMenu;
    std::unique_ptr<TarvoControlDevice> fPorts;
    std::vector<Bound> fBound;
    bool fLearning = false;
    TarvoBinding fLearnTarget;
    int32 fPair = -1; // the binding just learned of a controller that may be a 14-bit pair
};

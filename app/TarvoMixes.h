#pragma once

#include <memory>

#include <Messenger.h>

class BMessage;
class TarvoDevice;
class TarvoMix;
class TarvoMixMenu;
class TarvoMixSender;
class TarvoWindow;

// The window's mixes: saving and recalling them by name or from a dropped file, the quick
// slots A and B, sending the current mix again, and sending it whenever the output is
// connected (when that item is checked). A recalled mix moves the faders at once and is
// sent downstream paced. A mix that cannot be read or written gives one line on the
// standard error stream and changes nothing.
class TarvoMixes
{
public:
    // Posted by the mixer's producer when its output is connected to another application.
    static constexpr uint32 kOutputConnected = 'Mcon';

    TarvoMixes(TarvoWindow& window, TarvoDevice& device, TarvoMixMenu* menu);
    ~TarvoMixes();

    // True when the message was one of the mixes' own.
    bool MessageReceived(BMessage* message);
    void MenusBeginning();

private:
    void _Recall(const TarvoMix& mix);
    void _SendCurrent();
    void _AskForName();
    void _Save(const char* name);

    TarvoWindow& fWindow;
    TarvoDevice& fDevice;
    TarvoMixMenu* fMenu;
    std::unique_ptr<TarvoMixSender> fSender;
    std::unique_ptr<TarvoMix> fSlots[2];
    bool fSendOnConnect = false;
};

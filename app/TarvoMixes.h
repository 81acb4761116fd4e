#pragma once

#include <memory>
#include <vector>

#include <Handler.h>
#include <String.h>

class BMessage;
class TarvoDevice;
class TarvoMix;
class TarvoMixMenu;
class TarvoMixSender;
class TarvoWindow;

// The window's mixes, a handler of the window that the Mix menu, the name prompt and a
// dropped mix file address directly (TarvoMixMessages.h): saving and recalling mixes by name
// or from a dropped file, the quick slots A and B, sending the current mix again, and sending
// it whenever the output is connected (when that item is checked). A recalled mix moves the
// faders at once and is sent downstream paced. A mix that cannot be read gives one line on
// the standard error stream and changes nothing; whether a save worked, or that its name is
// taken, goes back to whoever asked for it (the name prompt shows it). What a mix holds is the
// device's mixer state, the master volume included.
class TarvoMixes : public BHandler
{
public:
    // Adds itself to the window's handlers and aims the menu at itself.
    TarvoMixes(TarvoWindow& window, TarvoDevice& device, TarvoMixMenu* menu);
    ~TarvoMixes() override;

    void MessageReceived(BMessage* message) override;
    void MenusBeginning();
    // The names of the saved mixes, sorted.
    std::vector<BString> SavedMixNames() const;
    // Quick slot A (0) or B (1); NULL while empty.
    const TarvoMix* Slot(int32 slot) const;
    // A mix file recalled as a dropped one is; one that cannot be read gives its line and
    // changes nothing. `userChange`: false for a session's own state coming back.
    void RecallFile(const char* path, bool userChange = true);
    // A mix file becomes the slot's mix, without being sent.
    void LoadSlot(int32 slot, const char* path);

private:
    void _Recall(const TarvoMix& mix);
    void _SendCurrent();
    void _AskForName();
    void _Save(BMessage* request);

    TarvoWindow& fWindow;
    TarvoDevice& fDevice;
    TarvoMixMenu* fMenu;
    std::unique_ptr<TarvoMixSender> fSender;
    std::unique_ptr<TarvoMix> fSlots[2];
    bool fSendOnConnect = false;
};

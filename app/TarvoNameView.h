#pragma once

#include <Messenger.h>
#include <String.h>
#include <View.h>

// Where the name of a mix to save is typed: letters, digits, spaces, '-', '_' and '.'.
// Enter sends the name to the window's mixes and closes the prompt; Escape closes it.
class TarvoNameView : public BView
{
public:
    TarvoNameView(BRect frame, const BString& name, const BMessenger& mixer);

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    const BString& Name() const { return fName; }

private:
    BString fName;
    BMessenger fMixer;
};

#pragma once

#include <Messenger.h>
#include <String.h>
#include <View.h>

#include "TarvoPromptView.h"

// Where the number of another controller for the faders is typed. Enter hands a number the
// faders may send to the window (as a CC menu item would) and closes the prompt; another
// number says in the prompt which ones it takes, and the prompt stays. Escape closes it.
class TarvoNumberView : public TarvoPromptView
{
public:
    TarvoNumberView(BRect frame, const BMessenger& window, uint32 chosen);

    void Draw(BRect updateRect) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    const BString& Number() const { return fNumber; }
    const BString& Problem() const { return fProblem; }

private:
    BString fNumber;
    BString fProblem;
    BMessenger fWindow;
    uint32 fChosen;
};

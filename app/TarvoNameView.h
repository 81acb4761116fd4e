#pragma once

#include <Messenger.h>
#include <String.h>
#include <View.h>

#include "TarvoPromptView.h"

// Where the name of a mix to save is typed: letters, digits, spaces, '-', '_' and '.'.
// Enter sends the name to the window's mixes, and the prompt stays until they answer: it
// closes once the mix is saved, and otherwise says in its last lines why not (the name is
// taken, Enter again replaces that mix; or what went wrong), keeping the name for another
// try. Escape closes it.
class TarvoNameView : public TarvoPromptView
{
public:
    // The prompt's window: the title, the field and three lines of answer.
    static constexpr float kHeight = 110;

    TarvoNameView(BRect frame, const BString& name, const BMessenger& mixer);

    void Draw(BRect updateRect) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;
    const BString& Name() const { return fName; }
    // What the prompt says below the field; empty while nothing went wrong.
    const BString& Answer() const { return fAnswer; }

private:
    void _Send();
    void _Edit(char key);
    void _SetAnswer(const BString& answer);

    BString fName;
    BMessenger fMixer;
    BString fAnswer;
    // The name the mixes said is taken: Enter on it again replaces that mix.
    BString fTaken;
};

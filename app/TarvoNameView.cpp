#include "TarvoNameView.h"

#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include <vector>

#include "TarvoMixMessages.h"
#include "TarvoMixStore.h"

namespace {

constexpr int32 kLongestName = 64;
constexpr int32 kAnswerLines = 3;
constexpr float kLineHeight = 15;

} // namespace

TarvoNameView::TarvoNameView(BRect frame, const BString& name, const BMessenger& mixer)
    : TarvoPromptView(frame, "name"), fName(name), fMixer(mixer)
{
}

void TarvoNameView::Draw(BRect updateRect)
{
    DrawField("Save the mix as:", fName);

    // The answer, broken into lines that fit: after a space or a '/', or anywhere in a word
    // too long for a line.
    SetHighColor(160, 0, 0);
    float width = Bounds().Width() - 20;
    std::vector<BString> lines;
    const char* text = fAnswer.String();
    while (*text != '\0' && int32(lines.size()) < kAnswerLines) {
        int32 length = 0;
        int32 fits = 0;
        int32 lastBreak = 0;
        for (; text[length] != '\0'; length++) {
            if (StringWidth(text, length + 1) > width)
                break;
            fits = length + 1;
            if (text[length] == ' ' || text[length] == '/')
                lastBreak = length + 1;
        }
        int32 take = text[fits] == '\0' || lastBreak == 0 ? fits : lastBreak;
        if (take == 0)
            take = 1;
        lines.push_back(BString(text, take));
        text += take;
    }
    for (size_t i = 0; i < lines.size(); i++)
        DrawString(lines[i].String(), BPoint(10, 70 + kLineHeight * i));
}

void TarvoNameView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes != 1)
        return;
    char key = bytes[0];
    if (key == B_ENTER) {
        _Send();
        return;
    }
    if (key == B_ESCAPE) {
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    _Edit(key);
}

void TarvoNameView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kMixSaved:
        Window()->PostMessage(B_QUIT_REQUESTED);
        break;
    case kMixExists: {
        fTaken = fName;
        BString answer;
        answer << "\"" << fName << "\" exists: Enter again replaces it";
        _SetAnswer(answer);
        break;
    }
    case kMixNotSaved: {
        BString answer("Not saved: ");
        answer << message->GetString(kMixErrorField, "the mix could not be written");
        _SetAnswer(answer);
        break;
    }
    default:
        BView::MessageReceived(message);
        break;
    }
}

void TarvoNameView::_Send()
{
    if (!TarvoMixStore::IsValidName(fName.String()))
        return;
    BMessage save(kSaveMix);
    save.AddString(kMixNameField, fName.String());
    save.AddBool(kMixReplaceField, fName == fTaken);
    // The answer comes back to this view; until then the last one no longer stands.
    fMixer.SendMessage(&save, this);
    _SetAnswer("");
}

void TarvoNameView::_Edit(char key)
{
    if (key == B_BACKSPACE) {
        if (fName.Length() > 0)
            fName.Truncate(fName.Length() - 1);
    } else if (fName.Length() < kLongestName) {
        BString longer(fName);
        longer << key;
        // Each character on its own must be one a name may hold (a leading dot excepted).
        BString probe("x");
        probe << key;
        if (TarvoMixStore::IsValidName(probe.String()))
            fName = longer;
    }
    // What was said was about the name as it was.
    fTaken = "";
    _SetAnswer("");
}

void TarvoNameView::_SetAnswer(const BString& answer)
{
    fAnswer = answer;
    Invalidate();
}

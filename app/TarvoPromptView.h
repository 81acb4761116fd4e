#pragma once

#include <String.h>
#include <View.h>

// What the mixer's small prompts share: a label, and under it the field with what was typed so
// far and the cursor; the view takes the keyboard as soon as it is in its window.
class TarvoPromptView : public BView
{
public:
    TarvoPromptView(BRect frame, const char* name);

    void AttachedToWindow() override;

protected:
    void DrawField(const char* label, const BString& typed);
};

#include "Control.h"

#include <Message.h>
#include <Window.h>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr, nullptr), fLabel(label),
      fNavigableFlags(flags & (B_NAVIGABLE | B_NAVIGABLE_JUMP))
{
}

BControl::~BControl() {}

void BControl::AttachedToWindow()
{
    // Like the platform's controls: a control without a target talks to its window.
    if (!Messenger().IsValid() && Window() != nullptr)
        SetTarget(Window());
    // The view colour is left alone: a control that chose B_TRANSPARENT_COLOR keeps it.
    if (ViewColor() != B_TRANSPARENT_COLOR)
        SetLowColor(ViewColor());
}

void BControl::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    BView::MakeFocus(focus);
    Invalidate();
}

void BControl::MessageReceived(BMessage* message)
{
    BView::MessageReceived(message);
}

void BControl::SetLabel(const char* label)
{
    fLabel = label;
    Invalidate();
}

void BControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    // A disabled control is skipped by keyboard navigation.
    if (enabled)
        SetFlags(Flags() | fNavigableFlags);
    else
        SetFlags(Flags() & ~(B_NAVIGABLE | B_NAVIGABLE_JUMP));
    if (!enabled && IsFocus())
        MakeFocus(false);
    Invalidate();
}

status_t BControl::Invoke(BMessage* message)
{
    BMessage* copy = _PrepareMessage(message, static_cast<BControl*>(this));
    if (copy == nullptr)
        return B_BAD_VALUE;
    copy->AddInt32("be:value", fValue);
    return _Send(copy);
}

#include "TarvoNoticeView.h"

#include <FrameClock.h>
#include <InterfaceDefs.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

TarvoNoticeView::TarvoNoticeView(BRect frame)
    : BView(frame, "notice", B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
    Hide();
}

void TarvoNoticeView::Draw(BRect updateRect)
{
    SetHighColor(176, 0, 0);
    DrawString(fText.String(), BPoint(6, Bounds().bottom - 4));
}

void TarvoNoticeView::ShowNotice(const char* text)
{
    fText = text;
    fUntil = system_time() + kShownFor;
    if (IsHidden())
        Show();
    Invalidate();
    if (Window() != nullptr)
        BPrivate::FrameClock::Default().Schedule(BMessenger(Window()), kExpired, fUntil);
}

void TarvoNoticeView::Expire()
{
    // A later notice set a later time: its own message hides it.
    if (system_time() < fUntil || IsHidden())
        return;
    Hide();
    fText = "";
}

#include "TarvoNoticeView.h"

#include <FrameClock.h>
#include <InterfaceDefs.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

TarvoNoticeView::TarvoNoticeView(BRect frame)
    : BView(frame, "notice", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW)
{
    SetViewColor(255, 236, 179);
    Hide();
}

void TarvoNoticeView::Draw(BRect updateRect)
{
    SetHighColor(120, 80, 0);
    StrokeLine(Bounds().LeftTop(), Bounds().RightTop());
    SetHighColor(0, 0, 0);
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

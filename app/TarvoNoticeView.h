#pragma once

#include <String.h>
#include <View.h>

// A line in the window's menu bar that shows, for a moment, what went wrong with something
// the user just did (ZUserNotice); hidden the rest of the time.
class TarvoNoticeView : public BView
{
public:
    // The message the window hands back to Expire() when the moment is over.
    static constexpr uint32 kExpired = 'Tnex';
    static constexpr bigtime_t kShownFor = 5000000;

    explicit TarvoNoticeView(BRect frame);

    void Draw(BRect updateRect) override;
    // Shows the line (replacing one shown) until kShownFor from now.
    void ShowNotice(const char* text);
    // The window's kExpired: hides the line once its time is over.
    void Expire();
    const BString& Text() const { return fText; }

private:
    BString fText;
    bigtime_t fUntil = 0;
};

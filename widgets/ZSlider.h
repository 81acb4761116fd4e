#pragma once

#include <Slider.h>

class BBitmap;
class ZBackgroundBitmapView;

// The mixer's fader: a vertical slider with the base slider's value, message, keyboard and
// mouse behaviour and a look of its own — a translucent bevelled frame over the background
// behind it, an engraved groove and a thumb image from the application's resources ("Slider
// Nob"). Everything is composed offscreen and copied to the screen at once, so the fader
// does not flicker while it moves.
class ZSlider : public BSlider
{
public:
    ZSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, orientation posture, uint32 resizingMode, uint32 flags);
    ~ZSlider() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void MessageReceived(BMessage* message) override;
    void Draw(BRect updateRect) override;
    void SetValue(int32 value) override;
    void SetEnabled(bool enabled) override;
    int32 ValueForPoint(BPoint point) const override;
    void SetPosition(float position) override;
    void DrawSlider() override;
    void DrawBar() override;
    void DrawHashMarks() override;
    void DrawThumb() override;
    void DrawFocusMark() override;
    void DrawText() override;
    BRect BarFrame() const override;
    BRect ThumbFrame() const override;

private:
    void _LoadThumb();
    BRect _ThumbBounds() const;
    void _ComposeBar();

    BBitmap* fThumbBitmap;
    BBitmap* fOffscreen;
    BView* fOffscreenView;
    ZBackgroundBitmapView* fBackgroundView;
    // The bar as last composed over the background: a moving thumb costs a copy of it rather
    // than the background, bevel and groove again. Made anew when the background changes.
    BBitmap* fBarCache;
    bool fBarCacheValid;
};

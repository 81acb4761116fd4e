#pragma once

#include <Slider.h>

class BBitmap;
class BResources;
class ZBackgroundBitmapView;

// The mixer's fader: a vertical slider with the base slider's value, message, keyboard and
// mouse behaviour and a look of its own — a translucent bevelled frame over the background
// behind it, an engraved groove and a thumb image from the application's resources ("Slider
// Nob"). Everything is composed offscreen and copied to the screen at once, so the fader
// does not flicker while it moves.
class ZSlider : public BSlider
{
public:
    // What the fader shows beside its thumb for a moment after its value changes.
    enum readout_style
    {
        kNoReadout,
        kValueReadout, // the value, 0..127
        kPanReadout,   // "C" at 64, else "L" or "R" and the distance from 64
    };
    // The activity lights in the fader's top right corner.
    enum : uint32
    {
        kFirstLight = 1,
        kSecondLight = 2,
    };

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
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;

    // None of these is on at first: the fader then looks exactly as its base design.
    void SetReadout(readout_style style);
    readout_style Readout() const { return fReadout; }
    bool IsReadoutShown() const;
    // Shows the label on the thumb, where it never leaves sight.
    void SetShowsCaption(bool shows);
    void SetActivity(uint32 lights);
    uint32 Activity() const { return fActivity; }
    // The readout's text for a value in a style ("" for kNoReadout).
    static void FormatReadout(readout_style style, int32 value, char text[16]);

private:
    void _ShowReadout();
    void _HoldReadout();
    bool _Composes(BRect rect) const;
    BRect _LightsFrame() const;
    BRect _MovingFrame() const;
    BRect _ReadoutBox() const;
    void _ScheduleReadoutExpiry(bigtime_t when);
    void _DrawExtras();
    void _DrawReadout();
    void _DrawCaption();
    void _DrawLights();

    void _LoadThumb();
    static BBitmap* _LoadBitmap(BResources* resources, const char* name);
    BRect _ThumbBounds() const;
    float _Travel() const;
    void _ComposeBar();

    BBitmap* fThumbBitmap;
    BBitmap* fOffscreen;
    BView* fOffscreenView;
    ZBackgroundBitmapView* fBackgroundView;
    // The bar as last composed over the background: a moving thumb costs a copy of it rather
    // than the background, bevel and groove again. Made anew when the background changes.
    BBitmap* fBarCache;
    bool fBarCacheValid;
    // While Draw() runs: the part of the offscreen it shows, in its units.
    BRect fComposeRows;

    readout_style fReadout = kNoReadout;
    bigtime_t fReadoutUntil = 0;
    bool fExpiryPending = false;
    bool fPressed = false;
    bool fShowsCaption = false;
    uint32 fActivity = 0;
};

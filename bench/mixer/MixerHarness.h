#pragma once

#include <thread>

#include <Handler.h>
#include <OS.h>

#include "ThreadClock.h"

class BMidiLocalConsumer;
class BMidiLocalProducer;
class BView;
class TarvoWindow;
class ZSlider;

// The program's application on a thread of the benchmark, with one mixer window that a
// local producer feeds through "Velvane IN". The roster agent is stopped, as the mixer's
// tests do, so that connections to this process' own consumers stay.
class MixerHarness
{
public:
    // `display` is "headless" or "sdl" (DISPLAY must then be set).
    explicit MixerHarness(const char* display);
    ~MixerHarness();

    bool IsReady() const { return fWindow != nullptr; }
    TarvoWindow* Window() const { return fWindow; }
    BMidiLocalProducer* Feed() const { return fFeed; }
    // Connects the mixer's output to a consumer of this process.
    bool ConnectOutput(BMidiLocalConsumer* consumer);

    // Waits until the window has handled every message posted to it before the call.
    bool Sync();
    // The window's thread, for its CPU time.
    const ThreadClock& WindowClock() const { return fWindowClock; }
    // Frames the window's surface has presented (headless display only; -1 otherwise).
    int64 Frames() const;
    // Turns the strips' numbers, readouts and activity lights on or off.
    void ShowStripExtras(bool shown);
    // The channel faders' values, read under the window's lock.
    void FaderValues(int32 values[16]);
    // 'nyan' notifications the window has dispatched, and when the last one was.
    static int64 NotificationsHandled();
    static bigtime_t LastNotification();

private:
    class Probe;

    bool fHeadless;
    std::thread fAppThread;
    TarvoWindow* fWindow = nullptr;
    BView* fTop = nullptr;
    Probe* fProbe = nullptr;
    ThreadClock fWindowClock;
    BMidiLocalProducer* fFeed = nullptr;
    int32 fInput = -1;
    int32 fOutput = -1;
};

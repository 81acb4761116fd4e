// Shows one window with a few controls and measures the process's CPU time while nobody
// touches it. An idle window should cost nothing: the display thread sleeps in
// SDL_WaitEvent and the window's thread in its message queue.
//
//   bench_interface_idle [seconds]     (default 10; needs a display, e.g. Xvfb)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include <CheckBox.h>
#include <Display.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <Slider.h>
#include <Window.h>

namespace {

double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

BWindow* MakeWindow()
{
    BWindow* window = new BWindow(BRect(100, 100, 499, 339), "idle", B_TITLED_WINDOW_LOOK,
                                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 0, 0), "");
    BMenu* menu = new BMenu("CC");
    menu->AddItem(new BMenuItem("Volume", new BMessage('vol ')));
    bar->AddItem(menu);
    window->AddChild(bar);
    bar->ResizeToPreferred();
    for (int i = 0; i < 8; i++) {
        float x = 10 + i * 40;
        window->AddChild(
            new BSlider(BRect(x, 60, x + 28, 230), "fader", NULL, NULL, 0, 127, B_VERTICAL));
        window->AddChild(new BCheckBox(BRect(x + 8, 35, x + 20, 47), "box", NULL, NULL));
    }
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    if (seconds <= 0 || !BPrivate::Display::Select("sdl")) {
        fprintf(stderr, "usage: bench_interface_idle [seconds], with a display to open\n");
        return 1;
    }
    BWindow* window = MakeWindow();
    window->Show();
    snooze(1000000); // let the window map and draw its first frame
    double start = CpuSeconds();
    bigtime_t began = system_time();
    snooze(bigtime_t(seconds) * 1000000);
    double used = CpuSeconds() - start;
    double wall = double(system_time() - began) / 1e6;
    printf("idle window: %.1f ms CPU in %.1f s of wall time (%.3f %% of one core)\n", used * 1000,
           wall, used / wall * 100);
    if (window->Lock())
        window->Quit();
    return 0;
}

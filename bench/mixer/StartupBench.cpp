// Start-up time of the program to its first frame on screen, against a minimal SDL2 program
// that shows a window of the same size, both measured in the same run on a private Xvfb.
//
//   bench_mixer_startup [launches] [velvane] [baseline]     (default 10 of each)
//
// For each launch: the time from fork() until the X server maps the program's top-level
// window (MapNotify on the root window), and until a pixel of it is no longer black (its
// first frame is drawn). The program runs with VELVANE_MIDI=local and a fresh
// XDG_RUNTIME_DIR of its own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <OS.h>

#include "PrivateXvfb.h"

namespace {

const bigtime_t kLaunchTimeout = 20000000;

struct Launch
{
    bool ok = false;
    double mapped = 0; // seconds from fork to MapNotify
    double drawn = 0;  // seconds from fork to the first non-black pixel
    int width = 0;
    int height = 0;
};

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Watches the root window of the private server for new top-level windows.
class MapWatcher
{
public:
    bool Open(const std::string& name)
    {
        fDisplay = XOpenDisplay(name.c_str());
        if (fDisplay == nullptr)
            return false;
        XSetErrorHandler(IgnoreXError);
        fRoot = DefaultRootWindow(fDisplay);
        fPidAtom = XInternAtom(fDisplay, "_NET_WM_PID", False);
        XSelectInput(fDisplay, fRoot, SubstructureNotifyMask);
        XSync(fDisplay, False);
        return true;
    }
    ~MapWatcher()
    {
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
    }

    // A top-level window of `pid` mapped before the deadline; None otherwise.
    Window WaitForMap(pid_t pid, bigtime_t deadline, bigtime_t* when)
    {
        while (system_time() < deadline) {
            while (XPending(fDisplay) > 0) {
                XEvent event;
                XNextEvent(fDisplay, &event);
                if (getenv("MIXBENCH_VERBOSE") != nullptr)
                    fprintf(stderr, "%.1f ms: X event %d, window %lx\n",
                            double(system_time()) / 1e3, event.type, event.xmap.window);
                if (event.type == MapNotify && Owner(event.xmap.window) == pid) {
                    *when = system_time();
                    return event.xmap.window;
                }
            }
            pollfd poller{ConnectionNumber(fDisplay), POLLIN, 0};
            poll(&poller, 1, 1);
        }
        return None;
    }

    // Polls a pixel near the bottom middle of the window until it is no longer black. The
    // window may still change its size after it is mapped: the pixel follows the size.
    bool WaitForDrawn(Window window, bigtime_t deadline, bigtime_t* when)
    {
        while (system_time() < deadline) {
            int width = 0;
            int height = 0;
            if (!Size(window, &width, &height))
                return false;
            int x = width / 2;
            int y = height > 3 ? height - 3 : 0;
            XImage* image = XGetImage(fDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
            unsigned long pixel = image != nullptr ? XGetPixel(image, 0, 0) : 0;
            if (image != nullptr)
                XDestroyImage(image);
            if ((pixel & 0xFFFFFF) != 0) {
                *when = system_time();
                return true;
            }
            usleep(250);
        }
        return false;
    }

    bool Size(Window window, int* width, int* height)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fDisplay, window, &attributes) == 0)
            return false;
        *width = attributes.width;
        *height = attributes.height;
        return true;
    }

    // Drops the events of earlier launches.
    void Drain()
    {
        XSync(fDisplay, False);
        while (XPending(fDisplay) > 0) {
            XEvent event;
            XNextEvent(fDisplay, &event);
        }
    }

private:
    pid_t Owner(Window window)
    {
        Atom type;
        int format;
        unsigned long count;
        unsigned long remaining;
        unsigned char* data = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(fDisplay, window, fPidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &remaining, &data) == Success &&
            data != nullptr && count == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            XFree(data);
        return pid;
    }

    Display* fDisplay = nullptr;
    Window fRoot = None;
    Atom fPidAtom = None;
};

pid_t Spawn(const std::vector<std::string>& command, const std::string& display,
            const std::string& runtime)
{
    pid_t child = fork();
    if (child != 0)
        return child;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VELVANE_MIDI", "local", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("VELVANE_DISPLAY");
    int null = getenv("MIXBENCH_VERBOSE") == nullptr ? open("/dev/null", O_WRONLY) : -1;
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void End(pid_t child)
{
    kill(child, SIGTERM);
    int status;
    for (int i = 0; i < 300; i++) {
        if (waitpid(child, &status, WNOHANG) != 0)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

Launch Measure(MapWatcher& watcher, const std::vector<std::string>& command,
               const std::string& display)
{
    Launch launch;
    char pattern[] = "/tmp/velvane-startup-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return launch;
    std::string runtime = pattern;
    watcher.Drain();
    bigtime_t start = system_time();
    pid_t child = Spawn(command, display, runtime);
    if (child > 0) {
        bigtime_t mapped = 0;
        bigtime_t drawn = 0;
        // A window that goes away before it shows a frame does not count: the next one
        // that is mapped is watched instead.
        bigtime_t deadline = start + kLaunchTimeout;
        while (!launch.ok) {
            Window window = watcher.WaitForMap(child, deadline, &mapped);
            if (window == None)
                break;
            launch.mapped = double(mapped - start) / 1e6;
            if (watcher.WaitForDrawn(window, deadline, &drawn) &&
                watcher.Size(window, &launch.width, &launch.height)) {
                launch.ok = true;
                launch.drawn = double(drawn - start) / 1e6;
            }
        }
        End(child);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    return launch;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series
{
    std::vector<double> mapped;
    std::vector<double> drawn;
    int failed = 0;

    void Add(const Launch& launch)
    {
        if (!launch.ok) {
            failed++;
            return;
        }
        mapped.push_back(launch.mapped);
        drawn.push_back(launch.drawn);
    }
    void Print(const char* name) const
    {
        if (drawn.empty()) {
            printf("  %-22s no launch showed a window (%d failed)\n", name, failed);
            return;
        }
        printf("  %-22s mapped %6.1f ms, first frame %6.1f ms (median of %zu; first frame "
               "min %.1f, max %.1f)%s\n",
               name, Median(mapped) * 1e3, Median(drawn) * 1e3, drawn.size(),
               *std::min_element(drawn.begin(), drawn.end()) * 1e3,
               *std::max_element(drawn.begin(), drawn.end()) * 1e3,
               failed > 0 ? " SOME LAUNCHES FAILED" : "");
    }
};

bool RunSeries(MapWatcher& watcher, const std::string& display, int launches,
               const std::string& velvane, const std::string& baseline, const char* framebuffer)
{
    // A first launch of each warms the caches and gives the window's size to the baseline.
    Launch first = Measure(watcher, {velvane}, display);
    if (!first.ok) {
        fprintf(stderr, "bench_mixer_startup: %s showed no window\n", velvane.c_str());
        return false;
    }
    std::vector<std::string> baselineCommand = {baseline, std::to_string(first.width),
                                                std::to_string(first.height), "Baseline"};
    Measure(watcher, baselineCommand, display);

    Series program;
    Series plain;
    for (int i = 0; i < launches; i++) {
        program.Add(Measure(watcher, {velvane}, display));
        plain.Add(Measure(watcher, baselineCommand, display));
    }
    printf("start-up to the first frame on Xvfb %s, window %dx%d, "
           "SDL_FRAMEBUFFER_ACCELERATION=%s\n",
           display.c_str(), first.width, first.height, framebuffer);
    program.Print("velvane");
    plain.Print("SDL2 baseline");
    if (!program.drawn.empty() && !plain.drawn.empty())
        printf("  ratio (first frame, medians): %.2fx the baseline\n",
               Median(program.drawn) / Median(plain.drawn));
    fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int launches = argc > 1 ? atoi(argv[1]) : 10;
    std::string velvane = argc > 2 ? argv[2] : VELVANE_EXECUTABLE;
    std::string baseline = argc > 3 ? argv[3] : BASELINE_EXECUTABLE;
    if (launches <= 0) {
        fprintf(stderr, "usage: bench_mixer_startup [launches] [velvane] [baseline]\n");
        return 1;
    }
    PrivateXvfb xvfb;
    if (!xvfb.Start()) {
        fprintf(stderr, "bench_mixer_startup: could not start a private Xvfb\n");
        return 1;
    }
    MapWatcher watcher;
    if (!watcher.Open(xvfb.Name())) {
        fprintf(stderr, "bench_mixer_startup: cannot open %s\n", xvfb.Name().c_str());
        return 1;
    }
    // SDL2 may back a window surface with a texture (software GL on a server without a
    // GPU, such as Xvfb) or with shared memory; the second round shows what the texture
    // costs both programs.
    const char* framebuffer = getenv("SDL_FRAMEBUFFER_ACCELERATION");
    bool ok = RunSeries(watcher, xvfb.Name(), launches, velvane, baseline,
                        framebuffer != nullptr ? framebuffer : "SDL's default");
    if (ok && framebuffer == nullptr) {
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        RunSeries(watcher, xvfb.Name(), launches, velvane, baseline, "0 (no texture)");
    }
    return ok ? 0 : 1;
}

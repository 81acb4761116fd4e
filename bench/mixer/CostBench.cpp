// What the program costs to run, each figure against the minimal C program that does the same
// in the same run, on a private JACK server (dummy driver, real-time) and a private Xvfb:
//
//   - the JACK process callback's CPU time per event, 20,000 notes/s through the program
//     (headless window) against a pass-through client that copies each event;
//   - the whole process' CPU time for that stream, and for 2,000 CC 7/s over 16 channels
//     (shown on the faders of the headless window);
//   - exec to the program's JACK ports (headless and on Xvfb) against a client that only
//     registers two ports;
//   - the memory (PSS) of the program with one window on Xvfb against a minimal SDL window
//     of the same size, then what each further window adds (RSS, threads).
//
//   bench_mixer_cost [--seconds 5] [--launches 7] [velvane] [passthrough] [ports] [window]
//
// Exec to the first frame is bench_mixer_startup's. Prints figures; never fails on a time.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "JackServer.h"
#include "PrivateXvfb.h"

// Last: Xlib's macros (None, Bool) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "constants.h"

namespace {

const char kSelf[] = "cost-bench";
// The stream for the figure per event: as dense as a period's port buffer takes at 256 frames.
const double kDenseRate = 100000;

enum class Stream
{
    kNone,
    kNotes,
    kVolume
};

// The benchmark's own client: a feed that sends a paced stream, a sink that counts what comes
// back, and a log of the ports other clients register.
class BenchClient
{
public:
    bool Open()
    {
        fClient = jack_client_open(kSelf, JackNoStartServer, nullptr);
        if (fClient == nullptr)
            return false;
        fOut = jack_port_register(fClient, "feed", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        fIn = jack_port_register(fClient, "sink", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(fClient, _Process, this);
        jack_set_port_registration_callback(fClient, _Registered, this);
        return fOut != nullptr && fIn != nullptr && jack_activate(fClient) == 0;
    }
    void Close()
    {
        if (fClient != nullptr)
            jack_client_close(fClient);
        fClient = nullptr;
    }

    void StartStream(Stream stream, double rate)
    {
        fRate.store(0);
        fSent.store(0);
        fReceived.store(0);
        fStream.store(stream);
        fStartFrame.store(jack_frame_time(fClient));
        fRate.store(rate);
    }
    void StopStream() { fRate.store(0); }
    jack_client_t* Client() const { return fClient; }
    int64 Sent() const { return fSent.load(); }
    int64 Received() const { return fReceived.load(); }

    // Clears the log of registered ports.
    void ForgetPorts()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fPorts.clear();
    }
    // The first client other than this one with an input and an output port, and when its
    // second direction showed up; false when none did before the deadline.
    bool WaitForPorts(bigtime_t deadline, std::string* in, std::string* out, bigtime_t* when)
    {
        while (system_time() < deadline) {
            {
                std::lock_guard<std::mutex> lock(fLock);
                std::map<std::string, std::pair<std::string, std::string>> clients;
                for (const Port& port : fPorts) {
                    std::string owner = port.name.substr(0, port.name.find(':'));
                    if (owner == kSelf)
                        continue;
                    auto& pair = clients[owner];
                    std::string& slot = port.input ? pair.first : pair.second;
                    if (slot.empty())
                        slot = port.name;
                    if (!pair.first.empty() && !pair.second.empty()) {
                        *in = pair.first;
                        *out = pair.second;
                        *when = port.when;
                        return true;
                    }
                }
            }
            snooze(200);
        }
        return false;
    }
    bool Connect(const std::string& in, const std::string& out)
    {
        return jack_connect(fClient, jack_port_name(fOut), in.c_str()) == 0 &&
               jack_connect(fClient, out.c_str(), jack_port_name(fIn)) == 0;
    }

private:
    struct Port
    {
        std::string name;
        bool input;
        bigtime_t when;
    };

    static void _Registered(jack_port_id_t id, int registered, void* data)
    {
        bigtime_t when = system_time();
        auto* self = static_cast<BenchClient*>(data);
        jack_port_t* port = jack_port_by_id(self->fClient, id);
        if (!registered || port == nullptr)
            return;
        std::lock_guard<std::mutex> lock(self->fLock);
        self->fPorts.push_back(
            {jack_port_name(port), (jack_port_flags(port) & JackPortIsInput) != 0, when});
    }

    static int _Process(jack_nframes_t frames, void* data)
    {
        auto* self = static_cast<BenchClient*>(data);
        void* out = jack_port_get_buffer(self->fOut, frames);
        jack_midi_clear_buffer(out);
        double rate = self->fRate.load();
        if (rate > 0) {
            jack_nframes_t end = jack_last_frame_time(self->fClient) + frames;
            double elapsed =
                double(end - self->fStartFrame.load()) / jack_get_sample_rate(self->fClient);
            int64 due = int64(elapsed * rate);
            int64 sent = self->fSent.load();
            int64 count = due - sent;
            for (int64 i = 0; i < count; i++) {
                jack_midi_data_t* bytes =
                    jack_midi_event_reserve(out, jack_nframes_t(i * frames / count), 3);
                if (bytes == nullptr)
                    break;
                int64 k = sent + i;
                if (self->fStream.load() == Stream::kNotes) {
                    bool on = (k / 16) % 2 == 0;
                    bytes[0] = (on ? 0x90 : 0x80) | (k % 16);
                    bytes[1] = 36 + (k / 32) % 64;
                    bytes[2] = on ? 100 : 0;
                } else {
                    bytes[0] = 0xB0 | (k % 16);
                    bytes[1] = 7;
                    bytes[2] = (k / 16) % 128;
                }
                self->fSent.store(k + 1);
            }
        }
        void* in = jack_port_get_buffer(self->fIn, frames);
        self->fReceived.fetch_add(jack_midi_get_event_count(in));
        return 0;
    }

    jack_client_t* fClient = nullptr;
    jack_port_t* fOut = nullptr;
    jack_port_t* fIn = nullptr;
    std::atomic<double> fRate{0};
    std::atomic<Stream> fStream{Stream::kNone};
    std::atomic<jack_nframes_t> fStartFrame{0};
    std::atomic<int64> fSent{0};
    std::atomic<int64> fReceived{0};
    std::mutex fLock;
    std::vector<Port> fPorts;
};

// A program under measurement, in a fresh runtime and settings folder of its own; ended with
// the object.
class Subject
{
public:
    Subject(const std::vector<std::string>& command, const std::map<std::string, std::string>& env)
    {
        char pattern[] = "/tmp/velvane-cost-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            fFolder = pattern;
        std::filesystem::create_directories(fFolder + "/run");
        chmod((fFolder + "/run").c_str(), 0700);
        fStart = system_time();
        fPid = fork();
        if (fPid != 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("XDG_RUNTIME_DIR", (fFolder + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fFolder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (fFolder + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (fFolder + "/state").c_str(), 1);
        unsetenv("VELVANE_DISPLAY");
        unsetenv("DISPLAY");
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        if (getenv("MIXBENCH_VERBOSE") == nullptr) {
            int null = open("/dev/null", O_WRONLY);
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
    ~Subject()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            int status;
            for (int i = 0; i < 300 && waitpid(fPid, &status, WNOHANG) == 0; i++)
                snooze(10000);
            kill(fPid, SIGKILL);
            waitpid(fPid, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }
    pid_t Pid() const { return fPid; }
    bigtime_t Start() const { return fStart; }
    std::string Runtime() const { return fFolder + "/run"; }

private:
    std::string fFolder;
    pid_t fPid = -1;
    bigtime_t fStart = 0;
};

// The whole process' CPU time, in nanoseconds (dead threads included).
int64 process_cpu(pid_t pid)
{
    clockid_t clock;
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return 0;
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct ThreadTime
{
    int64 cpu = 0; // nanoseconds on a CPU
    bool realTime = false;
};

std::map<pid_t, ThreadTime> thread_times(pid_t pid)
{
    std::map<pid_t, ThreadTime> times;
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return times;
    while (dirent* entry = readdir(directory)) {
        pid_t tid = atoi(entry->d_name);
        if (tid <= 0)
            continue;
        ThreadTime time;
        std::ifstream(folder + "/" + entry->d_name + "/schedstat") >> time.cpu;
        std::ifstream statFile(folder + "/" + entry->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        size_t end = stat.rfind(')');
        if (end != std::string::npos) {
            std::istringstream fields(stat.substr(end + 2));
            std::string field;
            // The scheduling policy is the 41st field; the fields here start at the 3rd.
            for (int i = 3; i <= 41 && fields >> field; i++) {
                if (i == 41)
                    time.realTime = field == "1" || field == "2";
            }
        }
        times[tid] = time;
    }
    closedir(directory);
    return times;
}

// The subject's real-time thread (its JACK process thread): of the threads with a real-time
// policy, the one that used the most between two samples; the busiest thread when none has one.
pid_t real_time_thread(const std::map<pid_t, ThreadTime>& before,
                       const std::map<pid_t, ThreadTime>& after)
{
    pid_t best = -1;
    int64 bestUsed = -1;
    pid_t busiest = -1;
    int64 busiestUsed = -1;
    for (const auto& [tid, time] : after) {
        auto earlier = before.find(tid);
        int64 used = time.cpu - (earlier != before.end() ? earlier->second.cpu : 0);
        if (used > busiestUsed) {
            busiest = tid;
            busiestUsed = used;
        }
        if (time.realTime && used > bestUsed) {
            best = tid;
            bestUsed = used;
        }
    }
    return best >= 0 ? best : busiest;
}

int64 thread_cpu(pid_t pid, pid_t tid)
{
    int64 cpu = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat") >>
        cpu;
    return cpu;
}

long status_field(pid_t pid, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t length = strlen(name);
    while (std::getline(file, line)) {
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return atol(line.c_str() + length + 1);
    }
    return -1;
}

long pss_kib(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, 4, "Pss:") == 0)
            return atol(line.c_str() + 4);
    }
    return -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One program receiving one stream: figures of its real-time thread and whole process.
struct StreamFigures
{
    bool ok = false;
    double rtPerEvent = 0;   // ns of the real-time thread per event, above its idle use
    double processShare = 0; // whole-process CPU, share of one core during the stream
    int64 sent = 0;
    int64 received = 0;
};

// Starts the program, connects the benchmark's feed and sink to its ports and, once the window
// has settled, runs `measure` on it; false when the program showed no ports.
bool with_connected(BenchClient& bench, const std::vector<std::string>& command,
                    const std::map<std::string, std::string>& env,
                    const std::function<void(pid_t)>& measure)
{
    bench.ForgetPorts();
    Subject subject(command, env);
    std::string in;
    std::string out;
    bigtime_t when;
    if (!bench.WaitForPorts(system_time() + 20000000, &in, &out, &when) || !bench.Connect(in, out))
        return false;
    snooze(1500000); // the window's first frames, the graph settling
    measure(subject.Pid());
    return true;
}

// The whole process' CPU during `seconds` of the stream.
StreamFigures run_stream(BenchClient& bench, const std::vector<std::string>& command,
                         const std::map<std::string, std::string>& env, Stream stream, double rate,
                         double seconds)
{
    StreamFigures figures;
    figures.ok = with_connected(bench, command, env, [&](pid_t pid) {
        int64 before = process_cpu(pid);
        bigtime_t start = system_time();
        bench.StartStream(stream, rate);
        snooze(bigtime_t(seconds * 1e6));
        bench.StopStream();
        int64 used = process_cpu(pid) - before;
        bigtime_t elapsed = system_time() - start;
        snooze(200000);
        figures.sent = bench.Sent();
        figures.received = bench.Received();
        figures.processShare = double(used) / (double(elapsed) * 1e3);
    });
    return figures;
}

// The real-time thread's CPU time per event above its idle use: half-second rounds of the
// stream and of silence, one after the other, so that slow drifts fall on both alike.
StreamFigures run_per_event(BenchClient& bench, const std::vector<std::string>& command,
                            const std::map<std::string, std::string>& env, double rate,
                            double seconds)
{
    StreamFigures figures;
    figures.ok = with_connected(bench, command, env, [&](pid_t pid) {
        auto warmBefore = thread_times(pid);
        bench.StartStream(Stream::kNotes, rate);
        snooze(300000);
        bench.StopStream();
        pid_t tid = real_time_thread(warmBefore, thread_times(pid));
        const bigtime_t kRound = 500000;
        int64 idleCpu = 0;
        int64 streamCpu = 0;
        bigtime_t idleTime = 0;
        bigtime_t streamTime = 0;
        for (int round = 0; round < std::max(1, int(seconds * 1e6 / kRound)); round++) {
            for (bool streaming : {false, true}) {
                int64 cpu = thread_cpu(pid, tid);
                bigtime_t start = system_time();
                if (streaming)
                    bench.StartStream(Stream::kNotes, rate);
                snooze(kRound);
                if (streaming) {
                    bench.StopStream();
                    snooze(20000); // the last period's events on their way back
                    figures.sent += bench.Sent();
                    figures.received += bench.Received();
                }
                (streaming ? streamCpu : idleCpu) += thread_cpu(pid, tid) - cpu;
                (streaming ? streamTime : idleTime) += system_time() - start;
            }
        }
        double extra = double(streamCpu) - double(idleCpu) * double(streamTime) / double(idleTime);
        figures.rtPerEvent = figures.sent > 0 ? extra / double(figures.sent) : 0;
    });
    return figures;
}

// Exec to both JACK ports, median of `launches`.
double exec_to_ports(BenchClient& bench, const std::vector<std::string>& command,
                     const std::map<std::string, std::string>& env, int launches)
{
    std::vector<double> times;
    for (int i = 0; i < launches; i++) {
        bench.ForgetPorts();
        Subject subject(command, env);
        std::string in;
        std::string out;
        bigtime_t when;
        if (bench.WaitForPorts(system_time() + 20000000, &in, &out, &when))
            times.push_back(double(when - subject.Start()) / 1e3);
        snooze(100000);
    }
    return median(times);
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The size of a top-level window of `pid` on `display`, once one is mapped.
bool window_size(const std::string& display, pid_t pid, bigtime_t deadline, int* width, int* height)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    XSetErrorHandler(IgnoreXError);
    Atom pidAtom = XInternAtom(connection, "_NET_WM_PID", False);
    bool found = false;
    while (!found && system_time() < deadline) {
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count && !found; i++) {
            Atom type;
            int format;
            unsigned long items;
            unsigned long remaining;
            unsigned char* data = nullptr;
            XWindowAttributes attributes;
            if (XGetWindowProperty(connection, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                   &type, &format, &items, &remaining, &data) == Success &&
                data != nullptr && items == 1 &&
                pid_t(*reinterpret_cast<unsigned long*>(data)) == pid &&
                XGetWindowAttributes(connection, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                *width = attributes.width;
                *height = attributes.height;
                found = true;
            }
            if (data != nullptr)
                XFree(data);
        }
        if (children != nullptr)
            XFree(children);
        if (!found)
            snooze(20000);
    }
    XCloseDisplay(connection);
    return found;
}

void print_row(const char* what, double program, double baseline, const char* unit, double aim)
{
    double ratio = baseline > 0 ? program / baseline : 0;
    printf("  %-44s %10.2f %10.2f %-4s %6.2fx  (aim <= %.1fx)%s\n", what, program, baseline, unit,
           ratio, aim, ratio > aim ? "  OVER" : "");
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    int launches = 7;
    std::vector<std::string> programs = {VELVANE_EXECUTABLE, PASSTHROUGH_EXECUTABLE,
                                         PORTS_EXECUTABLE, WINDOW_EXECUTABLE};
    size_t next = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1.0, atof(argv[++i]));
        } else if (strcmp(argv[i], "--launches") == 0 && i + 1 < argc) {
            launches = std::max(1, atoi(argv[++i]));
        } else if (argv[i][0] != '-' && next < programs.size()) {
            programs[next++] = argv[i];
        } else {
            fprintf(stderr, "usage: bench_mixer_cost [--seconds 5] [--launches 7] [velvane] "
                            "[passthrough] [ports] [window]\n");
            return 2;
        }
    }
    const std::string& velvane = programs[0];

    JackServer& server = JackServer::Default();
    server.SetRealTime(true);
    std::string reason;
    if (!server.Start(&reason)) {
        printf("skipped: %s\n", reason.c_str());
        return 0;
    }
    BenchClient bench;
    if (!bench.Open()) {
        printf("skipped: the benchmark's JACK client did not start\n");
        server.Stop();
        return 0;
    }
    printf("JACK dummy driver, %u frames per period at %u Hz, real-time; %.0f s per stream\n",
           jack_get_buffer_size(bench.Client()), jack_get_sample_rate(bench.Client()), seconds);
    std::map<std::string, std::string> headless = {{"VELVANE_MIDI", "jack"},
                                                   {"VELVANE_DISPLAY", "headless"}};
    std::map<std::string, std::string> plain;

    printf("\n%-46s %10s %10s %-4s %7s\n", "  what", "velvane", "minimal", "unit", "ratio");
    StreamFigures dense = run_per_event(bench, {velvane}, headless, kDenseRate, seconds);
    StreamFigures denseBase = run_per_event(bench, {programs[1]}, plain, kDenseRate, seconds);
    if (dense.ok && denseBase.ok) {
        print_row("process callback, extra per event", dense.rtPerEvent, denseBase.rtPerEvent, "ns",
                  3);
        printf("    %.0f notes/s in half-second rounds against silence; events sent/back: "
               "velvane %lld/%lld, minimal %lld/%lld\n",
               kDenseRate, (long long)dense.sent, (long long)dense.received,
               (long long)denseBase.sent, (long long)denseBase.received);
    } else {
        printf("  per event: a program did not show its ports\n");
    }
    StreamFigures notes = run_stream(bench, {velvane}, headless, Stream::kNotes, 20000, seconds);
    StreamFigures notesBase =
        run_stream(bench, {programs[1]}, plain, Stream::kNotes, 20000, seconds);
    if (notes.ok && notesBase.ok)
        print_row("whole process CPU, 20,000 notes/s, headless", notes.processShare * 100,
                  notesBase.processShare * 100, "%", 1.5);
    StreamFigures volume = run_stream(bench, {velvane}, headless, Stream::kVolume, 2000, seconds);
    StreamFigures volumeBase =
        run_stream(bench, {programs[1]}, plain, Stream::kVolume, 2000, seconds);
    if (volume.ok && volumeBase.ok)
        print_row("whole process CPU, 2,000 CC 7/s on the faders", volume.processShare * 100,
                  volumeBase.processShare * 100, "%", 5);
    fflush(stdout);

    double portsBase = exec_to_ports(bench, {programs[2]}, plain, launches);
    double portsHeadless = exec_to_ports(bench, {velvane}, headless, launches);
    print_row("exec to JACK ports, headless (median)", portsHeadless, portsBase, "ms", 2);
    fflush(stdout);

    PrivateXvfb xvfb;
    if (!xvfb.Start()) {
        printf("  no Xvfb: no figures for the window\n");
    } else {
        std::map<std::string, std::string> onX = {{"VELVANE_MIDI", "jack"},
                                                  {"DISPLAY", xvfb.Name()}};
        double portsSdl = exec_to_ports(bench, {velvane}, onX, launches);
        print_row("exec to JACK ports, on Xvfb (median)", portsSdl, portsBase, "ms", 2);

        bench.ForgetPorts();
        Subject program({velvane}, onX);
        int width = 0;
        int height = 0;
        if (window_size(xvfb.Name(), program.Pid(), system_time() + 20000000, &width, &height)) {
            snooze(2000000);
            long pss = pss_kib(program.Pid());
            long rss = status_field(program.Pid(), "VmRSS");
            long threads = status_field(program.Pid(), "Threads");
            long sdlPss = 0;
            long portsPss = 0;
            {
                // With the program's own default: a surface in shared memory, no texture.
                const char* hint = getenv("SDL_FRAMEBUFFER_ACCELERATION");
                Subject window({programs[3], std::to_string(width), std::to_string(height)},
                               {{"DISPLAY", xvfb.Name()},
                                {"SDL_FRAMEBUFFER_ACCELERATION", hint != nullptr ? hint : "0"}});
                int w;
                int h;
                window_size(xvfb.Name(), window.Pid(), system_time() + 20000000, &w, &h);
                snooze(1000000);
                sdlPss = pss_kib(window.Pid());
            }
            {
                Subject ports({programs[2]}, plain);
                snooze(1500000);
                portsPss = pss_kib(ports.Pid());
            }
            long alonePss = 0;
            {
                // The window's own share, without JACK's shared memory.
                Subject alone({velvane}, {{"VELVANE_MIDI", "local"}, {"DISPLAY", xvfb.Name()}});
                int w;
                int h;
                if (window_size(xvfb.Name(), alone.Pid(), system_time() + 20000000, &w, &h)) {
                    snooze(2000000);
                    alonePss = pss_kib(alone.Pid());
                }
            }
            print_row("memory (PSS) of one window, no JACK", double(alonePss), double(sdlPss),
                      "KiB", 2);
            print_row("memory (PSS), JACK, against window + ports", double(pss),
                      double(sdlPss + portsPss), "KiB", 2);
            printf("    window %dx%d; the minimal SDL window %ld KiB, the JACK client that only "
                   "registers ports %ld KiB\n",
                   width, height, sdlPss, portsPss);

            // Further windows, asked for the way other software does: a 'New ' message.
            setenv("XDG_RUNTIME_DIR", program.Runtime().c_str(), 1);
            const int kFurther = 3;
            int opened = 0;
            for (int i = 0; i < kFurther; i++) {
                BMessenger app(kSignature);
                BMessage message('New ');
                if (app.IsValid() && app.SendMessage(&message) == B_OK)
                    opened++;
                snooze(1500000);
            }
            long rssAfter = status_field(program.Pid(), "VmRSS");
            long threadsAfter = status_field(program.Pid(), "Threads");
            if (opened > 0)
                printf("  %-44s %10.0f KiB RSS (aim <= 1024), %.1f threads (aim <= 1), over "
                       "%d windows\n",
                       "each further window", double(rssAfter - rss) / opened,
                       double(threadsAfter - threads) / opened, opened);
            else
                printf("  each further window: the program took no 'New ' message\n");
        } else {
            printf("  velvane showed no window on Xvfb\n");
        }
    }
    printf("  exec to the first frame: see bench_mixer_startup\n");
    bench.Close();
    server.Stop();
    return 0;
}

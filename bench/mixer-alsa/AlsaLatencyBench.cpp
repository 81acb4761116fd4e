// Time the mixer adds on the ALSA sequencer: a sending client's Note Ons reach a receiving
// client either through a direct subscription or through the mixer ("Velvane IN" to
// "Velvane OUT"), one event in flight at a time, timed with CLOCK_MONOTONIC from just before
// the send to the moment the receiver's blocking read returns. Both routes are measured in
// the same run, in alternating blocks, so that a drifting machine shifts both alike. Prints
// median and 99th percentile of each route and their ratios; never fails on a time.
//
//     bench_mixer_alsa [--events 1000] [--block 100] [--program PATH]
//
// The program runs headless (VELVANE_DISPLAY=headless VELVANE_MIDI=alsa) with a private
// XDG_RUNTIME_DIR and configuration.

#include <alsa/asoundlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxEvents = 127 * 128;
constexpr int kWaitMs = 2000;

int64_t now_ns()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The event's number rides in its note and velocity (never 0: that is a Note Off).
int event_id(const snd_seq_event_t& event)
{
    if (event.type != SND_SEQ_EVENT_NOTEON || event.data.note.velocity == 0)
        return -1;
    return event.data.note.note + 128 * (event.data.note.velocity - 1);
}

struct Address
{
    int client = -1;
    int port = -1;
};

// A client of its own with one port, as another program on the sequencer would be.
class Peer
{
public:
    ~Peer()
    {
        if (fSeq != nullptr)
            snd_seq_close(fSeq);
    }

    bool Open(const char* name, unsigned capabilities)
    {
        if (snd_seq_open(&fSeq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            fSeq = nullptr;
            return false;
        }
        snd_seq_set_client_name(fSeq, name);
        fPort = snd_seq_create_simple_port(fSeq, "port", capabilities,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                               SND_SEQ_PORT_TYPE_APPLICATION);
        return fPort >= 0;
    }

    snd_seq_t* Seq() const { return fSeq; }
    Address Self() const { return {snd_seq_client_id(fSeq), fPort}; }

    bool Find(const char* client, const char* port, Address* address) const
    {
        snd_seq_client_info_t* clientInfo;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_t* portInfo;
        snd_seq_port_info_alloca(&portInfo);
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(fSeq, clientInfo) >= 0) {
            if (strcmp(client, snd_seq_client_info_get_name(clientInfo)) != 0)
                continue;
            snd_seq_port_info_set_client(portInfo, snd_seq_client_info_get_client(clientInfo));
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(fSeq, portInfo) >= 0) {
                if (strcmp(port, snd_seq_port_info_get_name(portInfo)) == 0) {
                    *address = {snd_seq_port_info_get_client(portInfo),
                                snd_seq_port_info_get_port(portInfo)};
                    return true;
                }
            }
        }
        return false;
    }

    bool Connect(Address from, Address to, bool connect) const
    {
        snd_seq_port_subscribe_t* subscription;
        snd_seq_port_subscribe_alloca(&subscription);
        snd_seq_addr_t sender = {uint8_t(from.client), uint8_t(from.port)};
        snd_seq_addr_t dest = {uint8_t(to.client), uint8_t(to.port)};
        snd_seq_port_subscribe_set_sender(subscription, &sender);
        snd_seq_port_subscribe_set_dest(subscription, &dest);
        int result = connect ? snd_seq_subscribe_port(fSeq, subscription)
                             : snd_seq_unsubscribe_port(fSeq, subscription);
        // Already in place (the program may have made it from a connection it followed).
        if (connect && result == -EBUSY) {
            fprintf(stderr, "%d:%d to %d:%d was subscribed already\n", from.client, from.port,
                    to.client, to.port);
            return true;
        }
        if (result < 0)
            fprintf(stderr, "could not %s %d:%d to %d:%d: %s\n",
                    connect ? "subscribe" : "unsubscribe", from.client, from.port, to.client,
                    to.port, snd_strerror(result));
        return result >= 0;
    }

    bool SendNote(int id) const
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_noteon(&event, 0, id % 128, 1 + id / 128);
        snd_seq_ev_set_source(&event, fPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        return snd_seq_event_output_direct(fSeq, &event) >= 0;
    }

private:
    snd_seq_t* fSeq = nullptr;
    int fPort = -1;
};

// The receiving side: a thread blocked in the sequencer's read stamps each event on arrival.
class Receiver
{
public:
    explicit Receiver(const Peer& peer) : fPeer(peer)
    {
        for (auto& stamp : fArrived)
            stamp.store(-1);
    }

    void Start()
    {
        fThread = std::thread([this] { Run(); });
    }

    // Wakes the blocked read with an event of no interest, then joins.
    void Stop(const Peer& sender)
    {
        fStop = true;
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, sender.Self().port);
        snd_seq_ev_set_dest(&event, fPeer.Self().client, fPeer.Self().port);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_controller(&event, 0, 120, 0);
        snd_seq_event_output_direct(sender.Seq(), &event);
        fThread.join();
    }

    void Forget(int id) { fArrived[id].store(-1); }

    // The arrival time of event `id`, or -1 when it did not come within the wait. Sleeps
    // rather than spins: on a machine of two cores a spinning sender would take one from the
    // receiver or the mixer.
    int64_t WaitFor(int id)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                          [&] { return fArrived[id].load() >= 0; });
        return fArrived[id].load();
    }

private:
    void Run()
    {
        while (!fStop) {
            snd_seq_event_t* event = nullptr;
            if (snd_seq_event_input(fPeer.Seq(), &event) < 0 || event == nullptr)
                continue;
            int64_t stamp = now_ns();
            int id = event_id(*event);
            if (id < 0 || id >= kMaxEvents)
                continue;
            std::lock_guard<std::mutex> guard(fLock);
            fArrived[id].store(stamp);
            fChanged.notify_all();
        }
    }

    const Peer& fPeer;
    std::atomic<bool> fStop{false};
    std::atomic<int64_t> fArrived[kMaxEvents];
    std::mutex fLock;
    std::condition_variable fChanged;
    std::thread fThread;
};

// The program, headless on the sequencer, with a runtime and configuration folder of its own.
class Program
{
public:
    bool Start(const std::string& path)
    {
        char folder[] = "/tmp/mixbench-alsa-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return false;
        fFolder = folder;
        fPid = fork();
        if (fPid == 0) {
            setenv("VELVANE_DISPLAY", "headless", 1);
            setenv("VELVANE_MIDI", "alsa", 1);
            setenv("XDG_RUNTIME_DIR", folder, 1);
            setenv("XDG_CONFIG_HOME", (fFolder + "/config").c_str(), 1);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            perror(path.c_str());
            _exit(127);
        }
        return fPid > 0;
    }

    void Stop()
    {
        if (fPid <= 0)
            return;
        kill(fPid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(fPid, &status, WNOHANG) == 0; ++i)
            usleep(50000);
        if (waitpid(fPid, &status, WNOHANG) == 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, &status, 0);
        }
        fPid = -1;
        std::string command = "rm -rf '" + fFolder + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", fFolder.c_str());
    }

private:
    pid_t fPid = -1;
    std::string fFolder;
};

struct Route
{
    const char* name;
    std::vector<int64_t> latencies;
    int lost = 0;
};

struct Options
{
    int events = 1000;
    int block = 100;
    std::string program = VELVANE_EXECUTABLE;
};

bool parse(int argc, char** argv, Options* options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--events") == 0)
            options->events = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--block") == 0)
            options->block = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--program") == 0)
            options->program = argv[i + 1];
        else
            return false;
    }
    return argc % 2 == 1 && options->events > 0 && options->block > 0 &&
           2 * (options->events + options->block) <= kMaxEvents;
}

// One event at a time: sends it, waits for it, then a short pause so the receiver's thread
// is back in its read before the next one leaves.
void measure_block(const Peer& sender, Receiver& receiver, int first, int count, Route* route)
{
    for (int id = first; id < first + count; ++id) {
        receiver.Forget(id);
        int64_t sent = now_ns();
        if (!sender.SendNote(id)) {
            ++route->lost;
            continue;
        }
        int64_t arrived = receiver.WaitFor(id);
        if (arrived < 0)
            ++route->lost;
        else
            route->latencies.push_back(arrived - sent);
        usleep(1000);
    }
}

int64_t percentile(std::vector<int64_t> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(fraction * double(values.size()) + 0.999999);
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void print(const Route& route, const Route& baseline)
{
    int64_t median = percentile(route.latencies, 0.5);
    int64_t p99 = percentile(route.latencies, 0.99);
    int64_t baseMedian = std::max<int64_t>(1, percentile(baseline.latencies, 0.5));
    int64_t baseP99 = std::max<int64_t>(1, percentile(baseline.latencies, 0.99));
    printf("%-14s events %5zu  lost %3d  median %9.1f us (%5.2fx)  p99 %9.1f us (%5.2fx)\n",
           route.name, route.latencies.size(), route.lost, double(median) / 1000.0,
           double(median) / double(baseMedian), double(p99) / 1000.0,
           double(p99) / double(baseP99));
}

struct Bench
{
    Peer sender;
    Peer receiver;
    Address input;
    Address output;
};

bool open_peers(Bench* bench)
{
    if (!bench->sender.Open("mixbench-sender",
                            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ) ||
        !bench->receiver.Open("mixbench-receiver",
                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) {
        fprintf(stderr, "no ALSA sequencer here (is snd-seq loaded? run it in the VM)\n");
        return false;
    }
    for (int i = 0; i < 400; ++i) {
        if (bench->sender.Find("velvane", "Velvane IN", &bench->input) &&
            bench->sender.Find("velvane", "Velvane OUT", &bench->output)) {
            fprintf(stderr, "sender %d:%d, receiver %d:%d, Velvane IN %d:%d, Velvane OUT %d:%d\n",
                    bench->sender.Self().client, bench->sender.Self().port,
                    bench->receiver.Self().client, bench->receiver.Self().port, bench->input.client,
                    bench->input.port, bench->output.client, bench->output.port);
            return true;
        }
        usleep(50000);
    }
    fprintf(stderr, "the program's ports \"Velvane IN\" and \"Velvane OUT\" did not appear\n");
    return false;
}

// Subscribes the route's ports (or undoes it): direct, or through the mixer.
bool route_through(const Bench& bench, bool mixer, bool connect)
{
    Address from = bench.sender.Self();
    Address to = bench.receiver.Self();
    if (!mixer)
        return bench.sender.Connect(from, to, connect);
    return bench.sender.Connect(from, bench.input, connect) &&
           bench.sender.Connect(bench.output, to, connect);
}

bool run(const Options& options, Bench& bench, Route routes[2])
{
    Receiver receiver(bench.receiver);
    receiver.Start();
    int next = 0;
    bool good = true;
    // One warm-up block per route, not counted.
    for (int done = -options.block; good && done < options.events; done += options.block) {
        int count = std::min(options.block, options.events - std::max(done, 0));
        for (int mixer = 0; good && mixer < 2; ++mixer) {
            good = route_through(bench, mixer == 1, true);
            Route scratch{"warm-up", {}, 0};
            Route* route = done < 0 ? &scratch : &routes[mixer];
            if (good)
                measure_block(bench.sender, receiver, next, count, route);
            next += count;
            good = route_through(bench, mixer == 1, false) && good;
        }
    }
    receiver.Stop(bench.sender);
    if (!good)
        fprintf(stderr, "could not subscribe the ports\n");
    return good;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, &options)) {
        fprintf(stderr, "usage: %s [--events 1000] [--block 100] [--program PATH]\n", argv[0]);
        return 2;
    }
    Program program;
    if (!program.Start(options.program)) {
        perror("could not start the program");
        return 1;
    }
    Bench bench;
    Route routes[2] = {{"direct", {}, 0}, {"through mixer", {}, 0}};
    bool good = open_peers(&bench) && run(options, bench, routes);
    program.Stop();
    if (!good)
        return 1;
    printf("ALSA sequencer, one Note On in flight at a time, %d events per route, "
           "alternating blocks of %d; ratios against the direct subscription\n",
           options.events, options.block);
    print(routes[0], routes[0]);
    print(routes[1], routes[0]);
    printf("added by the mixer: median %.1f us, p99 %.1f us\n",
           double(percentile(routes[1].latencies, 0.5) - percentile(routes[0].latencies, 0.5)) /
               1000.0,
           double(percentile(routes[1].latencies, 0.99) - percentile(routes[0].latencies, 0.99)) /
               1000.0);
    return 0;
}

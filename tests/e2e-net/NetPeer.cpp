// The program at the far end of a network link, as the tests see it: a plain JACK client with
// one MIDI output ("out") and one MIDI input ("in") on the server JACK_DEFAULT_SERVER names.
// It sends the messages that arrive as lines of hex bytes on the FIFO given as its argument,
// each in the next cycle, and prints each event it sends or receives, with the time of its frame
// in microseconds of the server's clock (the machine's monotonic clock):
//   sent 123456 90 3C 64
//   received 123789 90 3C 64
// Given the ports to connect to, it connects its own to them whenever they exist and are not
// connected, as a patchbay would: a net driver that loses its master for a moment registers
// its ports again, without their connections.
// A plain pass-through in the process callback: nothing is parsed or changed on the way.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

jack_client_t* sClient = nullptr;
jack_port_t* sOut = nullptr;
jack_port_t* sIn = nullptr;
jack_ringbuffer_t* sOutgoing = nullptr; // records: one length byte, then the message
jack_ringbuffer_t* sLog = nullptr;      // records: kind, time, length, bytes
std::atomic<bool> sQuit{false};

struct LogHeader
{
    char kind; // 's' sent, 'r' received
    uint8_t length;
    jack_time_t time;
};

void log_event(char kind, jack_nframes_t frame, const jack_midi_data_t* bytes, size_t length)
{
    if (length > 255)
        length = 255;
    LogHeader header = {kind, static_cast<uint8_t>(length), jack_frames_to_time(sClient, frame)};
    if (jack_ringbuffer_write_space(sLog) < sizeof(header) + length)
        return;
    jack_ringbuffer_write(sLog, reinterpret_cast<const char*>(&header), sizeof(header));
    jack_ringbuffer_write(sLog, reinterpret_cast<const char*>(bytes), length);
}

int process(jack_nframes_t frames, void*)
{
    jack_nframes_t start = jack_last_frame_time(sClient);
    void* in = jack_port_get_buffer(sIn, frames);
    uint32_t count = jack_midi_get_event_count(in);
    for (uint32_t i = 0; i < count; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) == 0)
            log_event('r', start + event.time, event.buffer, event.size);
    }
    void* out = jack_port_get_buffer(sOut, frames);
    jack_midi_clear_buffer(out);
    for (jack_nframes_t frame = 0; frame < frames; frame++) {
        uint8_t length;
        if (jack_ringbuffer_peek(sOutgoing, reinterpret_cast<char*>(&length), 1) < 1 ||
            jack_ringbuffer_read_space(sOutgoing) < 1u + length)
            break;
        jack_midi_data_t* data = jack_midi_event_reserve(out, frame, length);
        if (data == nullptr)
            break;
        jack_ringbuffer_read_advance(sOutgoing, 1);
        jack_ringbuffer_read(sOutgoing, reinterpret_cast<char*>(data), length);
        log_event('s', start + frame, data, length);
    }
    return 0;
}

void print_log()
{
    LogHeader header;
    while (jack_ringbuffer_read_space(sLog) >= sizeof(header)) {
        jack_ringbuffer_read(sLog, reinterpret_cast<char*>(&header), sizeof(header));
        unsigned char bytes[256];
        jack_ringbuffer_read(sLog, reinterpret_cast<char*>(bytes), header.length);
        printf("%s %llu", header.kind == 's' ? "sent" : "received",
               static_cast<unsigned long long>(header.time));
        for (int i = 0; i < header.length; i++)
            printf(" %02X", bytes[i]);
        printf("\n");
    }
    fflush(stdout);
}

void queue_line(const std::string& line)
{
    unsigned char message[256];
    size_t length = 0;
    const char* at = line.c_str();
    char* end;
    for (long value; length < sizeof(message) && (value = strtol(at, &end, 16), end != at);
         at = end)
        message[length++] = static_cast<unsigned char>(value);
    if (length == 0 || jack_ringbuffer_write_space(sOutgoing) < 1 + length)
        return;
    uint8_t size = static_cast<uint8_t>(length);
    jack_ringbuffer_write(sOutgoing, reinterpret_cast<const char*>(&size), 1);
    jack_ringbuffer_write(sOutgoing, reinterpret_cast<const char*>(message), length);
}

void keep_connected(const char* to, const char* from)
{
    static int sCountdown = 0;
    if (--sCountdown > 0)
        return;
    sCountdown = 25; // about every 50 ms
    if (jack_port_by_name(sClient, to) != nullptr && !jack_port_connected_to(sOut, to))
        jack_connect(sClient, jack_port_name(sOut), to);
    if (jack_port_by_name(sClient, from) != nullptr && !jack_port_connected_to(sIn, from))
        jack_connect(sClient, from, jack_port_name(sIn));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: %s CLIENT-NAME FIFO [TO-PORT FROM-PORT]\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, [](int) { sQuit.store(true); });
    signal(SIGPIPE, SIG_IGN);
    sOutgoing = jack_ringbuffer_create(1 << 16);
    sLog = jack_ringbuffer_create(1 << 20);
    sClient = jack_client_open(argv[1], JackNoStartServer, nullptr);
    if (sClient == nullptr) {
        fprintf(stderr, "net-peer: no JACK server\n");
        return 1;
    }
    sOut = jack_port_register(sClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    sIn = jack_port_register(sClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_on_shutdown(
        sClient, [](void*) { sQuit.store(true); }, nullptr);
    jack_set_process_callback(sClient, process, nullptr);
    if (sOut == nullptr || sIn == nullptr || jack_activate(sClient) != 0) {
        fprintf(stderr, "net-peer: cannot make the ports\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    // Opened read-write, so that the FIFO never reads as ended while the test has not opened it.
    int fifo = open(argv[2], O_RDWR | O_NONBLOCK);
    std::string pending;
    while (!sQuit.load()) {
        pollfd wait = {fifo, POLLIN, 0};
        if (fifo >= 0 && poll(&wait, 1, 2) > 0) {
            char buffer[4096];
            ssize_t got = read(fifo, buffer, sizeof(buffer));
            if (got > 0)
                pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                queue_line(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        } else if (fifo < 0) {
            usleep(2000);
        }
        print_log();
        if (argc == 5)
            keep_connected(argv[3], argv[4]);
    }
    jack_client_close(sClient);
    print_log();
    return 0;
}

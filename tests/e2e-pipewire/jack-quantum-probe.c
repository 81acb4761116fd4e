/* The source and the listener of the quantum-change test, as two JACK clients of one process
 * (one client would close a loop through the graph, which PipeWire may then run in either
 * order). CLIENT-source plays note pairs and Control Changes, each message told apart by its
 * bytes, at a steady pace in frames into everything connected to its output; CLIENT-sink
 * counts what comes back on each of its inputs. It starts once the output and both inputs
 * are connected, prints "sending", then "sent" when the last message is out, and once
 * nothing more arrives, a line per input:
 *   NAME: cc C/300 on N/150 off F/150 stuck S unknown U missing K...
 * where "stuck" counts the Note Ons that came back without their Note Off and K are the
 * indexes of the messages that did not come back, and last the periods the listener ran with:
 *   periods: 32 64 256 1024
 *
 * PipeWire's libjack runs no process callback of a client until that client has been told of
 * a new period, so every JACK client misses the cycles around a change, each for as long as
 * its own notification takes: what arrives meanwhile is lost to that client alone. The source
 * holds its messages for a while after each change, so that the comparison is between the
 * clients and not between their luck; the last messages before a change are sent as usual.
 * Usage: jack-quantum-probe CLIENT SPACING-IN-FRAMES */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum
{
    kPairs = 150,
    kControls = 300,
    kMessages = 2 * kPairs + kControls,
    kInputs = 2
};
static const char* const kInputNames[kInputs] = {"velvane", "plain"};

struct Tally
{
    int on[kPairs], off[kPairs], cc[kControls], unknown;
};

static jack_client_t *sSource, *sSink;
static jack_port_t *sOut, *sIn[kInputs];
static struct Tally sTally[kInputs];
static atomic_int sGo, sSent, sArrived;
static atomic_uint sPeriods; /* a bit for each power of two the period had */
static jack_nframes_t sSpacing, sRate, sFrames, sExpected, sHoldUntil, sNextDue;

/* Message k of the run: a Note On, two Control Changes and the Note Off, over and over; the
 * pairs are told apart by channel and key, the controls by controller and value. */
static void message(int k, unsigned char bytes[3])
{
    int pair = k / 4, step = k % 4;
    if (step == 0 || step == 3) {
        bytes[0] = (step == 0 ? 0x90 : 0x80) | (pair / 128);
        bytes[1] = pair % 128;
        bytes[2] = step == 0 ? 100 : 64;
    } else {
        int control = 2 * pair + step - 1;
        bytes[0] = 0xB0;
        bytes[1] = 20 + control / 128;
        bytes[2] = control % 128;
    }
}

static void count(struct Tally* tally, const jack_midi_event_t* event)
{
    const unsigned char* b = event->buffer;
    if (event->size != 3) {
        tally->unknown++;
        return;
    }
    int type = b[0] & 0xF0, channel = b[0] & 0x0F;
    int pair = channel * 128 + b[1];
    if ((type == 0x90 || type == 0x80) && pair < kPairs)
        (type == 0x90 ? tally->on : tally->off)[pair]++;
    else if (b[0] == 0xB0 && b[1] >= 20 && (b[1] - 20) * 128 + b[2] < kControls)
        tally->cc[(b[1] - 20) * 128 + b[2]]++;
    else
        tally->unknown++;
}

static int play(jack_nframes_t frames, void* data)
{
    (void)data;
    jack_nframes_t first = jack_last_frame_time(sSource);
    void* out = jack_port_get_buffer(sOut, frames);
    jack_midi_clear_buffer(out);
    /* A new period, or cycles that did not run: hold for a tenth of a second. */
    if ((sFrames != 0 && frames != sFrames) || (sExpected != 0 && first != sExpected))
        sHoldUntil = first + sRate / 10;
    sFrames = frames;
    sExpected = first + frames;
    if (!atomic_load(&sGo))
        return 0;
    if ((int32_t)(sHoldUntil - first) > 0 || sNextDue == 0) {
        sNextDue = first + frames;
        return 0;
    }
    int sent = atomic_load(&sSent);
    while (sent < kMessages) {
        jack_nframes_t offset = (int32_t)(sNextDue - first) < 0 ? 0 : sNextDue - first;
        if (offset >= frames)
            break;
        unsigned char bytes[3];
        message(sent, bytes);
        if (jack_midi_event_write(out, offset, bytes, 3) != 0)
            break;
        sent++;
        sNextDue = first + offset + sSpacing;
    }
    atomic_store(&sSent, sent);
    return 0;
}

static int listen(jack_nframes_t frames, void* data)
{
    (void)data;
    if (atomic_load(&sGo) && (frames & (frames - 1)) == 0)
        atomic_fetch_or(&sPeriods, frames);
    for (int i = 0; i < kInputs; i++) {
        void* in = jack_port_get_buffer(sIn[i], frames);
        for (uint32_t e = 0, n = jack_midi_get_event_count(in); e < n; e++) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, e) == 0) {
                count(&sTally[i], &event);
                atomic_fetch_add(&sArrived, 1);
            }
        }
    }
    return 0;
}

static void report(const char* name, const struct Tally* tally)
{
    int cc = 0, on = 0, off = 0, stuck = 0;
    for (int i = 0; i < kPairs; i++) {
        on += tally->on[i] > 0;
        off += tally->off[i] > 0;
        stuck += tally->on[i] > 0 && tally->off[i] == 0;
    }
    for (int i = 0; i < kControls; i++)
        cc += tally->cc[i] > 0;
    printf("%s: cc %d/%d on %d/%d off %d/%d stuck %d unknown %d missing", name, cc, kControls, on,
           kPairs, off, kPairs, stuck, tally->unknown);
    for (int k = 0; k < kMessages; k++) {
        int pair = k / 4, step = k % 4;
        const int* seen = step == 0   ? &tally->on[pair]
                          : step == 3 ? &tally->off[pair]
                                      : &tally->cc[2 * pair + step - 1];
        if (*seen == 0)
            printf(" %d", k);
    }
    printf("\n");
}

int main(int argc, char** argv)
{
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc != 3 || (sSpacing = (jack_nframes_t)atoi(argv[2])) == 0) {
        fprintf(stderr, "usage: jack-quantum-probe CLIENT SPACING-IN-FRAMES\n");
        return 2;
    }
    char name[64];
    snprintf(name, sizeof(name), "%s-source", argv[1]);
    sSource = jack_client_open(name, JackNoStartServer, NULL);
    snprintf(name, sizeof(name), "%s-sink", argv[1]);
    sSink = jack_client_open(name, JackNoStartServer, NULL);
    if (sSource == NULL || sSink == NULL)
        return 1;
    sOut = jack_port_register(sSource, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (int i = 0; i < kInputs; i++)
        sIn[i] =
            jack_port_register(sSink, kInputNames[i], JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    sRate = jack_get_sample_rate(sSource);
    jack_set_process_callback(sSource, play, NULL);
    jack_set_process_callback(sSink, listen, NULL);
    if (sOut == NULL || sIn[0] == NULL || sIn[1] == NULL || jack_activate(sSource) != 0 ||
        jack_activate(sSink) != 0)
        return 1;
    while (jack_port_connected(sOut) < kInputs || !jack_port_connected(sIn[0]) ||
           !jack_port_connected(sIn[1]))
        usleep(10000);
    /* The graph may take a few cycles to carry what it shows. */
    usleep(500000);
    printf("sending\n");
    atomic_store(&sGo, 1);
    while (atomic_load(&sSent) < kMessages)
        usleep(10000);
    printf("sent\n");
    /* Done once a second passes with nothing arriving on either input. */
    for (int last = -1; last != atomic_load(&sArrived);) {
        last = atomic_load(&sArrived);
        sleep(1);
    }
    jack_deactivate(sSink);
    for (int i = 0; i < kInputs; i++)
        report(kInputNames[i], &sTally[i]);
    printf("periods:");
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        if (atomic_load(&sPeriods) & bit)
            printf(" %u", bit);
    }
    printf("\n");
    jack_client_close(sSink);
    jack_client_close(sSource);
    return 0;
}

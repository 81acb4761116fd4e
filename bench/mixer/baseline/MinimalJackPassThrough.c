/* The per-event baseline: the least a JACK client does to pass MIDI on. One input, one
 * output; every event of the cycle is copied to the output at its own frame. Runs until
 * SIGTERM or SIGINT.
 *
 *   bench_minimal_jack_passthrough [client name]
 */
#include <jack/jack.h>
#include <jack/midiport.h>

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static jack_port_t* sInput;
static jack_port_t* sOutput;
static volatile sig_atomic_t sQuit;

static int process(jack_nframes_t frames, void* data)
{
    (void)data;
    void* in = jack_port_get_buffer(sInput, frames);
    void* out = jack_port_get_buffer(sOutput, frames);
    jack_midi_clear_buffer(out);
    jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) == 0)
            jack_midi_event_write(out, event.time, event.buffer, event.size);
    }
    return 0;
}

static void quit(int signal)
{
    (void)signal;
    sQuit = 1;
}

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "minimal-passthrough";
    jack_client_t* client = jack_client_open(name, JackNoStartServer, NULL);
    if (client == NULL) {
        fprintf(stderr, "%s: no JACK server\n", name);
        return 1;
    }
    sInput = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    sOutput = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (sInput == NULL || sOutput == NULL ||
        jack_set_process_callback(client, process, NULL) != 0 || jack_activate(client) != 0) {
        fprintf(stderr, "%s: cannot register the ports\n", name);
        jack_client_close(client);
        return 1;
    }
    signal(SIGTERM, quit);
    signal(SIGINT, quit);
    while (!sQuit)
        pause();
    jack_client_close(client);
    return 0;
}

/* The plain JACK client that the mixer is measured against: it copies every event of its
 * input to its output at the same frame, in its process callback, and does nothing else. */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

static jack_port_t *sIn, *sOut;

static int process(jack_nframes_t frames, void* data)
{
    (void)data;
    void *in = jack_port_get_buffer(sIn, frames), *out = jack_port_get_buffer(sOut, frames);
    jack_midi_clear_buffer(out);
    for (uint32_t i = 0, n = jack_midi_get_event_count(in); i < n; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) == 0)
            jack_midi_event_write(out, event.time, event.buffer, event.size);
    }
    return 0;
}

int main(int argc, char** argv)
{
    jack_client_t* client =
        jack_client_open(argc > 1 ? argv[1] : "pass-through", JackNoStartServer, NULL);
    if (client == NULL)
        return 1;
    sIn = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    sOut = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, NULL);
    if (sIn == NULL || sOut == NULL || jack_activate(client) != 0)
        return 1;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, NULL);
    int signal;
    sigwait(&signals, &signal);
    jack_client_close(client);
    return 0;
}

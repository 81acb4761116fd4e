/* The start-up baseline on JACK: a client that opens, registers one MIDI input and one
 * output, activates and waits to be ended (SIGTERM or SIGINT). No process callback.
 *
 *   bench_minimal_jack_ports [client name]
 */
#include <jack/jack.h>

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static volatile sig_atomic_t sQuit;

static void quit(int signal)
{
    (void)signal;
    sQuit = 1;
}

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "minimal-ports";
    jack_client_t* client = jack_client_open(name, JackNoStartServer, NULL);
    if (client == NULL) {
        fprintf(stderr, "%s: no JACK server\n", name);
        return 1;
    }
    if (jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0) == NULL ||
        jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) == NULL ||
        jack_activate(client) != 0) {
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

#include "TarvoCommandLine.h"

#include <getopt.h>

#include "constants.h"

namespace {

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"name", required_argument, nullptr, 'n'},
    {"mix", required_argument, nullptr, 'm'},
    {nullptr, 0, nullptr, 0},
};

// getopt's own messages take two lines and differ between its errors: one line of ours.
void complain(FILE* err, const char* program, const char* what, const char* argument)
{
    fprintf(err, "%s: %s '%s' (see %s --help)\n", program, what, argument, program);
}

} // namespace

TarvoCommandLine::Outcome TarvoCommandLine::Parse(int argc, char** argv, FILE* out, FILE* err)
{
    const char* program = "velvane";
    opterr = 0;
    optind = 0; // a fresh scan, also when asked twice in one process (the tests)
    for (;;) {
        int code = getopt_long(argc, argv, "+:hVn:m:", kOptions, nullptr);
        if (code == -1)
            break;
        // The word that held the option: getopt has just moved past it.
        const char* given = argv[optind - 1];
        switch (code) {
        case 'h':
            PrintUsage(out, program);
            return kDone;
        case 'V':
            fprintf(out, "%s %s\n", program, kVersion);
            return kDone;
        case 'n':
            if (optarg[0] == '\0') {
                complain(err, program, "a MIDI client name cannot be empty:", given);
                return kMisuse;
            }
            fClientName = optarg;
            break;
        case 'm':
            fMixPath = optarg;
            break;
        case ':':
            complain(err, program, "this option needs a value:", given);
            return kMisuse;
        default:
            complain(err, program, "unknown option", given);
            return kMisuse;
        }
    }
    if (optind < argc) {
        complain(err, program, "unexpected argument", argv[optind]);
        return kMisuse;
    }
    return kRun;
}

void TarvoCommandLine::PrintUsage(FILE* out, const char* program)
{
    fprintf(out,
            "Usage: %s [OPTION]...\n"
            "A sixteen-channel MIDI mixer: every event from \"Velvane IN\" goes out of\n"
            "\"Velvane OUT\", except the notes of muted channels.\n"
            "\n"
            "Options:\n"
            "  -n, --name=NAME   the MIDI client's name (several mixers in one graph);\n"
            "                    a mixer of another name is an instance of its own\n"
            "  -m, --mix=FILE    recall this mix file at start\n"
            "  -h, --help        show this help and exit\n"
            "  -V, --version     show the version and exit\n"
            "\n"
            "Environment:\n"
            "  VELVANE_MIDI      the MIDI service: alsa, jack, pipewire, local or none\n"
            "                    (default: ALSA sequencer, else JACK, else PipeWire)\n"
            "  VELVANE_DISPLAY   the display: sdl, or headless for no window at all\n"
            "  XDG_CONFIG_HOME   where mixes and connections are kept\n"
            "                    (default: $HOME/.config), in velvane/\n"
            "  XDG_RUNTIME_DIR   where the single-instance socket lives\n"
            "  NSM_URL           the session manager to join, set by it\n"
            "  DISPLAY, WAYLAND_DISPLAY, JACK_DEFAULT_SERVER as for other programs\n"
            "\n"
            "See velvane(1) for the keys, the mouse gestures and the files.\n",
            program);
}

#include <cstdio>
#include <cstring>

#include <MidiRoster.h>

#include "TarvoApp.h"
#include "TarvoCommandLine.h"
#include "TarvoSession.h"

int main(int argc, char** argv)
{
    TarvoCommandLine commandLine;
    switch (commandLine.Parse(argc, argv)) {
    case TarvoCommandLine::kDone:
        return 0;
    case TarvoCommandLine::kMisuse:
        return 2;
    case TarvoCommandLine::kRun:
        break;
    }

    // A session names the MIDI client, so it is joined before anything is registered.
    std::unique_ptr<TarvoSession> session = TarvoSession::Join(argc > 0 ? argv[0] : "velvane");
    BString name = session != nullptr ? session->ClientId() : commandLine.ClientName();
    if (name.Length() > 0)
        BMidiRoster::SetClientName(name.String());

    status_t status = B_OK;
    TarvoApp app(&status, name.String());
    if (status != B_OK) {
        fprintf(stderr, "ERROR: %s\n", strerror(status));
        return 1;
    }
    app.SetSession(std::move(session));
    app.SetStartMix(commandLine.MixPath().String());
    app.Run();
    return 0;
}

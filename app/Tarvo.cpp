#include <cstdio>
#include <cstring>

#include "TarvoApp.h"
#include "TarvoCommandLine.h"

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

    status_t status = B_OK;
    TarvoApp app(&status);
    if (status != B_OK) {
        fprintf(stderr, "ERROR: %s\n", strerror(status));
        return 1;
    }
    app.Run();
    return 0;
}

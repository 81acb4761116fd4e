#include <cstdio>
#include <cstring>

#include "TarvoApp.h"

int main(int, char**)
{
    status_t status = B_OK;
    TarvoApp app(&status);
    if (status != B_OK) {
        fprintf(stderr, "ERROR: %s\n", strerror(status));
        return 1;
    }
    app.Run();
    return 0;
}

#include <cstdio>
#include <cstring>

#include <Application.h>

int main(int, char**)
{
    status_t status = B_OK;
    BApplication application("application/x-vnd.marrowfern-velvane", &status);
    if (status != B_OK) {
        std::fprintf(stderr, "ERROR: %s\n", strerror(status));
        return 1;
    }
    application.Run();
    return 0;
}

#include "JackLibrary.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace BPrivate {

namespace {

// Before any library is loaded every pointer is null; Use() comes first on every path that calls.
const JackApi sNone;

struct Loaded
{
    bool tried = false;
    bool ok = false;
    JackApi api;
};

std::mutex sLock;
Loaded sLoaded[2];

const char* path_of(JackLibrary::Kind kind)
{
    return kind == JackLibrary::kSystem ? "libjack.so.0" : JackLibrary::PipeWirePath();
}

// Under sLock.
bool load(JackLibrary::Kind kind, bool quiet)
{
    Loaded& loaded = sLoaded[kind];
    if (loaded.tried)
        return loaded.ok;
    const char* path = path_of(kind);
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A machine without the library is no error: the service is just not there. Loadable()
        // asks quietly, and asks again later (it may be installed meanwhile); Use() says why.
        if (!quiet)
            fprintf(stderr, "JACK: cannot load %s: %s\n", path, dlerror());
        loaded.tried = !quiet;
        return false;
    }
    const char* missing = nullptr;
#define VELVANE_JACK_LOOKUP(name)                                                                  \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                   \
    if (loaded.api.name == nullptr && missing == nullptr)                                          \
        missing = #name;
    VELVANE_JACK_FUNCTIONS(VELVANE_JACK_LOOKUP)
#undef VELVANE_JACK_LOOKUP
    loaded.tried = true;
    if (missing != nullptr) {
        fprintf(stderr, "JACK: %s has no %s; too old a JACK for this program\n", path, missing);
        loaded.api = JackApi();
        return false;
    }
    loaded.ok = true;
    return true;
}

} // namespace

std::atomic<const JackApi*> JackLibrary::sCurrent{&sNone};

bool JackLibrary::Use(Kind kind)
{
    std::lock_guard<std::mutex> guard(sLock);
    if (!load(kind, false))
        return false;
    sCurrent.store(&sLoaded[kind].api, std::memory_order_release);
    return true;
}

void JackLibrary::Install(const JackApi* api)
{
    sCurrent.store(api != nullptr ? api : &sNone, std::memory_order_release);
}

bool JackLibrary::Loadable(Kind kind)
{
    std::lock_guard<std::mutex> guard(sLock);
    return load(kind, true);
}

const char* JackLibrary::PipeWirePath()
{
    return VELVANE_PIPEWIRE_JACK;
}

bool JackLibrary::PipeWireAnswers()
{
    const char* remote = getenv("PIPEWIRE_REMOTE");
    if (remote == nullptr || remote[0] == '\0')
        remote = "pipewire-0";
    std::string path = remote;
    if (remote[0] != '/') {
        const char* dir = getenv("PIPEWIRE_RUNTIME_DIR");
        if (dir == nullptr || dir[0] == '\0')
            dir = getenv("XDG_RUNTIME_DIR");
        if (dir == nullptr || dir[0] == '\0')
            return false;
        path = std::string(dir) + "/" + remote;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A socket file is left behind by a daemon that died; only one that accepts is running.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answers && access(PipeWirePath(), R_OK) == 0;
}

} // namespace BPrivate

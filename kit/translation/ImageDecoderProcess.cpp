#include "ImageDecoderProcess.h"

#include "DecoderProtocol.h"
#include "ImageHeader.h"

#include <Bitmap.h>
#include <Errors.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The decoder's own folder relative to the executable's, as installed, then as built.
const char* const kDecoderFolders[] = {VELVANE_DECODER_RELATIVE_DIR, "../libexec/velvane"};
constexpr const char kDecoderName[] = "velvane-image-decoder";

// The sanitizers' settings pass on, so that a decoder built with them reports as the
// program does; nothing else of the environment is the decoder's business.
const char* const kPassedVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS",
                                        "LSAN_OPTIONS"};

using Clock = std::chrono::steady_clock;

// Reads exactly size bytes unless the decoder ends, fails or the deadline passes.
status_t read_exactly(int fd, void* data, size_t size, Clock::time_point deadline)
{
    uint8* at = static_cast<uint8*>(data);
    while (size > 0) {
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return B_TIMED_OUT;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        struct pollfd wanted = {fd, POLLIN, 0};
        int ready = poll(&wanted, 1, (int)std::min<int64>(left.count(), INT32_MAX));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return B_IO_ERROR;
        if (ready == 0)
            return B_TIMED_OUT;
        ssize_t got = read(fd, at, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return B_ILLEGAL_DATA; // the decoder ended (or died) before it was done
        at += got;
        size -= (size_t)got;
    }
    return B_OK;
}

// The statuses a decoder may report; anything else from it is taken as damaged data.
status_t reported_status(int32 status)
{
    switch (status) {
    case B_OK:
    case B_NO_TRANSLATOR:
    case B_ILLEGAL_DATA:
    case B_NOT_ALLOWED:
    case B_NO_MEMORY:
    case B_IO_ERROR:
        return status;
    default:
        return B_ILLEGAL_DATA;
    }
}

// The decoder process, ended and reaped when it goes out of scope.
class Child
{
public:
    explicit Child(pid_t pid) : fPid(pid), fExit((int)syscall(SYS_pidfd_open, pid, 0)) {}
    ~Child() { Reap(Clock::now()); }

    // The decoder's wait status once it has ended by itself before the deadline, or once
    // it has been killed after it.
    int Reap(Clock::time_point deadline)
    {
        if (fPid <= 0)
            return fStatus;
        bool ended = false;
        while (!ended && fExit >= 0) {
            Clock::time_point now = Clock::now();
            if (now >= deadline)
                break;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            struct pollfd exit = {fExit, POLLIN, 0};
            int ready = poll(&exit, 1, (int)std::min<int64>(left.count(), INT32_MAX));
            if (ready < 0 && errno != EINTR)
                break;
            ended = ready > 0;
        }
        if (!ended)
            kill(fPid, SIGKILL);
        while (waitpid(fPid, &fStatus, 0) < 0 && errno == EINTR) {
        }
        if (fExit >= 0)
            close(fExit);
        fPid = -1;
        return fStatus;
    }

private:
    pid_t fPid;
    int fExit;
    int fStatus = -1;
};

class FileActions
{
public:
    FileActions() { posix_spawn_file_actions_init(&fActions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fActions); }
    posix_spawn_file_actions_t* operator&() { return &fActions; }

private:
    posix_spawn_file_actions_t fActions;
};

class SpawnAttributes
{
public:
    SpawnAttributes() { posix_spawnattr_init(&fAttributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&fAttributes); }
    posix_spawnattr_t* operator&() { return &fAttributes; }

private:
    posix_spawnattr_t fAttributes;
};

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fFd(fd) {}
    ~Descriptor() { Close(); }
    void Close()
    {
        if (fFd >= 0)
            close(fFd);
        fFd = -1;
    }
    int Get() const { return fFd; }

private:
    int fFd;
};

} // namespace

const BImageDecoderProcess::Limits BImageDecoderProcess::kDefaultLimits = {
    // The largest image allowed takes 256 MB as decoded, again as a bitmap, and its file.
    1024ull * 1024 * 1024,
    10,
    30000000,
};

BImageDecoderProcess::BImageDecoderProcess() : fLimits(kDefaultLimits)
{
    const char* named = getenv("VELVANE_IMAGE_DECODER");
    if (named != nullptr && named[0] != '\0')
        fDecoderPath = named;
    else
        FindDecoder(&fDecoderPath);
}

BImageDecoderProcess::BImageDecoderProcess(const char* decoderPath, const Limits& limits)
    : fDecoderPath(decoderPath != nullptr ? decoderPath : ""), fLimits(limits)
{
}

status_t BImageDecoderProcess::InitCheck() const
{
    return fDecoderPath.empty() ? B_ENTRY_NOT_FOUND : B_OK;
}

status_t BImageDecoderProcess::FindDecoder(std::string* path)
{
    std::vector<char> executable(4096);
    ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size() - 1);
    if (length <= 0)
        return B_ENTRY_NOT_FOUND;
    std::string folder(executable.data(), (size_t)length);
    folder.erase(folder.rfind('/') + 1);
    for (const char* relative : kDecoderFolders) {
        std::string candidate = folder + relative + "/" + kDecoderName;
        if (access(candidate.c_str(), X_OK) == 0) {
            *path = candidate;
            return B_OK;
        }
    }
    return B_ENTRY_NOT_FOUND;
}

status_t BImageDecoderProcess::DecodeFile(const char* path, BBitmap** outBitmap) const
{
    if (path == nullptr || outBitmap == nullptr)
        return B_BAD_VALUE;
    *outBitmap = nullptr;
    if (InitCheck() != B_OK)
        return InitCheck();
    // Only regular files (links followed): a folder, device or pipe is no image. Opened
    // without blocking, so that a pipe put in the file's place meanwhile cannot hold us.
    struct stat info;
    if (stat(path, &info) != 0)
        return status_from_errno(errno);
    if (S_ISDIR(info.st_mode))
        return B_IS_A_DIRECTORY;
    Descriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0)
        return status_from_errno(errno);
    if (fstat(file.Get(), &info) != 0)
        return status_from_errno(errno);
    if (S_ISDIR(info.st_mode))
        return B_IS_A_DIRECTORY;
    if (!S_ISREG(info.st_mode))
        return B_BAD_TYPE;
    return _Decode(file.Get(), outBitmap);
}

status_t BImageDecoderProcess::_Decode(int file, BBitmap** outBitmap) const
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return status_from_errno(errno);
    Descriptor reading(ends[0]), writing(ends[1]);

    // posix_spawn starts the decoder without running anything of ours in a copy of this
    // process, whose other threads hold locks the copy could never take: only exec.
    FileActions actions;
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.Get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    SpawnAttributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string memory = std::to_string(fLimits.memoryBytes);
    std::string cpu = std::to_string(fLimits.cpuSeconds);
    char* argv[] = {const_cast<char*>(fDecoderPath.c_str()), memory.data(), cpu.data(), nullptr};
    std::vector<std::string> variables;
    for (const char* name : kPassedVariables) {
        if (const char* value = getenv(name))
            variables.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    pid_t pid;
    int error =
        posix_spawn(&pid, fDecoderPath.c_str(), &actions, &attributes, argv, environment.data());
    if (error != 0)
        return status_from_errno(error);
    Child child(pid);
    writing.Close();

    Clock::time_point deadline = Clock::now() + std::chrono::microseconds(fLimits.timeout);
    BPrivate::DecodedHeader header;
    status_t status = read_exactly(reading.Get(), &header, sizeof(header), deadline);
    if (status == B_OK && header.magic != BPrivate::kDecodedMagic)
        status = B_ILLEGAL_DATA;
    if (status == B_OK)
        status = reported_status(header.status);
    if (status == B_OK && !BPrivate::image_size_allowed(header.width, header.height))
        status = B_NOT_ALLOWED;
    std::unique_ptr<BBitmap> bitmap;
    if (status == B_OK) {
        bitmap =
            std::make_unique<BBitmap>(BRect(0, 0, header.width - 1, header.height - 1), B_RGBA32);
        if (bitmap->InitCheck() != B_OK)
            status = B_NO_MEMORY;
    }
    if (status == B_OK) {
        uint8* bits = static_cast<uint8*>(bitmap->Bits());
        size_t rowBytes = (size_t)header.width * 4;
        for (uint32 y = 0; status == B_OK && y < header.height; y++)
            status = read_exactly(reading.Get(), bits + (size_t)y * bitmap->BytesPerRow(), rowBytes,
                                  deadline);
    }
    // Pixels are only taken from a decoder that then ends well, and by itself.
    int exit = child.Reap(status == B_OK ? deadline : Clock::now());
    if (WIFSIGNALED(exit) && WTERMSIG(exit) == SIGKILL && status == B_OK)
        status = B_TIMED_OUT;
    if (status == B_ILLEGAL_DATA && WIFSIGNALED(exit) && WTERMSIG(exit) == SIGXCPU)
        status = B_TIMED_OUT;
    if (status == B_OK && (!WIFEXITED(exit) || WEXITSTATUS(exit) != 0))
        status = B_ILLEGAL_DATA;
    if (status == B_OK)
        *outBitmap = bitmap.release();
    return status;
}

// Stands in for velvane-image-decoder in the tests: a file that starts with
// "misbehave WORD" makes it do what a decoder broken by a hostile file might do, under the
// limits the decoder program sets itself; any other file is passed to the real decoder.
#include <Bitmap.h>
#include <DecoderProtocol.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using BPrivate::DecodedHeader;
using BPrivate::kDecodedMagic;

void write_header(uint32 width, uint32 height)
{
    DecodedHeader header{kDecodedMagic, B_OK, width, height};
    if (write(1, &header, sizeof(header)) != (ssize_t)sizeof(header))
        _exit(1);
}

void write_rows(uint32 width, uint32 rows)
{
    std::vector<uint8> row((size_t)width * 4, 0x80);
    for (uint32 y = 0; y < rows; y++) {
        if (write(1, row.data(), row.size()) != (ssize_t)row.size())
            _exit(1);
    }
}

// One pixel of 0x11223344 when the decoder was started with nothing of its parent's but
// the file, the pipe, /dev/null and the sanitizers' settings.
bool started_clean()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return false;
    bool clean = true;
    while (dirent* entry = readdir(folder)) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(folder))
            clean = false;
    }
    closedir(folder);
    struct stat error, null;
    if (fstat(2, &error) != 0 || stat("/dev/null", &null) != 0 || error.st_rdev != null.st_rdev)
        clean = false;
    for (char** variable = environ; *variable != nullptr; variable++) {
        if (std::strstr(*variable, "SAN_OPTIONS=") == nullptr)
            clean = false;
    }
    return clean;
}

} // namespace

int main(int argc, char** argv)
{
    char start[32] = {};
    if (argc != 3 || pread(0, start, sizeof(start) - 1, 0) < 0)
        return 2;
    if (std::strncmp(start, "misbehave ", 10) != 0) {
        execv(REAL_DECODER, argv);
        return 127;
    }
    std::string what(start + 10, strcspn(start + 10, "\n"));
    // A second of CPU time rather than the program's ten, so that the tests do not wait.
    uint32 cpu = std::min<uint32>((uint32)std::atoi(argv[2]), 1);
    if (BPrivate::limit_decoder_process(std::strtoull(argv[1], nullptr, 10), cpu) != B_OK)
        return 3;

    if (what == "crash") {
        raise(SIGSEGV);
    } else if (what == "loop") {
        volatile uint64 spins = 0;
        for (;;)
            spins = spins + 1u;
    } else if (what == "allocate") {
        // Address space, never touched: 4 GiB in all, which the memory limit must stop.
        std::vector<void*> blocks;
        for (int i = 0; i < 64; i++) {
            void* block = std::malloc((size_t)64 << 20);
            if (block == nullptr)
                abort(); // as a decoder that does not check
            blocks.push_back(block);
        }
        for (void* block : blocks)
            std::free(block);
        write_header(1, 1);
        write_rows(1, 1);
    } else if (what == "lie") {
        write_header(100000, 100000);
        write_rows(1000, 1000);
    } else if (what == "overflow") {
        write_header(0xFFFFFFFF, 0xFFFFFFFF);
        write_rows(1000, 1000);
    } else if (what == "short") {
        write_header(10, 10);
        write_rows(10, 5);
    } else if (what == "stall") {
        pause();
    } else if (what == "linger") {
        write_header(1, 1);
        write_rows(1, 1);
        pause();
    } else if (what == "inspect") {
        DecodedHeader header{kDecodedMagic, started_clean() ? B_OK : B_ERROR, 1, 1};
        if (write(1, &header, sizeof(header)) != (ssize_t)sizeof(header))
            return 1;
        const uint8 pixel[4] = {0x44, 0x33, 0x22, 0x11};
        if (header.status == B_OK && write(1, pixel, 4) != 4)
            return 1;
    }
    return 0;
}

#pragma once

// Fixtures for tests of settings files: what a killed earlier run leaves behind, and a read
// that must not hang.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace settings_files {

// A settings folder of its own, $XDG_CONFIG_HOME for as long as the scope lasts; the two
// variables that name settings folders are put back and the folder is removed afterwards.
// Not for executables in which other threads read the environment meanwhile.
class ConfigurationScope
{
public:
    ConfigurationScope()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = getenv(name);
            fSaved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        char pattern[] = "/tmp/velvane-settings-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            fPath = pattern;
        Set("XDG_CONFIG_HOME", fPath);
    }
    ~ConfigurationScope()
    {
        Set("XDG_CONFIG_HOME", fSaved[0]);
        Set("HOME", fSaved[1]);
        std::error_code ignored;
        if (!fPath.empty())
            std::filesystem::remove_all(fPath, ignored);
    }
    ConfigurationScope(const ConfigurationScope&) = delete;
    ConfigurationScope& operator=(const ConfigurationScope&) = delete;

    static void Set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    // The folder that XDG_CONFIG_HOME names.
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
    std::string fPath;
    std::vector<std::optional<std::string>> fSaved;
};

// A full disk for this process' writes while the scope lasts: files cannot grow past `bytes`,
// and a write that would fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &fFormer);
        struct rlimit limit = fFormer;
        limit.rlim_cur = bytes;
        fFormerHandler = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &fFormer);
        signal(SIGXFSZ, fFormerHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit fFormer;
    void (*fFormerHandler)(int);
};

// The number of a process that has come and gone.
inline pid_t gone_process()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A file last changed `seconds` ago.
inline void put_file(const std::string& path, int seconds, const std::string& text = "partial")
{
    std::ofstream(path) << text;
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs read, which should open the FIFO at `fifo` and refuse it. Returns false when it is
// still waiting after a generous while; the FIFO is then opened for writing so that the
// blocked read ends and the test can fail instead of hanging.
template <typename Read> bool returns_despite_fifo(const std::string& fifo, Read read)
{
    std::future<void> done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    done.wait();
    if (writer >= 0)
        close(writer);
    return false;
}

} // namespace settings_files

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Messenger.h>
#include <OS.h>

// The program started without a display, or with one that refuses it, must not run on where
// nobody sees it: it would hold the single launch, and every later launch would only hand
// over to it. It says why in one line and ends with status 1; asked for the headless display
// by name, it runs. A launch that hands over to a running instance says so.

namespace {

constexpr bigtime_t kPatience = 20000000;
const char* const kSignature = "application/x-vnd.marrowfern-velvane";

// A launch of the program with exactly the environment given (none of the test's own, so
// that no display of the machine leaks in), in a process group of its own, its error stream
// kept in a file.
class Launch
{
public:
    Launch(const std::vector<std::string>& environment, const std::string& errors) : fErrors(errors)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> envp;
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(VELVANE_PROGRAM), nullptr};
        if (posix_spawn(&fPid, VELVANE_PROGRAM, &actions, &attributes, argv, envp.data()) != 0)
            fPid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Launch()
    {
        if (fPid > 0) {
            kill(-fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }

    bool Started() const { return fPid > 0; }

    // The exit status, or -1 when the program did not end in time (its group is killed).
    int Wait()
    {
        bigtime_t deadline = system_time() + kPatience;
        while (fPid > 0) {
            int status;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (system_time() > deadline)
                break;
            snooze(10000);
        }
        kill(-fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
        return -1;
    }

    void Signal(int signal) { kill(fPid, signal); }

    std::string Errors() const
    {
        std::ifstream file(fErrors);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    pid_t fPid = -1;
    std::string fErrors;
};

class LaunchWithoutDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velvane-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fFolder = pattern;
        ASSERT_EQ(mkdir((fFolder + "/run").c_str(), 0700), 0);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }

    // A user's session without a display: private runtime and settings folders, the
    // in-process MIDI service, and the sanitizers' settings of the test run.
    std::vector<std::string> Environment(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> environment = {
            "HOME=" + fFolder, "XDG_RUNTIME_DIR=" + fFolder + "/run",
            "XDG_CONFIG_HOME=" + fFolder + "/config", "VELVANE_MIDI=local"};
        for (const char* name :
             {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    std::string Log(const char* name) const { return fFolder + "/" + name; }

    // Whether an instance answers in the test's runtime folder, within the patience.
    bool Answers() const
    {
        setenv("XDG_RUNTIME_DIR", (fFolder + "/run").c_str(), 1);
        bigtime_t deadline = system_time() + kPatience;
        while (system_time() < deadline) {
            status_t status;
            BMessenger running(kSignature, -1, &status);
            if (status == B_OK)
                return true;
            snooze(20000);
        }
        return false;
    }

    std::string fFolder;
};

size_t count_lines(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

std::string without_midi_lines(const std::string& text)
{
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 6, "MIDI: ") != 0)
            kept += text.substr(start, end - start);
        start = end;
    }
    return kept;
}

struct NoDisplay
{
    std::vector<std::string> environment;
    const char* reason;
};

const NoDisplay kNoDisplays[] = {
#ifdef VELVANE_DISPLAY_SDL
    {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    {{"VELVANE_DISPLAY=sdl"}, "VELVANE_DISPLAY=sdl: neither DISPLAY nor WAYLAND_DISPLAY"},
    // Displays named but refused: a video driver SDL does not have, a compositor not there.
    {{"SDL_VIDEODRIVER=velvane-none"}, "velvane-none"},
    {{"WAYLAND_DISPLAY=velvane-none"}, "Wayland compositor"},
#else
    {{}, "this build has no display with a screen"},
    {{"VELVANE_DISPLAY=sdl"}, "names none of this build's displays (headless)"},
#endif
    {{"VELVANE_DISPLAY=velvane-none"}, "VELVANE_DISPLAY=velvane-none names none"},
};

} // namespace

TEST_F(LaunchWithoutDisplayTest, SaysWhyInOneLineAndExitsOne)
{
    for (const NoDisplay& c : kNoDisplays) {
        std::string extra = c.environment.empty() ? "nothing" : c.environment[0];
        SCOPED_TRACE(extra);
        Launch launch(Environment(c.environment), Log("velvane.log"));
        ASSERT_TRUE(launch.Started());
        EXPECT_EQ(launch.Wait(), 1) << "it ran on without a display";
        // The MIDI service names itself as it starts, before the first window asks for a
        // display; of the display there is one line.
        std::string errors = without_midi_lines(launch.Errors());
        EXPECT_EQ(count_lines(errors), 1u) << errors;
        EXPECT_EQ(errors.rfind("No display: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_NE(errors.find("VELVANE_DISPLAY=headless"), std::string::npos) << errors;
    }
}

TEST_F(LaunchWithoutDisplayTest, ALaunchHandedOverSaysSo)
{
    Launch running(Environment({"VELVANE_DISPLAY=headless"}), Log("running.log"));
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(Answers()) << running.Errors();

    // No display is needed to hand over: the running instance shows the windows.
    Launch second(Environment({}), Log("second.log"));
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(), 0);
    std::string errors = second.Errors();
    EXPECT_EQ(count_lines(errors), 1u) << errors;
    EXPECT_NE(errors.find(std::string("\"") + kSignature +
                          "\" already runs; this launch was handed over to it"),
              std::string::npos)
        << errors;

    running.Signal(SIGTERM);
    EXPECT_EQ(running.Wait(), 0) << running.Errors();
}

#include "ChildProcess.h"

#include "Tools.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace {

std::mutex sLock;
std::set<pid_t>* sChildren = nullptr;

// The last line of defence: whatever a test left running dies with the test program.
void kill_children()
{
    std::lock_guard<std::mutex> guard(sLock);
    if (sChildren == nullptr)
        return;
    for (pid_t pid : *sChildren) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
}

void remember(pid_t pid)
{
    std::lock_guard<std::mutex> guard(sLock);
    if (sChildren == nullptr) {
        sChildren = new std::set<pid_t>;
        atexit(kill_children);
    }
    sChildren->insert(pid);
}

void forget(pid_t pid)
{
    std::lock_guard<std::mutex> guard(sLock);
    if (sChildren != nullptr)
        sChildren->erase(pid);
}

std::vector<std::string> merged_environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> result = extra;
    for (char** variable = environ; *variable != nullptr; variable++) {
        std::string entry = *variable;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& given : extra)
            replaced = replaced || given.substr(0, given.find('=')) == name;
        if (!replaced)
            result.push_back(entry);
    }
    return result;
}

// Signals the group the child leads, or the child alone while it has not made it yet.
void signal_group(pid_t pid, int signal)
{
    if (kill(-pid, signal) != 0)
        kill(pid, signal);
}

// Starts the program in a process group of its own with `output` as its output stream and
// `errors` as its error stream. A program that cannot be executed is told apart from one that
// ran and failed: the child reports execve's error through a pipe that closes on success.
pid_t launch(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             int output, int errors, std::string* error)
{
    if (arguments.empty() || arguments[0].empty()) {
        *error = "no program to start";
        return -1;
    }
    // Everything the child needs is prepared before fork: only async-signal-safe calls after.
    std::vector<std::string> variables = merged_environment(environment);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("no pipe: ") + strerror(errno);
        return -1;
    }

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        setpgid(0, 0);
        close(report[0]);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        if (output >= 0)
            dup2(output, STDOUT_FILENO);
        if (errors >= 0)
            dup2(errors, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        int code = errno;
        (void)!write(report[1], &code, sizeof(code));
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        *error = std::string("cannot fork for ") + arguments[0] + ": " + strerror(errno);
        close(report[0]);
        return -1;
    }
    setpgid(pid, pid); // (whichever of the two comes first makes the group)
    int code = 0;
    ssize_t got;
    do
        got = read(report[0], &code, sizeof(code));
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == sizeof(code)) {
        waitpid(pid, nullptr, 0);
        *error = "cannot start " + arguments[0] + ": " + strerror(code);
        return -1;
    }
    error->clear();
    return pid;
}

} // namespace

bool ChildProcess::Start(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const std::string& output)
{
    Kill();
    const char* sink = output.empty() ? "/dev/null" : output.c_str();
    int fd = open(sink, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fError = std::string("cannot open ") + sink + ": " + strerror(errno);
        return false;
    }
    pid_t pid = launch(arguments, environment, fd, fd, &fError);
    close(fd);
    if (pid < 0)
        return false;
    fPid = pid;
    remember(pid);
    return true;
}

void ChildProcess::_Reap()
{
    // Whatever the program left in its group goes with it.
    kill(-fPid, SIGKILL);
    forget(fPid);
    fPid = -1;
}

bool ChildProcess::Wait(int timeoutMs, int* status)
{
    if (fPid <= 0)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int raw = 0;
        if (waitpid(fPid, &raw, WNOHANG) == fPid) {
            _Reap();
            if (status != nullptr)
                *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool ChildProcess::Running()
{
    if (fPid <= 0)
        return false;
    int raw = 0;
    if (waitpid(fPid, &raw, WNOHANG) == fPid) {
        _Reap();
        return false;
    }
    return true;
}

void ChildProcess::Signal(int signal)
{
    if (fPid > 0)
        signal_group(fPid, signal);
}

void ChildProcess::Stop(int graceMs)
{
    Signal(SIGTERM);
    if (!Wait(graceMs, nullptr))
        Kill();
}

void ChildProcess::Kill()
{
    if (fPid <= 0)
        return;
    signal_group(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
    _Reap();
}

std::string ChildProcess::Find(const char* program)
{
    return find_program(program);
}

std::string ChildProcess::Run(const std::vector<std::string>& arguments, int timeoutMs, int* status)
{
    std::vector<std::string> words = arguments;
    if (!words.empty() && words[0].find('/') == std::string::npos) {
        std::string path = find_program(words[0].c_str());
        if (path.empty()) {
            fprintf(stderr, "%s is not installed\n", words[0].c_str());
            if (status != nullptr)
                *status = 127;
            return "";
        }
        words[0] = path;
    }
    int fds[2];
    int code = 127;
    std::string output;
    if (pipe2(fds, O_CLOEXEC) == 0) {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::string error;
        pid_t pid = launch(words, {}, fds[1], null, &error);
        close(fds[1]);
        if (null >= 0)
            close(null);
        if (pid > 0) {
            remember(pid);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            bool late = false;
            // Until the output closes: the program and all it started have let go of it.
            for (;;) {
                int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now())
                                   .count());
                pollfd poller{fds[0], POLLIN, 0};
                if (left <= 0 || poll(&poller, 1, left) == 0) {
                    late = true;
                    break;
                }
                char buffer[4096];
                ssize_t got = read(fds[0], buffer, sizeof(buffer));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                output.append(buffer, size_t(got));
            }
            int raw = 0;
            // A program may close its output and go on: it too has the time limit only.
            while (!late && waitpid(pid, &raw, WNOHANG) != pid) {
                if (std::chrono::steady_clock::now() > deadline)
                    late = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (late) {
                signal_group(pid, SIGKILL);
                waitpid(pid, &raw, 0);
            }
            kill(-pid, SIGKILL);
            forget(pid);
            code = late ? 124 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            if (late)
                fprintf(stderr, "%s: still running after %d ms, ended with its process group\n",
                        words[0].c_str(), timeoutMs);
        } else {
            fprintf(stderr, "%s\n", error.c_str());
        }
        close(fds[0]);
    }
    if (status != nullptr)
        *status = code;
    return output;
}

std::string ChildProcess::Shell(const std::string& command, int timeoutMs, int* status)
{
    return Run({"/bin/sh", "-c", command}, timeoutMs, status);
}

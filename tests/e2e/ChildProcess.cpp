#include "ChildProcess.h"

#include "JackServer.h"

#include <fcntl.h>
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
    for (pid_t pid : *sChildren)
        kill(pid, SIGKILL);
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

} // namespace

bool ChildProcess::Start(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const std::string& output)
{
    Kill();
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
    const char* sink = output.empty() ? "/dev/null" : output.c_str();

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        int fd = open(sink, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    fPid = pid;
    remember(pid);
    return true;
}

bool ChildProcess::Wait(int timeoutMs, int* status)
{
    if (fPid <= 0)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int raw = 0;
        if (waitpid(fPid, &raw, WNOHANG) == fPid) {
            forget(fPid);
            fPid = -1;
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
        forget(fPid);
        fPid = -1;
        return false;
    }
    return true;
}

void ChildProcess::Signal(int signal)
{
    if (fPid > 0)
        kill(fPid, signal);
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
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
    forget(fPid);
    fPid = -1;
}

std::string ChildProcess::Find(const char* program)
{
    return find_program(program);
}

std::string ChildProcess::Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(("timeout -s KILL 15 " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    size_t length;
    while ((length = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, length);
    pclose(pipe);
    return output;
}

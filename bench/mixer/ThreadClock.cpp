#include "ThreadClock.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

ThreadClock ThreadClock::OfCallingThread()
{
    ThreadClock clock;
    clock.fTid = static_cast<pid_t>(syscall(SYS_gettid));
    clock.fHasClock = pthread_getcpuclockid(pthread_self(), &clock.fClock) == 0;
    return clock;
}

pid_t ThreadClock::FindTask(const char* name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE* file = fopen(path.c_str(), "r");
        if (file == nullptr)
            continue;
        char comm[64] = "";
        if (fgets(comm, sizeof(comm), file) != nullptr) {
            comm[strcspn(comm, "\n")] = '\0';
            if (strcmp(comm, name) == 0)
                found = static_cast<pid_t>(atoi(entry->d_name));
        }
        fclose(file);
    }
    closedir(tasks);
    return found;
}

double ThreadClock::Seconds() const
{
    if (!fHasClock)
        return ProcSeconds();
    timespec now;
    if (clock_gettime(fClock, &now) != 0)
        return ProcSeconds();
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ThreadClock::ProcSeconds() const
{
    return ProcSeconds(fTid);
}

double ThreadClock::ProcSeconds(pid_t tid)
{
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr)
        return 0;
    char line[1024] = "";
    bool read = fgets(line, sizeof(line), file) != nullptr;
    fclose(file);
    // The name in parentheses may hold spaces: the fields after it start at the last ')'.
    const char* rest = read ? strrchr(line, ')') : nullptr;
    unsigned long user = 0;
    unsigned long system = 0;
    if (rest == nullptr || sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                  &user, &system) != 2)
        return 0;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double ThreadClock::ProcessSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

#include <algorithm>
#include <vector>

TaskTimes TaskTimes::Now()
{
    TaskTimes times;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return times;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        pid_t tid = static_cast<pid_t>(atoi(entry->d_name));
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        Task task;
        if (FILE* file = fopen(path.c_str(), "r")) {
            char comm[64] = "";
            if (fgets(comm, sizeof(comm), file) != nullptr)
                comm[strcspn(comm, "\n")] = '\0';
            task.name = comm;
            fclose(file);
        }
        task.seconds = ThreadClock::ProcSeconds(tid);
        times.tasks[tid] = task;
    }
    closedir(tasks);
    return times;
}

std::string TaskTimes::Busiest(const TaskTimes& earlier, int count) const
{
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [tid, task] : tasks) {
        auto before = earlier.tasks.find(tid);
        double seconds =
            task.seconds - (before != earlier.tasks.end() ? before->second.seconds : 0);
        if (seconds > 0)
            used.emplace_back(seconds, task.name + " [" + std::to_string(tid) + "]");
    }
    std::sort(used.rbegin(), used.rend());
    std::string text;
    for (int i = 0; i < count && i < int(used.size()); i++) {
        char figure[32];
        snprintf(figure, sizeof(figure), " %.0f ms", used[size_t(i)].first * 1e3);
        text += (i > 0 ? ", " : "") + used[size_t(i)].second + figure;
    }
    return text.empty() ? "none" : text;
}

#pragma once

#include <sys/types.h>

#include <ctime>

#include <SupportDefs.h>

// CPU time of one thread of this process, read the two ways the kernel offers: the
// thread's own CPU clock (nanoseconds) and /proc/self/task/<tid>/stat (clock ticks).
class ThreadClock
{
public:
    ThreadClock() = default;
    // Must be called on the thread to be measured.
    static ThreadClock OfCallingThread();
    // The thread of this process whose name (/proc/self/task/*/comm) is `name`; -1 if none.
    static pid_t FindTask(const char* name);

    bool IsValid() const { return fTid > 0; }
    pid_t Tid() const { return fTid; }
    // Seconds of CPU time used so far (user + system).
    double Seconds() const;
    // utime + stime from /proc, in seconds (a resolution of one clock tick).
    double ProcSeconds() const;

    static double ProcSeconds(pid_t tid);
    static double ProcessSeconds();

private:
    pid_t fTid = -1;
    clockid_t fClock = CLOCK_THREAD_CPUTIME_ID;
    bool fHasClock = false;
};

#include <map>
#include <string>

// CPU seconds of every thread of this process, by tid, with the thread's name.
struct TaskTimes
{
    struct Task
    {
        std::string name;
        double seconds = 0;
    };
    std::map<pid_t, Task> tasks;

    static TaskTimes Now();
    // The threads that used the most CPU between `earlier` and this, as "name 12.3 ms, ...".
    std::string Busiest(const TaskTimes& earlier, int count) const;
};

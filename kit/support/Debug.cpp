/*
 * Hands a report to the installed hook or, without one, prints it with a stack trace and aborts.
 * The hook is atomic, so it may be swapped while other threads report.
 */
#include "Debug.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

namespace {
std::atomic<debugger_hook> sDebuggerHook{nullptr};
}

debugger_hook set_debugger_hook(debugger_hook hook)
{
    return sDebuggerHook.exchange(hook);
}

void debugger(const char* message)
{
    if (debugger_hook hook = sDebuggerHook.load()) {
        hook(message);
        return;
    }
    std::fprintf(stderr, "debugger: %s\n", message != nullptr ? message : "");
    // Flushed first because the trace goes straight to the descriptor, past stdio's buffer, and
    // should follow the message.
    std::fflush(stderr);
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::abort();
}

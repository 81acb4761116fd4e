#include "ZUserNotice.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <Message.h>

namespace {

std::mutex sLock;
BMessenger sTarget;

} // namespace

void ZUserNotice::SetTarget(const BMessenger& target)
{
    std::lock_guard<std::mutex> lock(sLock);
    sTarget = target;
}

void ZUserNotice::ClearTarget(const BMessenger& target)
{
    std::lock_guard<std::mutex> lock(sLock);
    if (sTarget == target)
        sTarget = BMessenger();
}

void ZUserNotice::Report(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    fprintf(stderr, "%s\n", line);

    BMessenger target;
    {
        std::lock_guard<std::mutex> lock(sLock);
        target = sTarget;
    }
    if (!target.IsValid())
        return;
    BMessage notice(kUserNotice);
    notice.AddString(kTextField, line);
    // Never held up by a busy window: the terminal has the line anyway.
    target.SendMessage(&notice, static_cast<BHandler*>(nullptr), 0);
}

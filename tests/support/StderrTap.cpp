#include "StderrTap.h"

#include <unistd.h>

StderrTap::StderrTap()
{
    fflush(stderr);
    fFile = tmpfile();
    fSaved = dup(STDERR_FILENO);
    if (fFile != nullptr)
        dup2(fileno(fFile), STDERR_FILENO);
}

StderrTap::~StderrTap()
{
    fflush(stderr);
    if (fSaved >= 0) {
        dup2(fSaved, STDERR_FILENO);
        close(fSaved);
    }
    if (fFile != nullptr)
        fclose(fFile);
}

std::string StderrTap::Text() const
{
    fflush(stderr);
    std::string text;
    if (fFile == nullptr)
        return text;
    char buffer[4096];
    ssize_t length;
    for (off_t at = 0; (length = pread(fileno(fFile), buffer, sizeof(buffer), at)) > 0;
         at += length)
        text.append(buffer, length);
    return text;
}

bool StderrTap::WaitFor(const std::string& text, bigtime_t patience) const
{
    bigtime_t deadline = system_time() + patience;
    while (Text().find(text) == std::string::npos) {
        if (system_time() > deadline)
            return false;
        snooze(20000);
    }
    return true;
}

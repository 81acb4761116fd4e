#pragma once

#include <Messenger.h>
#include <SupportDefs.h>

// What went wrong with something the user just did (a dropped file refused, a save that
// failed, a port that could not be connected, a settings file that could not be read): one
// line on the standard error stream, as always, and the same line to the window that shows
// such notices, which shows it for a moment, where the user is looking.
class ZUserNotice
{
public:
    // kUserNotice, with kTextField: the line without its end.
    static constexpr uint32 kUserNotice = 'Znot';
    static constexpr const char* kTextField = "text";

    // Where notices go: the window the user works in (the most recent one set).
    static void SetTarget(const BMessenger& target);
    // Only while `target` is still the one set: a window that goes leaves no stale target.
    static void ClearTarget(const BMessenger& target);

    static void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

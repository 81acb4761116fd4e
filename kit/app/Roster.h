#pragma once

#include <AppDefs.h>
#include <EntryRef.h>
#include <OS.h>

#ifndef B_MIME_TYPE_LENGTH
#define B_MIME_TYPE_LENGTH 256
#endif

// What the kit knows about a running application.
struct app_info
{
    app_info();

    thread_id thread; // the thread that runs the application's loop
    team_id team;     // the process id
    port_id port;     // the application looper's token
    uint32 flags;     // launch flags (B_SINGLE_LAUNCH ...)
    entry_ref ref;    // the running executable
    char signature[B_MIME_TYPE_LENGTH];
};

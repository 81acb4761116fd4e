#pragma once

// Reports a programming error: prints the message and a stack trace to the standard
// error stream and stops the process. A test may install a hook that is called instead,
// to observe the report; the hook returns and so does debugger().
void debugger(const char* message);

typedef void (*debugger_hook)(const char* message);

// Installs a hook (NULL restores the default) and returns the previous one.
debugger_hook set_debugger_hook(debugger_hook hook);

#pragma once

#include <SupportDefs.h>

#include <string>
#include <sys/types.h>

namespace BPrivate {

// The folder in which the program keeps what it remembers between runs (mixes, connections,
// and whatever else is added): $XDG_CONFIG_HOME/velvane, else $HOME/.config/velvane, each
// variable only when it names an absolute path, optionally with a subfolder. When neither
// does, nothing is kept, and the first SettingsFolder of the process says so in one line: a
// shared folder such as /tmp is never taken instead, where other users could read the files
// or put theirs in place.
//
// The first SettingsFolder of a process for a folder that exists removes the temporaries
// that writers killed in earlier runs left there (see AtomicFileWriter).
class SettingsFolder
{
public:
    // Whether a file name is a temporary of a writer that came before AtomicFileWriter, and
    // which process made it (0 when that is unknown).
    typedef bool (*TemporaryMatcher)(const char* name, pid_t* writer);

    // subfolder: a relative path inside the folder ("mixes"), or NULL for the folder itself.
    // formerTemporaries: removed too, when stale, by the process' first SettingsFolder there.
    explicit SettingsFolder(const char* subfolder = NULL,
                            TemporaryMatcher formerTemporaries = NULL);

    // B_OK, or B_ENTRY_NOT_FOUND when there is nowhere to keep anything.
    status_t InitCheck() const { return fPath.empty() ? B_ENTRY_NOT_FOUND : B_OK; }
    // "" when there is no folder.
    const std::string& Path() const { return fPath; }
    // The path of a file in the folder; "" when there is no folder.
    std::string PathOf(const char* leaf) const;

    // In a session, everything the program keeps lives in the folder the session gives it
    // instead (subfolders below it alike): set before the first SettingsFolder is made, for
    // the rest of the process. An empty path goes back to the user's folder.
    static void SetRoot(const char* path);

    // Makes the folder and the missing ones above it. Ours get 0777 less the umask; a missing
    // $XDG_CONFIG_HOME or ~/.config gets 0700, as the XDG base directory rules ask.
    status_t Create() const;

    // leaf replaced whole by contents (the folder is made first); a link at leaf is followed.
    status_t WriteFile(const char* leaf, const std::string& contents) const;
    // The whole of leaf, at most maxSize bytes; see read_file_contents().
    status_t ReadFile(const char* leaf, size_t maxSize, std::string* contents,
                      std::string* reason) const;

private:
    std::string fBase;
    std::string fPath;
};

} // namespace BPrivate

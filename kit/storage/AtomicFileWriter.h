#pragma once

#include <DataIO.h>

#include <string>
#include <sys/types.h>

namespace BPrivate {

// A file replaced whole or not at all. What is written goes to a temporary beside the target;
// Commit() makes it durable and renames it over the target, so that a reader, or the next run
// after a crash or a kill, finds either the old contents or the new ones, never a part. A
// writer destroyed without Commit() removes its temporary and leaves the target as it was.
//
// Temporaries are named ".<target>.tmp-<pid>-<six letters>": hidden from listings, and
// recognisable with their writer afterwards, so that the ones a killed run left behind can be
// removed without touching those another running instance is writing.
class AtomicFileWriter : public BPositionIO
{
public:
    enum : uint32
    {
        // A link at the target's name is followed and the file it leads to is replaced, so a
        // user who keeps the file elsewhere (a dotfiles repository) keeps the link. Without
        // it, the link itself is replaced by the new file: nothing is written outside the
        // folder that was named.
        kFollowLink = 0x1,
    };

    AtomicFileWriter() = default;
    explicit AtomicFileWriter(const char* path, uint32 flags = 0);
    ~AtomicFileWriter() override;

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary; the target's folder must exist. The new file gets the
    // permissions of the one it replaces, else 0666 less the umask.
    status_t SetTo(const char* path, uint32 flags = 0);
    // B_OK while every step so far has succeeded, else the first failure.
    status_t InitCheck() const { return fStatus; }

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    // Writes everything or fails; a failed write makes Commit() fail.
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    // Syncs the data, renames the temporary over the target and syncs the folder, so the
    // new file is there after a power cut too. On failure the target is untouched and the
    // temporary is gone. Once only.
    status_t Commit();
    // Removes the temporary; the target stays as it was.
    void Cancel();

    // The file that Commit() replaces (a link's destination with kFollowLink).
    const std::string& Path() const { return fPath; }

    // path replaced by size bytes of data.
    static status_t WriteFile(const char* path, const void* data, size_t size, uint32 flags = 0);

    // Whether name is one of this class' temporaries; writer is the process that made it.
    static bool IsTemporaryName(const char* name, pid_t* writer);
    // Removes from folder every file that isTemporary recognises and that no writer can
    // still finish: its writer (0 when unknown) is gone and it has not changed for some
    // seconds, or it has not changed for an hour (the writer's number may have been given to
    // another process since, or belong to another PID namespace). The number removed.
    static int32 RemoveStaleTemporaries(const char* folder,
                                        bool (*isTemporary)(const char* name,
                                                            pid_t* writer) = IsTemporaryName);

private:
    status_t _Fail(status_t status);
    void _Close();

    int fFolder = -1;
    int fFd = -1;
    std::string fPath;
    std::string fLeaf;
    std::string fTemporary;
    off_t fPosition = 0;
    status_t fStatus = B_NO_INIT;
};

} // namespace BPrivate

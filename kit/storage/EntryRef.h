#pragma once

#include <sys/types.h>

#include <SupportDefs.h>

// A reference to a directory entry: the device and inode of its folder and its name.
// Linux offers no way back from an inode to a path, so a reference also carries the
// absolute path of its folder; BEntry and BPath resolve through that.
struct entry_ref
{
    entry_ref();
    entry_ref(dev_t device, ino_t directory, const char* name);
    entry_ref(const entry_ref& other);
    entry_ref& operator=(const entry_ref& other);
    ~entry_ref();

    status_t set_name(const char* name);
    status_t set_directory_path(const char* path);
    // The absolute path of the entry, or an empty string for an unset reference.
    status_t get_path(char* buffer, size_t size) const;

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t directory;
    char* name;
    char* directory_path;
};

// Builds a reference to the entry at an absolute or relative path (which need not exist,
// but whose folder must).
status_t get_ref_for_path(const char* path, entry_ref* ref);

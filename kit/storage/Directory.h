#pragma once

#include <Node.h>

class BEntry;
class BFile;

// An open folder. Relative paths given to its operations are taken from the folder.
class BDirectory : public BNode
{
public:
    BDirectory();
    BDirectory(const char* path);
    BDirectory(const entry_ref* ref);
    BDirectory(const BEntry* entry);
    ~BDirectory() override;

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);

    // True when the entry at path (relative or absolute) lies inside this folder, at any
    // depth, and is of one of the node kinds in nodeFlags.
    bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
    bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    status_t GetEntry(BEntry* entry) const;
    bool IsRootDirectory() const;

    // Opens path for writing, creating it (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE,
    // or with B_FAIL_IF_EXISTS when failIfExists is set).
    status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
    status_t CreateDirectory(const char* path, BDirectory* directory);

    // The absolute path of a path given relative to this folder.
    std::string _Resolve(const char* path) const;
};

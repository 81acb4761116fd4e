#pragma once

#include <string>

// A folder of its own under /tmp for as long as the object lives, removed with everything in
// it afterwards (VELVANE_E2E_KEEP keeps it, for debugging).
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, or "" when none could be made.
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr)
        fPath = name.data();
}

ScratchFolder::~ScratchFolder()
{
    if (fPath.empty() || getenv("VELVANE_E2E_KEEP") != nullptr)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
}

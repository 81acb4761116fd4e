/*
 * Cleans path names in two stages: make_absolute works on the text, asking the system for nothing
 * but the current directory, while normalize_folder and resolve_links go through realpath and so
 * fail where a folder does not exist. make_absolute keeps "..", because dropping it as text would
 * go wrong behind a symbolic link; its flag lets the caller decide to run normalize_folder next.
 */
#include "PathUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

std::string current_directory()
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
        return "/";
    return buffer;
}

std::string join_components(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "/";
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result;
}

} // namespace

status_t make_absolute(const char* path, const std::string& base, std::string* result,
                       bool* hasDotDot)
{
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    std::string whole = path;
    if (whole[0] != '/')
        whole = (base.empty() ? current_directory() : base) + "/" + whole;
    if (whole.size() >= PATH_MAX)
        return B_NAME_TOO_LONG;

    std::vector<std::string> parts;
    bool dotDot = false;
    size_t start = 0;
    // Runs once more when start equals the size, to take in the piece after the last slash.
    // "/a//./b/" splits into "", "a", "", ".", "b" and "", of which "a" and "b" stay, giving
    // "/a/b".
    while (start <= whole.size()) {
        size_t slash = whole.find('/', start);
        if (slash == std::string::npos)
            slash = whole.size();
        std::string part = whole.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        dotDot = dotDot || part == "..";
        start = slash + 1;
    }
    if (hasDotDot != nullptr)
        *hasDotDot = dotDot;
    *result = join_components(parts);
    return B_OK;
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string leaf_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

status_t normalize_folder(const std::string& path, std::string* result)
{
    if (path == "/") {
        *result = path;
        return B_OK;
    }
    // The leaf is kept out of realpath, so a link in the last place is not followed. It is copied
    // before *result is written, as BPath::SetTo passes one string for both.
    std::string leaf = leaf_of(path);
    char resolved[PATH_MAX];
    if (realpath(folder_of(path).c_str(), resolved) == nullptr)
        return status_from_errno(errno);
    std::string folder = resolved;
    // For "/a/b/.." the folder "/a/b" is resolved first and the parent of the real folder is the
    // answer.
    if (leaf == "..") {
        *result = folder_of(folder);
        return B_OK;
    }
    *result = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    return B_OK;
}

status_t resolve_links(const std::string& path, std::string* result)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return errno == ENOENT ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
    *result = resolved;
    return B_OK;
}

} // namespace BPrivate

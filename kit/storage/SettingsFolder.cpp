#include "SettingsFolder.h"

#include "AtomicFileWriter.h"
#include "FileContents.h"

#include <Errors.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace BPrivate {

namespace {

const char kFolderName[] = "velvane";

std::string absolute_variable(const char* name)
{
    const char* value = getenv(name);
    return value != NULL && value[0] == '/' ? value : "";
}

std::mutex sRootLock;
std::string sRoot;

// Where the user's configuration goes, "" when nowhere.
std::string configuration_base()
{
    std::string base = absolute_variable("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = absolute_variable("HOME");
        if (!home.empty())
            base = home + "/.config";
    }
    return base;
}

void say_nothing_is_kept()
{
    static std::once_flag said;
    std::call_once(said, [] {
        fprintf(stderr, "Velvane: neither XDG_CONFIG_HOME nor HOME names a folder; nothing is "
                        "kept between runs\n");
    });
}

// Once per folder, matcher and process: a run leaves no temporaries of its own behind unless
// killed, and the cleaning tells those of another running instance apart.
void clean_once(const std::string& folder, SettingsFolder::TemporaryMatcher matcher)
{
    static std::mutex lock;
    static std::set<std::pair<std::string, SettingsFolder::TemporaryMatcher>> cleaned;
    std::lock_guard<std::mutex> guard(lock);
    struct stat info;
    if (cleaned.count({folder, matcher}) != 0 || stat(folder.c_str(), &info) != 0)
        return;
    cleaned.insert({folder, matcher});
    AtomicFileWriter::RemoveStaleTemporaries(folder.c_str(), matcher);
}

status_t make_folder(const std::string& path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) == 0)
        return B_OK;
    struct stat info;
    if (errno == EEXIST && stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
    return status_from_errno(errno);
}

// Every missing folder from the root down to path.
status_t make_folders(const std::string& path, mode_t mode)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        struct stat info;
        if (stat(folder.c_str(), &info) != 0) {
            status_t status = make_folder(folder, mode);
            if (status != B_OK)
                return status;
        }
        if (slash == std::string::npos)
            return B_OK;
    }
}

} // namespace

SettingsFolder::SettingsFolder(const char* subfolder, TemporaryMatcher formerTemporaries)
{
    {
        std::lock_guard<std::mutex> guard(sRootLock);
        if (!sRoot.empty())
            fBase = fPath = sRoot;
    }
    if (fPath.empty()) {
        fBase = configuration_base();
        if (fBase.empty()) {
            say_nothing_is_kept();
            return;
        }
        fPath = fBase + "/" + kFolderName;
    }
    if (subfolder != NULL && subfolder[0] != '\0')
        fPath += std::string("/") + subfolder;
    clean_once(fPath, AtomicFileWriter::IsTemporaryName);
    if (formerTemporaries != NULL)
        clean_once(fPath, formerTemporaries);
}

void SettingsFolder::SetRoot(const char* path)
{
    std::lock_guard<std::mutex> guard(sRootLock);
    sRoot = path != NULL ? path : "";
}

std::string SettingsFolder::PathOf(const char* leaf) const
{
    return fPath.empty() ? "" : fPath + "/" + leaf;
}

status_t SettingsFolder::Create() const
{
    if (fPath.empty())
        return B_ENTRY_NOT_FOUND;
    status_t status = make_folders(fBase, 0700);
    return status == B_OK ? make_folders(fPath, 0777) : status;
}

status_t SettingsFolder::WriteFile(const char* leaf, const std::string& contents) const
{
    status_t status = Create();
    if (status != B_OK)
        return status;
    return AtomicFileWriter::WriteFile(PathOf(leaf).c_str(), contents.data(), contents.size(),
                                       AtomicFileWriter::kFollowLink);
}

status_t SettingsFolder::ReadFile(const char* leaf, size_t maxSize, std::string* contents,
                                  std::string* reason) const
{
    if (fPath.empty()) {
        *reason = "there is no folder for it";
        return B_ENTRY_NOT_FOUND;
    }
    return read_file_contents(PathOf(leaf).c_str(), maxSize, contents, reason);
}

} // namespace BPrivate

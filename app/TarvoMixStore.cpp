#include "TarvoMixStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TarvoMix.h"

namespace fs = std::filesystem;

namespace {

const char* const kExtension = ".mix";
// A mix is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

status_t Failed(BString* error, const std::string& what, int code)
{
    error->SetTo(what.c_str());
    *error << ": " << strerror(code);
    return code != 0 ? -code : B_ERROR;
}

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= size_t(written);
    }
    return true;
}

} // namespace

BString TarvoMixStore::Directory()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/')
        base = config;
    else if (const char* home = getenv("HOME"))
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return BString((base + "/velvane/mixes").c_str());
}

bool TarvoMixStore::IsValidName(const char* name)
{
    size_t length = name != nullptr ? strlen(name) : 0;
    if (length == 0 || length > 64 || name[0] == '.')
        return false;
    for (size_t i = 0; i < length; i++) {
        char c = name[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == ' ' || c == '-' || c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

bool TarvoMixStore::IsMixFile(const char* path)
{
    size_t length = path != nullptr ? strlen(path) : 0;
    size_t extension = strlen(kExtension);
    return length > extension && strcmp(path + length - extension, kExtension) == 0;
}

std::vector<BString> TarvoMixStore::Names()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Directory().String(), error)) {
        std::string file = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !IsMixFile(file.c_str()))
            continue;
        std::string name = file.substr(0, file.size() - strlen(kExtension));
        if (IsValidName(name.c_str()))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<BString> result;
    for (const std::string& name : names)
        result.push_back(BString(name.c_str()));
    return result;
}

BString TarvoMixStore::NextName()
{
    std::vector<BString> names = Names();
    for (int32 number = 1;; number++) {
        BString name("Mix ");
        name << number;
        if (std::find(names.begin(), names.end(), name) == names.end())
            return name;
    }
}

status_t TarvoMixStore::Save(const char* name, const TarvoMix& mix, BString* error)
{
    if (!IsValidName(name)) {
        error->SetTo("not a name for a mix");
        return B_BAD_VALUE;
    }
    std::string directory = Directory().String();
    std::error_code made;
    fs::create_directories(directory, made);
    if (made)
        return Failed(error, directory, made.value());
    std::string target = directory + "/" + name + kExtension;
    std::string temporary = directory + "/." + name + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return Failed(error, target, errno);
    BString text = mix.Flatten();
    bool written = WriteAll(fd, text.String(), size_t(text.Length())) && fsync(fd) == 0;
    int code = errno;
    if (close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        code = written ? errno : code;
        unlink(temporary.c_str());
        return Failed(error, target, code);
    }
    return B_OK;
}

status_t TarvoMixStore::Load(const char* name, TarvoMix* mix, BString* error)
{
    if (!IsValidName(name)) {
        error->SetTo("not a name for a mix");
        return B_BAD_VALUE;
    }
    std::string path = std::string(Directory().String()) + "/" + name + kExtension;
    return LoadFile(path.c_str(), mix, error);
}

status_t TarvoMixStore::LoadFile(const char* path, TarvoMix* mix, BString* error)
{
    std::error_code failed;
    std::uintmax_t size = fs::file_size(path, failed);
    if (failed)
        return Failed(error, path, failed.value());
    if (size > kMaxFileSize) {
        error->SetTo(path);
        *error << ": too large for a mix";
        return B_BAD_DATA;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file && !file.eof())
        return Failed(error, path, errno);
    BString detail;
    status_t status = mix->Unflatten(text.str().c_str(), &detail);
    if (status != B_OK) {
        error->SetTo(path);
        *error << ": " << detail;
    }
    return status;
}

#include "TarvoMixStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <AtomicFileWriter.h>
#include <Errors.h>
#include <FileContents.h>
#include <SettingsFolder.h>

#include "TarvoMix.h"

namespace fs = std::filesystem;

namespace {

const char* const kExtension = ".mix";
const char* const kFolder = "mixes";
// A mix is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxFileSize = 1 << 20;
constexpr size_t kFormerLetters = 6;

status_t Failed(BString* error, const std::string& what, status_t status)
{
    error->SetTo(what.c_str());
    *error << ": " << strerror(status);
    return status;
}

// The temporaries ".<name>.XXXXXX" that the writer before BPrivate::AtomicFileWriter left
// when killed; their writer is unknown.
bool is_former_temporary(const char* file, pid_t* writer)
{
    size_t length = strlen(file);
    if (file[0] != '.' || length < kFormerLetters + 3 || file[length - kFormerLetters - 1] != '.')
        return false;
    for (size_t i = length - kFormerLetters; i < length; i++) {
        if (!isalnum(static_cast<unsigned char>(file[i])))
            return false;
    }
    *writer = 0;
    return TarvoMixStore::IsValidName(std::string(file + 1, length - kFormerLetters - 2).c_str());
}

BPrivate::SettingsFolder mixes_folder()
{
    return BPrivate::SettingsFolder(kFolder, is_former_temporary);
}

status_t NoFolder(BString* error)
{
    error->SetTo("there is no folder to keep mixes in (neither XDG_CONFIG_HOME nor HOME is set)");
    return B_ENTRY_NOT_FOUND;
}

} // namespace

BString TarvoMixStore::Directory()
{
    return BString(mixes_folder().Path().c_str());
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
    std::string directory = Directory().String();
    std::error_code error;
    if (directory.empty())
        return {};
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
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

bool TarvoMixStore::Exists(const char* name)
{
    BPrivate::SettingsFolder folder = mixes_folder();
    if (!IsValidName(name) || folder.InitCheck() != B_OK)
        return false;
    // Anything by that name counts, a link to nowhere too: saving would go where it points.
    std::error_code error;
    std::string path = folder.PathOf((std::string(name) + kExtension).c_str());
    return fs::exists(fs::symlink_status(path, error));
}

status_t TarvoMixStore::Save(const char* name, const TarvoMix& mix, BString* error)
{
    if (!IsValidName(name)) {
        error->SetTo("not a name for a mix");
        return B_BAD_VALUE;
    }
    BPrivate::SettingsFolder folder = mixes_folder();
    if (folder.InitCheck() != B_OK)
        return NoFolder(error);
    status_t status = folder.Create();
    if (status != B_OK)
        return Failed(error, folder.Path(), status);
    std::string target = folder.PathOf((std::string(name) + kExtension).c_str());
    BString text = mix.Flatten();
    status =
        BPrivate::AtomicFileWriter::WriteFile(target.c_str(), text.String(), size_t(text.Length()),
                                              BPrivate::AtomicFileWriter::kFollowLink);
    return status == B_OK ? B_OK : Failed(error, target, status);
}

status_t TarvoMixStore::Load(const char* name, TarvoMix* mix, BString* error)
{
    if (!IsValidName(name)) {
        error->SetTo("not a name for a mix");
        return B_BAD_VALUE;
    }
    BPrivate::SettingsFolder folder = mixes_folder();
    if (folder.InitCheck() != B_OK)
        return NoFolder(error);
    return LoadFile(folder.PathOf((std::string(name) + kExtension).c_str()).c_str(), mix, error);
}

status_t TarvoMixStore::LoadFile(const char* path, TarvoMix* mix, BString* error)
{
    std::string text;
    std::string reason;
    status_t status = BPrivate::read_file_contents(path, kMaxFileSize, &text, &reason);
    if (status == B_BAD_DATA)
        reason = "too large for a mix";
    else if (status != B_OK && status != B_BAD_TYPE)
        reason = strerror(status);
    if (status != B_OK) {
        error->SetTo(path);
        *error << ": " << reason.c_str();
        return status;
    }
    BString detail;
    status = mix->Unflatten(text.c_str(), &detail);
    if (status != B_OK) {
        error->SetTo(path);
        *error << ": " << detail;
    }
    return status;
}

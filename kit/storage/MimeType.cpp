#include "Mime.h"

#include "EntryRef.h"
#include "MimeSniffer.h"

#include <cstring>
#include <strings.h>

const char* B_APP_MIME_TYPE = "application/x-vnd.Be-elfexecutable";
const char* B_FILE_MIME_TYPE = "application/octet-stream";

namespace {

// RFC 2045 token characters: printable ASCII other than space and the "tspecials".
bool is_token_char(char c)
{
    if (c <= ' ' || c >= 127)
        return false;
    return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

bool is_token(const char* begin, const char* end)
{
    if (begin == end)
        return false;
    for (const char* c = begin; c != end; c++) {
        if (!is_token_char(*c))
            return false;
    }
    return true;
}

} // namespace

BMimeType::BMimeType() = default;

BMimeType::BMimeType(const char* type)
{
    SetTo(type);
}

BMimeType::~BMimeType() = default;

bool BMimeType::IsValid(const char* type)
{
    if (type == nullptr)
        return false;
    size_t length = std::strlen(type);
    if (length == 0 || length >= B_MIME_TYPE_LENGTH)
        return false;
    const char* slash = std::strchr(type, '/');
    if (slash == nullptr)
        return is_token(type, type + length);
    return is_token(type, slash) && is_token(slash + 1, type + length);
}

status_t BMimeType::SetTo(const char* type)
{
    Unset();
    if (!IsValid(type))
        return fStatus = B_BAD_VALUE;
    fType = type;
    return fStatus = B_OK;
}

void BMimeType::Unset()
{
    fType.clear();
    fStatus = B_NO_INIT;
}

const char* BMimeType::Type() const
{
    return fStatus == B_OK ? fType.c_str() : nullptr;
}

bool BMimeType::IsSupertypeOnly() const
{
    return fStatus == B_OK && fType.find('/') == std::string::npos;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const
{
    if (supertype == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    size_t slash = fType.find('/');
    if (slash == std::string::npos)
        return B_BAD_VALUE;
    return supertype->SetTo(fType.substr(0, slash).c_str());
}

bool BMimeType::Contains(const BMimeType* type) const
{
    if (type == nullptr || fStatus != B_OK || type->fStatus != B_OK)
        return false;
    if (*this == *type)
        return true;
    if (!IsSupertypeOnly())
        return false;
    BMimeType super;
    return type->GetSupertype(&super) == B_OK && *this == super;
}

bool BMimeType::operator==(const BMimeType& type) const
{
    return fStatus == B_OK && type.fStatus == B_OK &&
           strcasecmp(fType.c_str(), type.fType.c_str()) == 0;
}

bool BMimeType::operator==(const char* type) const
{
    return fStatus == B_OK && type != nullptr && strcasecmp(fType.c_str(), type) == 0;
}

status_t BMimeType::GuessMimeType(const entry_ref* file, BMimeType* type)
{
    if (file == nullptr || type == nullptr)
        return B_BAD_VALUE;
    char path[B_PATH_NAME_LENGTH];
    status_t status = file->get_path(path, sizeof(path));
    if (status != B_OK)
        return status;
    return GuessMimeType(path, type);
}

status_t BMimeType::GuessMimeType(const char* filename, BMimeType* type)
{
    if (filename == nullptr || type == nullptr)
        return B_BAD_VALUE;
    std::string guess;
    status_t status = BPrivate::sniff_file(filename, &guess);
    if (status != B_OK)
        status = BPrivate::guess_from_name(filename, &guess);
    return status == B_OK ? type->SetTo(guess.c_str()) : status;
}

status_t BMimeType::GuessMimeType(const void* buffer, int32 length, BMimeType* type)
{
    if (buffer == nullptr || length < 0 || type == nullptr)
        return B_BAD_VALUE;
    std::string guess;
    status_t status = BPrivate::sniff_buffer(buffer, (size_t)length, &guess);
    return status == B_OK ? type->SetTo(guess.c_str()) : status;
}

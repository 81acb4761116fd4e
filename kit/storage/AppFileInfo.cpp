/*
 * Reads an application's signature, flags, version and file types from the resources of its
 * executable. SetTo() binds the file and loads the resources into fData; the getters then look
 * entries up there by type and name. fAppStatus guards them all: it is B_OK only while fData is
 * set, so a getter must test it before touching fData.
 */
#include "AppFileInfo.h"

#include "AppFileInfoData.h"
#include "File.h"

#include <TypeConstants.h>

#include <cstring>
#include <new>

namespace {

const char* kSignatureName = "BEOS:APP_SIG";
const char* kFlagsName = "BEOS:APP_FLAGS";
const char* kVersionName = "BEOS:APP_VERSION";
const char* kFileTypesName = "BEOS:FILE_TYPES";

} // namespace

BAppFileInfo::BAppFileInfo() = default;

BAppFileInfo::BAppFileInfo(BFile* file)
{
    SetTo(file);
}

BAppFileInfo::~BAppFileInfo()
{
    delete fData;
}

status_t BAppFileInfo::SetTo(BFile* file)
{
    // The old data goes first, so a failure further down leaves no resources of the previous file
    // behind.
    delete fData;
    fData = nullptr;
    status_t status = BNodeInfo::SetTo(file);
    if (status != B_OK)
        return fAppStatus = status;
    Data* data = new (std::nothrow) Data;
    if (data == nullptr)
        return fAppStatus = B_NO_MEMORY;
    status = data->resources.SetTo(file);
    if (status != B_OK) {
        delete data;
        return fAppStatus = status;
    }
    // fData is set only once the resources have loaded; until then the failure path above owns and
    // deletes the object.
    fData = data;
    return fAppStatus = B_OK;
}

status_t BAppFileInfo::GetSignature(char* signature) const
{
    if (signature == nullptr)
        return B_BAD_VALUE;
    if (fAppStatus != B_OK)
        return fAppStatus;
    size_t size = 0;
    const char* data = static_cast<const char*>(
        fData->resources.LoadResource(B_MIME_STRING_TYPE, kSignatureName, &size));
    if (data == nullptr)
        return B_ENTRY_NOT_FOUND;
    // The stored string may lack a terminator, so the search for its end stops at the resource's
    // size.
    size_t length = strnlen(data, size);
    // A length equal to the limit is refused too, since the terminator needs the last byte.
    if (length == 0 || length >= B_MIME_TYPE_LENGTH)
        return B_BAD_DATA;
    std::memcpy(signature, data, length);
    signature[length] = '\0';
    return B_OK;
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const
{
    if (flags == nullptr)
        return B_BAD_VALUE;
    if (fAppStatus != B_OK)
        return fAppStatus;
    size_t size = 0;
    const uint8* data = static_cast<const uint8*>(
        fData->resources.LoadResource(B_APP_FLAGS_TYPE, kFlagsName, &size));
    if (data == nullptr)
        return B_ENTRY_NOT_FOUND;
    // The four bytes are joined lowest first, whatever the host's byte order: 01 02 00 00 gives
    // 0x0201, or 513.
    if (size != sizeof(uint32))
        return B_BAD_DATA;
    *flags = (uint32)data[0] | (uint32)data[1] << 8 | (uint32)data[2] << 16 | (uint32)data[3] << 24;
    return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
    if (info == nullptr || (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND))
        return B_BAD_VALUE;
    if (fAppStatus != B_OK)
        return fAppStatus;
    size_t size = 0;
    const uint8* data = static_cast<const uint8*>(
        fData->resources.LoadResource(B_VERSION_INFO_TYPE, kVersionName, &size));
    if (data == nullptr)
        return B_ENTRY_NOT_FOUND;
    // The kind serves as an index. One record is 5 * 4 + 64 + 256 = 340 bytes, so the system's
    // starts at 340 and needs a resource of at least 680, while the application's needs only 340.
    size_t offset = (size_t)kind * sizeof(version_info);
    if (size < offset + sizeof(version_info))
        return B_BAD_DATA;
    std::memcpy(info, data + offset, sizeof(version_info));
    // The file may have filled either text to its last byte; ending both here keeps readers within
    // the arrays.
    info->short_info[sizeof(info->short_info) - 1] = '\0';
    info->long_info[sizeof(info->long_info) - 1] = '\0';
    return B_OK;
}

// The pointer handed out leads into the resources held by fData, which the next SetTo() or the
// destructor deletes. Callers that need the data for longer must copy it.
status_t BAppFileInfo::GetSupportedTypesData(const void** data, size_t* length) const
{
    if (data == nullptr || length == nullptr)
        return B_BAD_VALUE;
    if (fAppStatus != B_OK)
        return fAppStatus;
    *data = fData->resources.LoadResource(B_MESSAGE_TYPE, kFileTypesName, length);
    return *data != nullptr ? B_OK : B_ENTRY_NOT_FOUND;
}

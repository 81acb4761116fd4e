#pragma once

#include <LaunchFlags.h>
#include <Mime.h>
#include <NodeInfo.h>

class BFile;

enum version_kind : uint32
{
    B_APP_VERSION_KIND = 0,
    B_SYSTEM_VERSION_KIND = 1,
};

// The "BEOS:APP_VERSION" resource holds two of these, the application's then the
// system's, little-endian.
struct version_info
{
    uint32 major;
    uint32 middle;
    uint32 minor;
    uint32 variety;
    uint32 internal;
    char short_info[64];
    char long_info[256];
};

// What an application's executable says about it, read from its resources.
class BAppFileInfo : public BNodeInfo
{
public:
    BAppFileInfo();
    BAppFileInfo(BFile* file);
    ~BAppFileInfo() override;

    // The file stays the caller's. Resources are read once, here.
    status_t SetTo(BFile* file);
    status_t InitCheck() const { return fAppStatus; }

    // signature must hold B_MIME_TYPE_LENGTH bytes.
    status_t GetSignature(char* signature) const;
    status_t GetAppFlags(uint32* flags) const;
    status_t GetVersionInfo(version_info* info, version_kind kind) const;
    // The "BEOS:FILE_TYPES" resource as it is stored: a flattened message. The
    // application kit unflattens it; an empty list is a message without fields.
    status_t GetSupportedTypesData(const void** data, size_t* length) const;
    // The same unflattened into a BMessage. A template so that the storage kit itself,
    // which sits below the application kit, never needs BMessage: only the caller does.
    template <typename Message> status_t GetSupportedTypes(Message* types) const
    {
        const void* data = nullptr;
        size_t length = 0;
        status_t status = types != nullptr ? GetSupportedTypesData(&data, &length) : B_BAD_VALUE;
        if (status != B_OK)
            return status;
        // Data in a file never carries a usable pointer.
        return types->Unflatten(static_cast<const char*>(data), (ssize_t)length,
                                Message::kDropPointers);
    }
    // 'ICON' 101 or 'MICN' 101 into a bitmap of that size.
    status_t GetIcon(BBitmap* icon, icon_size which) const;

private:
    class Data;
    Data* fData = nullptr;
    status_t fAppStatus = B_NO_INIT;
};

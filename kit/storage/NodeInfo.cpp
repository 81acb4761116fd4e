#include "NodeInfo.h"

#include "Mime.h"
#include "Node.h"

#include <TypeConstants.h>

#include <cstring>

namespace {

// The attribute of the shared MIME database convention ("user.mime_type").
const char* kTypeAttribute = "mime_type";

} // namespace

BNodeInfo::BNodeInfo() = default;

BNodeInfo::BNodeInfo(BNode* node)
{
    SetTo(node);
}

BNodeInfo::~BNodeInfo() = default;

status_t BNodeInfo::SetTo(BNode* node)
{
    fNode = nullptr;
    if (node == nullptr)
        return fStatus = B_BAD_VALUE;
    if (node->InitCheck() != B_OK)
        return fStatus = node->InitCheck();
    fNode = node;
    return fStatus = B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
    if (type == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    char buffer[B_MIME_TYPE_LENGTH];
    ssize_t length =
        fNode->ReadAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, buffer, sizeof(buffer) - 1);
    if (length < 0)
        return (status_t)length;
    // Other programs store the type with or without a final NUL.
    buffer[length] = '\0';
    if (!BMimeType::IsValid(buffer))
        return B_BAD_DATA;
    std::strcpy(type, buffer);
    return B_OK;
}

status_t BNodeInfo::SetType(const char* type)
{
    if (fStatus != B_OK)
        return fStatus;
    if (type == nullptr) {
        status_t status = fNode->RemoveAttr(kTypeAttribute);
        return status == B_ENTRY_NOT_FOUND ? B_OK : status;
    }
    if (!BMimeType::IsValid(type))
        return B_BAD_VALUE;
    ssize_t written =
        fNode->WriteAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, std::strlen(type));
    return written < 0 ? (status_t)written : B_OK;
}

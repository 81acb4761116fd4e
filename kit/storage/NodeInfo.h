#pragma once

#include <StorageDefs.h>

class BNode;

// The file type of a node, kept in its "user.mime_type" extended attribute, where the
// Linux desktop's shared MIME database looks for it.
class BNodeInfo
{
public:
    BNodeInfo();
    BNodeInfo(BNode* node);
    virtual ~BNodeInfo();

    BNodeInfo(const BNodeInfo&) = delete;
    BNodeInfo& operator=(const BNodeInfo&) = delete;

    status_t SetTo(BNode* node);
    status_t InitCheck() const { return fStatus; }

    // type must hold B_MIME_TYPE_LENGTH bytes. B_ENTRY_NOT_FOUND when no type is set,
    // B_UNSUPPORTED when the file system keeps no extended attributes.
    status_t GetType(char* type) const;
    // NULL removes the type. The type must be a valid MIME type.
    status_t SetType(const char* type);

private:
    BNode* fNode = nullptr;
    status_t fStatus = B_NO_INIT;
};

#pragma once

#include <StorageDefs.h>

#include <string>
#include <sys/stat.h>

class BEntry;
struct entry_ref;

// An open file system node (file, folder, link target) with its attributes. Attributes are
// Linux extended attributes in the "user." name space: attribute "x" is "user.x". Linux
// does not store a type with them, so the type arguments are accepted and not kept.
class BNode
{
public:
    BNode();
    BNode(const char* path);
    BNode(const entry_ref* ref);
    BNode(const BEntry* entry);
    virtual ~BNode();

    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;

    status_t InitCheck() const { return fStatus; }

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    virtual void Unset();

    status_t GetStat(struct stat* info) const;

    // Bytes read or written, or a negative status: B_ENTRY_NOT_FOUND for a missing
    // attribute, B_UNSUPPORTED on a file system without extended attributes.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                     size_t length) const;
    // Replaces the whole value: offset must be 0.
    ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                      size_t length);
    status_t RemoveAttr(const char* name);

    // For the rest of the kit.
    int _Fd() const { return fFd; }
    const std::string& _Path() const { return fNodePath; }

protected:
    // Adopts an open descriptor (closing any previous one).
    status_t _SetFd(int fd, const std::string& path);
    status_t _SetStatus(status_t status);

private:
    int fFd = -1;
    std::string fNodePath;
    status_t fStatus = B_NO_INIT;
};

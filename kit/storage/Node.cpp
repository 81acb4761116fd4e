#include "Node.h"

#include "Entry.h"
#include "PathUtils.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace BPrivate;

namespace {

std::string attribute_name(const char* name)
{
    return std::string("user.") + name;
}

status_t attribute_error(int error)
{
    if (error == ENODATA)
        return B_ENTRY_NOT_FOUND;
    if (error == ENOTSUP)
        return B_UNSUPPORTED;
    return status_from_errno(error);
}

bool valid_attribute_name(const char* name)
{
    return name != nullptr && *name != '\0' &&
           std::char_traits<char>::length(name) < B_ATTR_NAME_LENGTH;
}

} // namespace

BNode::BNode() = default;

BNode::BNode(const char* path)
{
    SetTo(path);
}

BNode::BNode(const entry_ref* ref)
{
    SetTo(ref);
}

BNode::BNode(const BEntry* entry)
{
    SetTo(entry);
}

BNode::~BNode()
{
    Unset();
}

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fNodePath.clear();
    fStatus = B_NO_INIT;
}

status_t BNode::_SetFd(int fd, const std::string& path)
{
    Unset();
    fFd = fd;
    fNodePath = path;
    return fStatus = B_OK;
}

status_t BNode::_SetStatus(status_t status)
{
    return fStatus = status;
}

status_t BNode::SetTo(const char* path)
{
    Unset();
    std::string absolute;
    status_t status = make_absolute(path, std::string(), &absolute);
    if (status != B_OK)
        return fStatus = status;
    // Non-blocking, so that a named pipe does not hang the caller.
    int fd = open(absolute.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fStatus = status_from_errno(errno);
    return _SetFd(fd, absolute);
}

status_t BNode::SetTo(const entry_ref* ref)
{
    Unset();
    char buffer[PATH_MAX];
    status_t status = ref != nullptr ? ref->get_path(buffer, sizeof(buffer)) : B_BAD_VALUE;
    if (status != B_OK)
        return fStatus = status;
    return SetTo(buffer);
}

status_t BNode::SetTo(const BEntry* entry)
{
    Unset();
    if (entry == nullptr)
        return fStatus = B_BAD_VALUE;
    if (entry->InitCheck() != B_OK)
        return fStatus = entry->InitCheck();
    return SetTo(entry->_Path().c_str());
}

status_t BNode::GetStat(struct stat* info) const
{
    if (info == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return fstat(fFd, info) == 0 ? B_OK : status_from_errno(errno);
}

ssize_t BNode::ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                        size_t length) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!valid_attribute_name(name) || buffer == nullptr || offset < 0)
        return B_BAD_VALUE;
    std::string key = attribute_name(name);
    ssize_t size = fgetxattr(fFd, key.c_str(), nullptr, 0);
    if (size < 0)
        return attribute_error(errno);
    if (offset >= size)
        return 0;
    std::string value((size_t)size, '\0');
    size = fgetxattr(fFd, key.c_str(), value.data(), value.size());
    if (size < 0)
        return attribute_error(errno);
    size_t count = min_c(length, (size_t)size - (size_t)offset);
    value.copy(static_cast<char*>(buffer), count, (size_t)offset);
    return (ssize_t)count;
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!valid_attribute_name(name) || (buffer == nullptr && length > 0) || offset != 0)
        return B_BAD_VALUE;
    std::string key = attribute_name(name);
    if (fsetxattr(fFd, key.c_str(), buffer, length, 0) != 0)
        return attribute_error(errno);
    return (ssize_t)length;
}

status_t BNode::RemoveAttr(const char* name)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!valid_attribute_name(name))
        return B_BAD_VALUE;
    std::string key = attribute_name(name);
    return fremovexattr(fFd, key.c_str()) == 0 ? B_OK : attribute_error(errno);
}

/*
 * Connects three sets of error values: errno, the kit's status codes and their texts.
 * status_from_errno turns the result of a failed system call into a kit code, and strerror turns a
 * code into words, looking in the kit's table first and in the C library's second. The two agree
 * on values that have no kit code: these pass through the conversion unchanged and still find
 * their text in the C library.
 */
#include "Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct ErrorText
{
    int32_t code;
    const char* text;
};

// Searched from the top, so the order matters only if two names share one value, where the first
// text is used. A code without a row here falls through to the C library's table.
constexpr ErrorText kErrorTexts[] = {
    {B_OK, "No error"},
    {B_ERROR, "General system error"},
    {B_NO_MEMORY, "Out of memory"},
    {B_IO_ERROR, "I/O error"},
    {B_PERMISSION_DENIED, "Permission denied"},
    {B_BAD_INDEX, "Index not in range for the data set"},
    {B_BAD_TYPE, "Bad argument type passed to function"},
    {B_BAD_VALUE, "Bad argument value passed to function"},
    {B_MISMATCHED_VALUES, "Mismatched values passed to function"},
    {B_NAME_NOT_FOUND, "Name not found"},
    {B_NAME_IN_USE, "Name in use"},
    {B_TIMED_OUT, "Operation timed out"},
    {B_INTERRUPTED, "Interrupted system call"},
    {B_WOULD_BLOCK, "Operation would block"},
    {B_CANCELED, "Operation canceled"},
    {B_NO_INIT, "Initialization failed"},
    {B_BUSY, "Device/File/Resource busy"},
    {B_NOT_ALLOWED, "Operation not allowed"},
    {B_BAD_DATA, "Bad data"},
    {B_DONT_DO_THAT, "No, don't do that"},
    {B_BAD_SEM_ID, "Bad semaphore ID"},
    {B_NO_MORE_SEMS, "No more semaphores"},
    {B_BAD_THREAD_ID, "Bad thread ID"},
    {B_NO_MORE_THREADS, "No more threads"},
    {B_BAD_THREAD_STATE, "Thread is inappropriate state"},
    {B_BAD_TEAM_ID, "Operation on invalid team"},
    {B_NO_MORE_TEAMS, "No more teams"},
    {B_BAD_PORT_ID, "Bad port ID"},
    {B_NO_MORE_PORTS, "No more ports available"},
    {B_BAD_REPLY, "Bad reply"},
    {B_DUPLICATE_REPLY, "Duplicate reply"},
    {B_MESSAGE_TO_SELF, "Can't send message to self"},
    {B_BAD_HANDLER, "Bad handler"},
    {B_ALREADY_RUNNING, "Already running"},
    {B_LAUNCH_FAILED, "Launch failed"},
    {B_AMBIGUOUS_APP_LAUNCH, "Ambiguous app launch"},
    {B_UNKNOWN_MIME_TYPE, "Unknown MIME type"},
    {B_BAD_SCRIPT_SYNTAX, "Bad script syntax"},
    {B_NOT_A_MESSAGE, "Data is not a message"},
    {B_SHUTTING_DOWN, "Shutting down"},
    {B_NO_TRANSLATOR, "No translator found"},
    {B_ILLEGAL_DATA, "Illegal data"},
    {B_FILE_ERROR, "Bad file descriptor"},
    {B_FILE_NOT_FOUND, "File not found"},
    {B_FILE_EXISTS, "File or Directory already exists"},
    {B_ENTRY_NOT_FOUND, "No such file or directory"},
    {B_NAME_TOO_LONG, "File or Directory name too long"},
    {B_NOT_A_DIRECTORY, "Not a directory"},
    {B_DIRECTORY_NOT_EMPTY, "Directory not empty"},
    {B_DEVICE_FULL, "No space left on device"},
    {B_READ_ONLY_DEVICE, "Read-only file system"},
    {B_IS_A_DIRECTORY, "Is a directory"},
    {B_NO_MORE_FDS, "Too many open files"},
    {B_CROSS_DEVICE_LINK, "Cross-device link"},
    {B_LINK_LIMIT, "Too many symbolic links"},
    {B_BUSTED_PIPE, "Broken pipe"},
    {B_UNSUPPORTED, "Operation not supported"},
    {B_UNSUPPORTED_XATTR, "Extended attributes not supported"},
};

const char* kit_error_text(int32_t code)
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    // Null tells strerror that the value is not a kit code; it is not an error in itself.
    return nullptr;
}

} // namespace

int32_t status_from_errno(int error)
{
    switch (error) {
    case 0:
        return B_OK;
    case ENOMEM:
        return B_NO_MEMORY;
    case EIO:
        return B_IO_ERROR;
    // EACCES and EPERM stay apart: a refusal by file permissions becomes B_PERMISSION_DENIED, an
    // operation that is not permitted becomes B_NOT_ALLOWED.
    case EACCES:
        return B_PERMISSION_DENIED;
    case EPERM:
        return B_NOT_ALLOWED;
    case EINVAL:
        return B_BAD_VALUE;
    case ETIMEDOUT:
        return B_TIMED_OUT;
    case EINTR:
        return B_INTERRUPTED;
    // On Linux EWOULDBLOCK has the same value, so this case covers it too, and a second label for
    // it would not compile.
    case EAGAIN:
        return B_WOULD_BLOCK;
    case EBUSY:
        return B_BUSY;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case EEXIST:
        return B_FILE_EXISTS;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case ENOTEMPTY:
        return B_DIRECTORY_NOT_EMPTY;
    case ENOSPC:
        return B_DEVICE_FULL;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case EMFILE:
        return B_NO_MORE_FDS;
    case EXDEV:
        return B_CROSS_DEVICE_LINK;
    case ELOOP:
        return B_LINK_LIMIT;
    case EPIPE:
        return B_BUSTED_PIPE;
    // EOPNOTSUPP shares this value on Linux and is covered as well.
    case ENOTSUP:
        return B_UNSUPPORTED;
    case EBADF:
        return B_FILE_ERROR;
    default:
        // Passed on as the plain errno value, so callers must be ready for a status that is not
        // one of the kit's codes.
        return error;
    }
}

// The program names status codes with the C library's strerror(), as the platform it is
// written for does. This definition takes the place of the C library's: it knows the kit's
// codes and hands every other value (errno values) to the C library's own table.
extern "C" char* strerror(int error) noexcept
{
    // The cast is there because the standard signature returns char*. The text is a literal, so
    // callers must not write to it.
    if (const char* text = kit_error_text(error))
        return const_cast<char*>(text);

    // One buffer per thread keeps concurrent calls from overwriting each other's text. A text
    // placed here lasts until the same thread calls again.
    thread_local char buffer[128];
    // This is the GNU form, which returns the text and may point to a fixed string instead of
    // filling the buffer. The returned pointer has to be used, not the buffer.
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    // 13 is the length of "Unknown error". A negative value that the C library does not know is
    // worded anew, so that -5 reads "Unknown error (-5)"; an unknown positive value keeps the
    // library's wording.
    if (text == nullptr || (error < 0 && std::strncmp(text, "Unknown error", 13) == 0)) {
        std::snprintf(buffer, sizeof(buffer), "Unknown error (%d)", error);
        return buffer;
    }
    return const_cast<char*>(text);
}

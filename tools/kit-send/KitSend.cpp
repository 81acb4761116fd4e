// kit-send SIGNATURE CODE [NAME=VALUE ...]
//
// Sends a message to a running application: its code is the four characters of CODE,
// and every NAME=VALUE becomes a field, an int32 when VALUE is a decimal integer that
// fits, a string otherwise.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Application.h>
#include <Message.h>
#include <Messenger.h>

namespace {

constexpr bigtime_t kSendTimeout = 5000000;

int usage()
{
    std::fprintf(stderr, "usage: kit-send SIGNATURE CODE [NAME=VALUE ...]\n"
                         "  CODE is exactly four characters, for example \"New \"\n");
    return 2;
}

bool parse_int32(const char* text, int32* value)
{
    if (*text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    // strtoll also accepts leading blanks and '+', which are not integers as written.
    if (!(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    *value = static_cast<int32>(parsed);
    return true;
}

bool add_field(BMessage* message, const char* argument)
{
    const char* equals = std::strchr(argument, '=');
    if (equals == nullptr || equals == argument) {
        std::fprintf(stderr, "kit-send: \"%s\" is not NAME=VALUE\n", argument);
        return false;
    }
    BString name(argument, static_cast<int32>(equals - argument));
    const char* value = equals + 1;
    int32 number;
    status_t status = parse_int32(value, &number) ? message->AddInt32(name.String(), number)
                                                  : message->AddString(name.String(), value);
    if (status != B_OK) {
        std::fprintf(stderr, "kit-send: cannot add field \"%s\": %s\n", name.String(),
                     strerror(status));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const char* signature = argv[1];
    const char* code = argv[2];
    if (std::strlen(code) != 4) {
        std::fprintf(stderr, "kit-send: the code \"%s\" is not exactly four characters\n", code);
        return 2;
    }
    BMessage message((uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) |
                     (uint32(uint8(code[2])) << 8) | uint32(uint8(code[3])));
    for (int i = 3; i < argc; i++) {
        if (!add_field(&message, argv[i]))
            return 2;
    }

    status_t status = B_OK;
    BMessenger target(signature, -1, &status);
    if (status == B_BAD_VALUE) {
        std::fprintf(stderr, "kit-send: \"%s\" is not an application signature\n", signature);
        return 1;
    }
    if (status != B_OK) {
        std::fprintf(stderr, "kit-send: no application \"%s\" is running\n", signature);
        return 1;
    }
    status = target.SendMessage(&message, static_cast<BHandler*>(nullptr), kSendTimeout);
    if (status != B_OK) {
        std::fprintf(stderr, "kit-send: cannot send to \"%s\": %s\n", signature, strerror(status));
        return 1;
    }
    return 0;
}

// libFuzzer entry point for flattened messages, the format that arrives from other
// processes. Whatever Unflatten() accepts must be readable and flatten back to bytes that
// read the same.

#include <cstdlib>
#include <vector>

#include <Message.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BMessage message;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (message.Unflatten(bytes, static_cast<ssize_t>(size), BMessage::kDropPointers) != B_OK)
        return 0;
    char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 item = 0; item < count; item++) {
            const void* itemData;
            ssize_t itemSize;
            if (message.FindData(name, type, item, &itemData, &itemSize) != B_OK)
                abort();
            entry_ref ref;
            BMessage inner;
            BMessenger messenger;
            message.FindRef(name, item, &ref);
            message.FindMessage(name, item, &inner);
            message.FindMessenger(name, item, &messenger);
        }
    }
    std::vector<char> again(message.FlattenedSize());
    if (message.Flatten(again.data(), again.size()) != B_OK)
        abort();
    BMessage reread;
    if (reread.Unflatten(again.data(), again.size()) != B_OK ||
        reread.FlattenedSize() != message.FlattenedSize())
        abort();
    return 0;
}

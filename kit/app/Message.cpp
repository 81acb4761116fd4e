/*
 * Implements the message's field storage and its delivery bookkeeping. Typed adds and replaces
 * turn their value into bytes and pass through AddData or ReplaceData, which hold the rules on
 * names, types and sizes; typed finds go through FindData and then check or decode what they get.
 * Refs, messengers and nested messages are stored as flattened bytes and rebuilt on each find.
 * Status codes report failures, and the Get functions turn a failure into the caller's default.
 * Delivery state sits beside the fields and is copied with the message, but clearing the fields
 * leaves it alone.
 */
#include "Message.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Handler.h"
#include "MessageBody.h"
#include "ReplyToken.h"

using BPrivate::MessageBody;
using BPrivate::MessageField;

namespace {

// Counted without the terminating NUL, so a name of 255 characters is accepted and one of 256
// gives B_NAME_TOO_LONG.
constexpr size_t kMaxNameLength = 255;

// entry_ref bytes: device, directory, then the name and the folder's path, each as a
// length (0xffffffff for none) and its bytes.
constexpr uint32 kNoString = 0xffffffff;

void append_bytes(std::vector<uint8>& out, const void* data, size_t size)
{
    const uint8* bytes = static_cast<const uint8*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// A null string and an empty one stay distinct: null writes only the four-byte marker, while ""
// writes a length of 0 and no bytes after it.
void append_string(std::vector<uint8>& out, const char* string)
{
    uint32 length = string != nullptr ? static_cast<uint32>(std::strlen(string)) : kNoString;
    append_bytes(out, &length, sizeof(length));
    if (string != nullptr)
        append_bytes(out, string, length);
}

// Widens both ids to 64 bits so the layout does not depend on the width of dev_t or ino_t. A ref
// named "a" in folder "/b" takes 8 + 8 + (4 + 1) + (4 + 2) = 27 bytes, and one with neither string
// takes 24. unflatten_ref must read the parts in this same order.
std::vector<uint8> flatten_ref(const entry_ref& ref)
{
    std::vector<uint8> out;
    int64 device = ref.device;
    int64 directory = static_cast<int64>(ref.directory);
    append_bytes(out, &device, sizeof(device));
    append_bytes(out, &directory, sizeof(directory));
    append_string(out, ref.name);
    append_string(out, ref.directory_path);
    return out;
}

// Reads one string written by append_string and moves `at` past it, so that calls can follow one
// another. An absent string is a success with *present false and *out left as it was; false means
// the bytes are malformed.
bool read_string(const uint8*& at, const uint8* end, std::string* out, bool* present)
{
    uint32 length;
    if (end - at < static_cast<ptrdiff_t>(sizeof(length)))
        return false;
    std::memcpy(&length, at, sizeof(length));
    at += sizeof(length);
    *present = length != kNoString;
    if (!*present)
        return true;
    // Compares the length with the bytes that remain instead of computing at + length, which a
    // huge length could push far outside the buffer.
    if (static_cast<size_t>(end - at) < length)
        return false;
    out->assign(reinterpret_cast<const char*>(at), length);
    // The caller passes the result on as a C string, so an embedded NUL would silently cut the
    // name or path short; such data is refused instead.
    if (out->find('\0') != std::string::npos)
        return false;
    at += length;
    return true;
}

// The whole buffer has to be used up: too few bytes, a bad string or bytes left over after the
// path all fail. *ref is not touched until parsing has succeeded, but a failing setter can leave
// it partly filled, which is why FindRef passes a local.
bool unflatten_ref(const uint8* data, size_t size, entry_ref* ref)
{
    const uint8* at = data;
    const uint8* end = data + size;
    int64 device, directory;
    if (size < sizeof(device) + sizeof(directory))
        return false;
    // memcpy because the item's bytes may not be aligned for a 64-bit read.
    std::memcpy(&device, at, sizeof(device));
    std::memcpy(&directory, at + sizeof(device), sizeof(directory));
    at += sizeof(device) + sizeof(directory);
    std::string name, path;
    bool hasName, hasPath;
    if (!read_string(at, end, &name, &hasName) || !read_string(at, end, &path, &hasPath) ||
        at != end)
        return false;
    ref->device = static_cast<dev_t>(device);
    ref->directory = static_cast<ino_t>(directory);
    return ref->set_name(hasName ? name.c_str() : nullptr) == B_OK &&
           ref->set_directory_path(hasPath ? path.c_str() : nullptr) == B_OK;
}

// Writes the code's four bytes from the highest down, so 0x41424344 gives "ABCD". Bytes outside
// printable ASCII become dots, and `out` needs room for five characters.
void print_type(type_code type, char* out)
{
    for (int i = 0; i < 4; i++) {
        char c = static_cast<char>((type >> (24 - 8 * i)) & 0xff);
        out[i] = (c >= 32 && c < 127) ? c : '.';
    }
    out[4] = '\0';
}

} // namespace

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 what) : what(what) {}

// Fields are copied by value, while a waiting sender's token is shared with the original; see
// _CopyDelivery.
BMessage::BMessage(const BMessage& other) : what(other.what), fBody(other.fBody)
{
    _CopyDelivery(other);
}

BMessage& BMessage::operator=(const BMessage& other)
{
    // Self-assignment would only rebuild the fields and the previous message from themselves.
    if (this == &other)
        return *this;
    what = other.what;
    fBody = other.fBody;
    _CopyDelivery(other);
    return *this;
}

BMessage::~BMessage() = default;

// Copies everything except the code and the fields. A new delivery member must be added here too,
// or copies and assignments will silently lose it.
void BMessage::_CopyDelivery(const BMessage& other)
{
    fReplyTo = other.fReplyTo;
    // Both messages now hold the same token, so a reply recorded through one also ends
    // IsSourceWaiting() for the other.
    fReplyToken = other.fReplyToken;
    // fPrevious has a single owner, so the copy gets its own clone. This goes through the copy
    // constructor and therefore follows the whole chain of previous messages, which SetPrevious
    // keeps to one level.
    fPrevious = other.fPrevious ? std::make_unique<BMessage>(*other.fPrevious) : nullptr;
    fTargetToken = other.fTargetToken;
    fDropX = other.fDropX;
    fDropY = other.fDropY;
    fWasDropped = other.fWasDropped;
    fWasDelivered = other.fWasDelivered;
    fIsSourceRemote = other.fIsSourceRemote;
    fIsReply = other.fIsReply;
}

void BMessage::SetPrevious(const BMessage& previous)
{
    // Takes a copy, so the caller's message may change or go away afterwards.
    fPrevious = std::make_unique<BMessage>(previous);
    // The copy must not keep the original sender waiting, nor chain every earlier reply.
    fPrevious->fPrevious.reset();
    fPrevious->fReplyToken.reset();
}

// #pragma mark - field information

status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
    // A negative index must be refused here, because the countdown below would treat it like 0 and
    // report the first match.
    if (index < 0)
        return B_BAD_INDEX;
    for (const MessageField& field : fBody.fields) {
        if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
            continue;
        // Counts down over matching fields only. With index 1 the first match lowers it to 0 and
        // is skipped, and the second match is reported.
        if (index-- > 0)
            continue;
        // The name belongs to the field and is not a copy: callers must not write to or free it,
        // and should not keep it once the message's fields change.
        if (nameFound != nullptr)
            *nameFound = const_cast<char*>(field.name.c_str());
        if (typeFound != nullptr)
            *typeFound = field.type;
        if (countFound != nullptr)
            *countFound = field.Count();
        return B_OK;
    }
    // Tells an index past the end from a type that no field has. With two int32 fields, index 2
    // gives B_BAD_INDEX, while asking for floats gives B_BAD_TYPE. With B_ANY_TYPE the answer is
    // B_BAD_INDEX even when the message is empty.
    return typeRequested == B_ANY_TYPE || CountNames(typeRequested) > 0 ? B_BAD_INDEX : B_BAD_TYPE;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
    return GetInfo(name, typeFound, countFound, nullptr);
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
    return GetInfo(name, typeFound, nullptr, fixedSize);
}

// The other two lookups by name forward here with null for what they don't want, so each output
// pointer is optional and is written only when the field exists.
status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound,
                           bool* fixedSize) const
{
    if (name == nullptr)
        return B_BAD_VALUE;
    const MessageField* field = fBody.Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (typeFound != nullptr)
        *typeFound = field->type;
    if (countFound != nullptr)
        *countFound = field->Count();
    if (fixedSize != nullptr)
        *fixedSize = field->fixedSize;
    return B_OK;
}

// Counts fields, not items: a name holding three int32 values adds one.
int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    for (const MessageField& field : fBody.fields) {
        if (type == B_ANY_TYPE || field.type == type)
            count++;
    }
    return count;
}

// Looks at the fields alone; a message with just a code and delivery information counts as empty.
bool BMessage::IsEmpty() const
{
    return fBody.fields.empty();
}

// `what`, the reply address and the other delivery state survive, so a cleared message can still
// be replied to.
status_t BMessage::MakeEmpty()
{
    fBody.fields.clear();
    return B_OK;
}

// Needs an exact type unless B_ANY_TYPE is given. A null name, a missing field and an index out of
// range all give false.
bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const void* data;
    ssize_t size;
    return FindData(name, type, index, &data, &size) == B_OK;
}

void BMessage::PrintToStream() const
{
    // Room for the four characters of a type code and the NUL from print_type; the buffer is
    // reused for the message code and then for each field's type.
    char code[5];
    print_type(what, code);
    std::printf("BMessage('%s') {\n", code);
    for (const MessageField& field : fBody.fields) {
        print_type(field.type, code);
        for (int32 i = 0; i < field.Count(); i++) {
            std::printf("    %s[%d], type '%s', %zu bytes", field.name.c_str(), i, code,
                        field.ItemSize(i));
            // Only strings and four-byte int32 items have their value printed; the others show
            // just name, type and size. Printing a string with %s relies on the terminating NUL
            // that AddData and ReplaceData insist on.
            const uint8* item = field.Item(i);
            if (field.type == B_STRING_TYPE)
                std::printf(": \"%s\"", reinterpret_cast<const char*>(item));
            else if (field.type == B_INT32_TYPE && field.ItemSize(i) == 4)
                std::printf(": %d", *reinterpret_cast<const int32*>(item));
            std::printf("\n");
        }
    }
    std::printf("}\n");
}

// Takes over the new name even if another field has it: with fields "a" and "b", renaming "a" to
// "b" drops the old "b" and its items. The existence check comes before the length check, so a
// missing field reports B_NAME_NOT_FOUND even when the new name is too long.
status_t BMessage::Rename(const char* oldName, const char* newName)
{
    if (oldName == nullptr || newName == nullptr || *newName == '\0')
        return B_BAD_VALUE;
    MessageField* field = fBody.Find(oldName);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (std::strlen(newName) > kMaxNameLength)
        return B_NAME_TOO_LONG;
    // The comparison of names keeps a field that is renamed to its own name from being erased as
    // its own rival.
    if (fBody.Find(newName) != nullptr && std::strcmp(oldName, newName) != 0)
        fBody.Erase(newName);
    // Looked up again because erasing the other field may have moved the entries, leaving `field`
    // pointing at the wrong one or at nothing.
    fBody.Find(oldName)->name = newName;
    return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    if (fBody.Find(name) == nullptr)
        return B_NAME_NOT_FOUND;
    fBody.Erase(name);
    return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    MessageField* field = fBody.Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (index < 0 || index >= field->Count())
        return B_BAD_INDEX;
    field->Remove(index);
    // A field that loses its last item goes away altogether. Otherwise GetInfo would list a field
    // with no items, and AddData, which measures item 0 of a fixed-size field, would have nothing
    // to measure.
    if (field->Count() == 0)
        fBody.Erase(name);
    return B_OK;
}

// #pragma mark - generic data

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
    // Null data is fine for an item of zero bytes. B_ANY_TYPE is a wildcard for lookups, so no
    // field may be stored under it.
    if (name == nullptr || *name == '\0' || numBytes < 0 || (data == nullptr && numBytes > 0) ||
        type == B_ANY_TYPE)
        return B_BAD_VALUE;
    if (std::strlen(name) > kMaxNameLength)
        return B_NAME_TOO_LONG;
    // Readers use string items as C strings, so the last byte must be the NUL. The test for zero
    // bytes comes first because data[numBytes - 1] would otherwise read before the buffer.
    if (type == B_STRING_TYPE &&
        (numBytes == 0 || static_cast<const char*>(data)[numBytes - 1] != '\0'))
        return B_BAD_VALUE;
    // Names are unique in a message: adding under an existing name appends an item to that field.
    // `isFixedSize` and `count` matter only when the field is created; later the field's own flag
    // decides.
    MessageField* field = fBody.Find(name);
    if (field == nullptr) {
        // Together with the size check below, this keeps zero-byte items out of the fixed-size
        // fields made here.
        if (isFixedSize && numBytes == 0)
            return B_BAD_VALUE;
        MessageField added;
        added.name = name;
        added.type = type;
        added.fixedSize = isFixedSize;
        // `count` is only a hint of how many items will follow; it never reserves much.
        if (count > 1 && count <= 4096 && numBytes <= 65536 / count) {
            // The division in the condition keeps the reservation within 64 KiB and the product
            // free of overflow: for a count of 100, items of up to 655 bytes are reserved for.
            // Beyond the limits the field simply grows as items arrive.
            added.data.reserve(numBytes * count);
            if (!isFixedSize)
                added.offsets.reserve(count + 1);
        }
        fBody.fields.push_back(std::move(added));
        // `added` has been moved from, so the item must be appended to the element now in the
        // list.
        field = &fBody.fields.back();
    } else if (field->type != type) {
        // The first item settles the type for the whole field; to store another type under the
        // name, remove the field first.
        return B_BAD_TYPE;
    } else if (field->fixedSize && field->ItemSize(0) != static_cast<size_t>(numBytes)) {
        // Items of a fixed-size field share one length, so a second item of 8 bytes is refused
        // where the first had 4.
        return B_BAD_VALUE;
    }
    field->Append(data, numBytes);
    return B_OK;
}

// Lends a pointer to the item and copies nothing here. The caller must not free it and should
// treat it as stale once the message changes or is destroyed. On failure neither output is
// written.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
    if (name == nullptr || data == nullptr)
        return B_BAD_VALUE;
    const MessageField* field = fBody.Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= field->Count())
        return B_BAD_INDEX;
    *data = field->Item(index);
    if (numBytes != nullptr)
        *numBytes = static_cast<ssize_t>(field->ItemSize(index));
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
    return FindData(name, type, 0, data, numBytes);
}

// Overwrites an existing item and creates nothing: a missing name or index is an error. B_ANY_TYPE
// skips the type check, and the item keeps the field's type.
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
    if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0))
        return B_BAD_VALUE;
    MessageField* field = fBody.Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= field->Count())
        return B_BAD_INDEX;
    if (field->fixedSize && field->ItemSize(index) != static_cast<size_t>(numBytes))
        return B_BAD_VALUE;
    // Tests the field's type, not the argument, so that a replacement made with B_ANY_TYPE cannot
    // leave a string without its NUL.
    if (field->type == B_STRING_TYPE &&
        (numBytes == 0 || static_cast<const char*>(data)[numBytes - 1] != '\0'))
        return B_BAD_VALUE;
    field->Replace(index, data, numBytes);
    return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    return ReplaceData(name, type, 0, data, numBytes);
}

// Shared by the finds for numbers, bools and pointers. It copies the item out, so the result does
// not depend on the message afterwards, and leaves *value alone on failure.
status_t BMessage::_FindTyped(const char* name, type_code type, int32 index, void* value,
                              size_t size) const
{
    if (value == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t numBytes;
    status_t status = FindData(name, type, index, &data, &numBytes);
    if (status != B_OK)
        return status;
    // AddData accepts any length under a type code. An eight-byte item stored as B_INT32_TYPE
    // would overrun a four-byte result, so it is reported as B_BAD_DATA.
    if (static_cast<size_t>(numBytes) != size)
        return B_BAD_DATA;
    std::memcpy(value, data, size);
    return B_OK;
}

status_t BMessage::_ReplaceTyped(const char* name, type_code type, int32 index, const void* value,
                                 size_t size)
{
    return ReplaceData(name, type, index, value, static_cast<ssize_t>(size));
}

// #pragma mark - typed fields

#define KIT_TYPED_FIELD(Name, Type, Code)                                                          \
    status_t BMessage::Add##Name(const char* name, Type value)                                     \
    {                                                                                              \
        return AddData(name, Code, &value, sizeof(value), true);                                   \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const                \
    {                                                                                              \
        return _FindTyped(name, Code, index, value, sizeof(*value));                               \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, Type* value) const                             \
    {                                                                                              \
        return _FindTyped(name, Code, 0, value, sizeof(*value));                                   \
    }

// Each line defines an Add, a Find by index and a Find for item 0. Calling AddInt32("n", 5) and
// then AddInt32("n", 7) leaves one field with two items, and FindInt32("n", 1, &v) reads 7. Types
// match exactly, so FindInt64 on that field gives B_BAD_TYPE.
KIT_TYPED_FIELD(Int8, int8, B_INT8_TYPE)
KIT_TYPED_FIELD(UInt8, uint8, B_UINT8_TYPE)
KIT_TYPED_FIELD(Int16, int16, B_INT16_TYPE)
KIT_TYPED_FIELD(UInt16, uint16, B_UINT16_TYPE)
KIT_TYPED_FIELD(Int32, int32, B_INT32_TYPE)
KIT_TYPED_FIELD(UInt32, uint32, B_UINT32_TYPE)
KIT_TYPED_FIELD(Int64, int64, B_INT64_TYPE)
KIT_TYPED_FIELD(UInt64, uint64, B_UINT64_TYPE)
KIT_TYPED_FIELD(Float, float, B_FLOAT_TYPE)
KIT_TYPED_FIELD(Double, double, B_DOUBLE_TYPE)
#undef KIT_TYPED_FIELD

#define KIT_REPLACE_FIELD(Name, Type, Code)                                                        \
    status_t BMessage::Replace##Name(const char* name, int32 index, Type value)                    \
    {                                                                                              \
        return _ReplaceTyped(name, Code, index, &value, sizeof(value));                            \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, Type value)                                 \
    {                                                                                              \
        return _ReplaceTyped(name, Code, 0, &value, sizeof(value));                                \
    }

KIT_REPLACE_FIELD(Int8, int8, B_INT8_TYPE)
KIT_REPLACE_FIELD(Int16, int16, B_INT16_TYPE)
KIT_REPLACE_FIELD(Int32, int32, B_INT32_TYPE)
KIT_REPLACE_FIELD(UInt32, uint32, B_UINT32_TYPE)
KIT_REPLACE_FIELD(Int64, int64, B_INT64_TYPE)
KIT_REPLACE_FIELD(Float, float, B_FLOAT_TYPE)
KIT_REPLACE_FIELD(Double, double, B_DOUBLE_TYPE)
#undef KIT_REPLACE_FIELD

status_t BMessage::AddBool(const char* name, bool value)
{
    // Stored as one byte of 0 or 1, so the format does not depend on the size of bool.
    uint8 byte = value ? 1 : 0;
    return AddData(name, B_BOOL_TYPE, &byte, 1, true);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    uint8 byte = 0;
    // _FindTyped only sees the address of the local byte, so its own null check cannot catch this.
    if (value == nullptr)
        return B_BAD_VALUE;
    status_t status = _FindTyped(name, B_BOOL_TYPE, index, &byte, 1);
    // Data added as raw bytes may hold something other than 0 or 1; any nonzero byte reads as
    // true.
    if (status == B_OK)
        *value = byte != 0;
    return status;
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
    return FindBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
    uint8 byte = value ? 1 : 0;
    return _ReplaceTyped(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
    return ReplaceBool(name, 0, value);
}

// Stores the address itself, not what it points to. The message takes no ownership, so the object
// must outlive whoever reads the pointer back.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer), true);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    return _FindTyped(name, B_POINTER_TYPE, index, pointer, sizeof(*pointer));
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
    return FindPointer(name, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
    return _ReplaceTyped(name, B_POINTER_TYPE, index, &pointer, sizeof(pointer));
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
    return ReplacePointer(name, 0, pointer);
}

status_t BMessage::AddString(const char* name, const char* string)
{
    if (string == nullptr)
        return B_BAD_VALUE;
    // The extra byte is the terminating NUL, so "abc" is stored as 4 bytes. Strings are
    // variable-size so that one field can hold different lengths.
    return AddData(name, B_STRING_TYPE, string, std::strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
    return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1, false);
}

// Gives back the stored characters without copying, under the same lifetime rule as FindData. Use
// the BString form to keep the text after the message changes.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    if (string == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = FindData(name, B_STRING_TYPE, index, &data, &size);
    if (status == B_OK)
        *string = static_cast<const char*>(data);
    return status;
}

status_t BMessage::FindString(const char* name, const char** string) const
{
    return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
    if (string == nullptr)
        return B_BAD_VALUE;
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        string->SetTo(text);
    return status;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
    return FindString(name, 0, string);
}

// The new string may be longer or shorter than the old one, since AddString creates variable-size
// fields.
status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
    if (string == nullptr)
        return B_BAD_VALUE;
    return ReplaceData(name, B_STRING_TYPE, index, string, std::strlen(string) + 1);
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
    return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
    return ReplaceString(name, index, string.String());
}

status_t BMessage::ReplaceString(const char* name, const BString& string)
{
    return ReplaceString(name, 0, string.String());
}

status_t BMessage::AddMessenger(const char* name, BMessenger messenger)
{
    std::vector<uint8> bytes(messenger.FlattenedSize());
    messenger.Flatten(bytes.data());
    // Variable-size, so messengers whose flattened forms differ in length can share a field.
    return AddData(name, B_MESSENGER_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
    if (messenger == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = FindData(name, B_MESSENGER_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    // Decoded into a local first, so a malformed item leaves the caller's messenger as it was.
    BMessenger found;
    if (!found.Unflatten(static_cast<const uint8*>(data), size))
        return B_BAD_DATA;
    *messenger = found;
    return B_OK;
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
    return FindMessenger(name, 0, messenger);
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, BMessenger messenger)
{
    std::vector<uint8> bytes(messenger.FlattenedSize());
    messenger.Flatten(bytes.data());
    return ReplaceData(name, B_MESSENGER_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceMessenger(const char* name, BMessenger messenger)
{
    return ReplaceMessenger(name, 0, messenger);
}

// Stores a flattened snapshot; the caller keeps `ref` and may change it afterwards.
status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    std::vector<uint8> bytes = flatten_ref(*ref);
    return AddData(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    // unflatten_ref can fail after setting some members, so the caller's ref is assigned only once
    // the whole item has been decoded.
    entry_ref found;
    if (!unflatten_ref(static_cast<const uint8*>(data), size, &found))
        return B_BAD_DATA;
    *ref = found;
    return B_OK;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
    return FindRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    std::vector<uint8> bytes = flatten_ref(*ref);
    return ReplaceData(name, B_REF_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
    return ReplaceRef(name, 0, ref);
}

// Stores a snapshot, so later changes to `message` don't reach the stored item. The bytes go to a
// separate buffer before AddData changes any field, which also lets a message be added to itself.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    std::vector<char> bytes(message->FlattenedSize());
    status_t status = message->Flatten(bytes.data(), bytes.size());
    if (status != B_OK)
        return status;
    return AddData(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    // A message inside one from another process is as untrusted as its container.
    uint32 flags = fIsSourceRemote ? kDropPointers : kKeepPointers;
    // Unlike FindRef, this decodes straight into the caller's message, so its earlier fields are
    // not kept when the item turns out to be malformed.
    status = message->Unflatten(static_cast<const char*>(data), size, flags);
    // Passes the mark down so that a FindMessage on the result drops pointers too, however deeply
    // messages are nested.
    if (status == B_OK)
        message->SetSourceRemote(fIsSourceRemote);
    return status;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
    return FindMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    std::vector<char> bytes(message->FlattenedSize());
    status_t status = message->Flatten(bytes.data(), bytes.size());
    if (status != B_OK)
        return status;
    // The type is checked only here, after flattening; a name that holds another type gives
    // B_BAD_TYPE and the field stays unchanged.
    return ReplaceData(name, B_MESSAGE_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
    return ReplaceMessage(name, 0, message);
}

// #pragma mark - Has and Get

#define KIT_HAS_FIELD(Name, Code)                                                                  \
    bool BMessage::Has##Name(const char* name, int32 index) const                                  \
    {                                                                                              \
        return HasData(name, Code, index);                                                         \
    }

// These check name, type and index but not the item's contents, so HasInt32 can be true for an
// item of unusual length that FindInt32 rejects with B_BAD_DATA.
KIT_HAS_FIELD(String, B_STRING_TYPE)
KIT_HAS_FIELD(Int8, B_INT8_TYPE)
KIT_HAS_FIELD(Int16, B_INT16_TYPE)
KIT_HAS_FIELD(Int32, B_INT32_TYPE)
KIT_HAS_FIELD(Int64, B_INT64_TYPE)
KIT_HAS_FIELD(Bool, B_BOOL_TYPE)
KIT_HAS_FIELD(Float, B_FLOAT_TYPE)
KIT_HAS_FIELD(Double, B_DOUBLE_TYPE)
KIT_HAS_FIELD(Pointer, B_POINTER_TYPE)
KIT_HAS_FIELD(Messenger, B_MESSENGER_TYPE)
KIT_HAS_FIELD(Ref, B_REF_TYPE)
KIT_HAS_FIELD(Message, B_MESSAGE_TYPE)
#undef KIT_HAS_FIELD

const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
    return GetString(name, 0, defaultValue);
}

// The default is handed back as given, null included. A string that was found is lent as in
// FindString, so the result should not outlive the message.
const char* BMessage::GetString(const char* name, int32 index, const char* defaultValue) const
{
    const char* value;
    return FindString(name, index, &value) == B_OK ? value : defaultValue;
}

// Any failure gives the default, a type mismatch included: GetInt32 on an int64 field does not
// convert. Use the Find form when a missing field must be told apart from a bad one. `value` is
// read only after B_OK, so it needs no initial value.
#define KIT_GET_FIELD(Name, Type)                                                                  \
    Type BMessage::Get##Name(const char* name, Type defaultValue) const                            \
    {                                                                                              \
        Type value;                                                                                \
        return Find##Name(name, &value) == B_OK ? value : defaultValue;                            \
    }

KIT_GET_FIELD(Int8, int8)
KIT_GET_FIELD(Int16, int16)
KIT_GET_FIELD(Int32, int32)
KIT_GET_FIELD(UInt32, uint32)
KIT_GET_FIELD(Int64, int64)
KIT_GET_FIELD(Bool, bool)
KIT_GET_FIELD(Float, float)
KIT_GET_FIELD(Double, double)
#undef KIT_GET_FIELD

int32 BMessage::GetInt32(const char* name, int32 index, int32 defaultValue) const
{
    int32 value;
    return FindInt32(name, index, &value) == B_OK ? value : defaultValue;
}

// Written out because FindPointer fills a void* while the result and the default are const void*,
// which the macro's single type cannot express.
const void* BMessage::GetPointer(const char* name, const void* defaultValue) const
{
    void* value;
    return FindPointer(name, &value) == B_OK ? value : defaultValue;
}

// #pragma mark - delivery

bool BMessage::IsSourceWaiting() const
{
    // No token means that no sender is blocked on this message. Once the token records a reply,
    // this turns false for every copy that shares it.
    return fReplyToken && !fReplyToken->Replied();
}

// Sets the flag together with the point, since GetDropPoint gives out the coordinates only when
// the flag is set.
void BMessage::SetDropInfo(float x, float y)
{
    fWasDropped = true;
    fDropX = x;
    fDropY = y;
}

// Either pointer may be null when only one coordinate is wanted. If the message was not dropped,
// the outputs keep their old values, so check the result before using them.
bool BMessage::GetDropPoint(float* x, float* y) const
{
    if (!fWasDropped)
        return false;
    if (x != nullptr)
        *x = fDropX;
    if (y != nullptr)
        *y = fDropY;
    return true;
}

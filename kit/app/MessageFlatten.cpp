/*
 * Turns a BMessage into one contiguous block of bytes and back. Flatten writes a header, the
 * optional drop point and reply address, then the fields, through a Writer that checks no bounds;
 * it relies on FlattenedSize having counted exactly the same parts, so the two must change
 * together. Unflatten walks the block in the same order through a bounds-checked Reader, fills a
 * separate MessageBody and commits it only once the whole block has parsed. Numbers are copied in
 * the machine's own byte order.
 */
#include "Message.h"

#include <cstring>
#include <vector>

#include "MessageBody.h"

using BPrivate::MessageBody;
using BPrivate::MessageField;

namespace {

constexpr char kMagic[4] = {'1', 'B', 'O', 'F'};

constexpr uint32 kFlagDropped = 0x1;
constexpr uint32 kFlagReply = 0x2;
constexpr uint32 kFlagReplyTo = 0x4;
// Unflatten rejects a message with a flag outside this mask, so a new flag has to be added here
// too.
constexpr uint32 kKnownFlags = kFlagDropped | kFlagReply | kFlagReplyTo;

constexpr uint8 kFieldFixedSize = 0x1;

// magic, total size, what, flags, field count
constexpr size_t kHeaderSize = 4 + 4 + 4 + 4 + 4;
// Type, flags, name length and item count. Unflatten also uses this as the least space a field can
// take, to bound the field count.
constexpr size_t kFieldHeaderSize = 4 + 1 + 1 + 4;

class Writer
{
public:
    explicit Writer(char* buffer) : fAt(buffer) {}
    void Bytes(const void* data, size_t size)
    {
        // An empty vector may hand over a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0)
            std::memcpy(fAt, data, size);
        fAt += size;
    }
    template <typename T> void Value(T value) { Bytes(&value, sizeof(value)); }

private:
    char* fAt;
};

// Reads within [begin, end) only; every read reports whether the bytes were there.
class Reader
{
public:
    Reader(const char* begin, const char* end) : fAt(begin), fEnd(end) {}
    size_t Left() const { return static_cast<size_t>(fEnd - fAt); }
    bool Bytes(void* out, size_t size)
    {
        // Comparing with what is left, instead of advancing the pointer first, keeps a huge size
        // from forming a pointer past the end.
        if (Left() < size)
            return false;
        std::memcpy(out, fAt, size);
        fAt += size;
        return true;
    }
    // Hands out a pointer into the buffer instead of copying, so it is good only as long as the
    // buffer is.
    bool Skip(size_t size, const char** start)
    {
        if (Left() < size)
            return false;
        *start = fAt;
        fAt += size;
        return true;
    }
    template <typename T> bool Value(T* value) { return Bytes(value, sizeof(*value)); }

private:
    const char* fAt;
    const char* fEnd;
};

// Must match write_field byte for byte. A variable-size field with a 4-letter name and one 6-byte
// string takes 10 + 4 + 6 + 4 = 24 bytes; the last 4 are the item's length, which a fixed-size
// field stores once for all items.
size_t field_size(const MessageField& field)
{
    size_t size = kFieldHeaderSize + field.name.size() + field.data.size();
    if (field.fixedSize)
        return size + 4;
    return size + 4 * field.Count();
}

void write_field(Writer& out, const MessageField& field)
{
    out.Value<uint32>(field.type);
    out.Value<uint8>(field.fixedSize ? kFieldFixedSize : 0);
    out.Value<uint8>(static_cast<uint8>(field.name.size()));
    out.Bytes(field.name.c_str(), field.name.size());
    out.Value<uint32>(static_cast<uint32>(field.Count()));
    if (field.fixedSize) {
        out.Value<uint32>(static_cast<uint32>(field.Count() > 0 ? field.ItemSize(0) : 0));
        out.Bytes(field.data.data(), field.data.size());
        return;
    }
    for (int32 i = 0; i < field.Count(); i++) {
        out.Value<uint32>(static_cast<uint32>(field.ItemSize(i)));
        out.Bytes(field.Item(i), field.ItemSize(i));
    }
}

bool valid_item(type_code type, const char* data, uint32 size)
{
    // A string item includes its terminating zero, so even an empty string has size 1, and size 0
    // is malformed.
    if (type == B_STRING_TYPE)
        return size > 0 && data[size - 1] == '\0';
    return true;
}

bool read_items(Reader& in, MessageField& field, uint32 count)
{
    if (field.fixedSize) {
        uint32 itemSize;
        if (!in.Value(&itemSize) || itemSize == 0)
            return false;
        // The product is taken in 64 bits: 0x10000 items of 0x10000 bytes would wrap to 0 in 32
        // bits and pass. Once this holds, the Skip below cannot fail, so its result is not tested.
        if (static_cast<uint64>(itemSize) * count > in.Left())
            return false;
        const char* data;
        in.Skip(static_cast<size_t>(itemSize) * count, &data);
        field.data.assign(data, data + static_cast<size_t>(itemSize) * count);
        field.itemSize = itemSize;
        field.count = static_cast<int32>(count);
        for (uint32 i = 0; i < count; i++) {
            if (!valid_item(field.type, data + i * itemSize, itemSize))
                return false;
        }
        return true;
    }
    // Every item carries at least its 4-byte length, which bounds what a count may claim.
    if (count > in.Left() / 4)
        return false;
    // Offsets hold one entry more than there are items, starting at 0, so that the end of the last
    // item is known too.
    field.offsets.reserve(count + 1);
    field.offsets.push_back(0);
    for (uint32 i = 0; i < count; i++) {
        uint32 size;
        const char* data;
        if (!in.Value(&size) || !in.Skip(size, &data) || !valid_item(field.type, data, size))
            return false;
        field.Append(data, size);
    }
    return true;
}

bool read_field(Reader& in, MessageBody& body, uint32 flags)
{
    uint32 type, count;
    uint8 fieldFlags, nameLength;
    if (!in.Value(&type) || !in.Value(&fieldFlags) || !in.Value(&nameLength))
        return false;
    const char* name;
    // A stored field has a name and at least one item, and its count has to fit the signed int32
    // that MessageField keeps.
    if (nameLength == 0 || !in.Skip(nameLength, &name) || !in.Value(&count) || count == 0 ||
        count > INT32_MAX)
        return false;
    if ((fieldFlags & ~kFieldFixedSize) != 0 || type == B_ANY_TYPE)
        return false;
    MessageField field;
    // Lookups compare names as C strings, so a name with a zero inside would be found under its
    // shortened form.
    if (std::memchr(name, '\0', nameLength) != nullptr)
        return false;
    field.name.Assign(name, nameLength);
    if (body.Find(field.name.c_str()) != nullptr)
        return false;
    field.type = type;
    field.fixedSize = (fieldFlags & kFieldFixedSize) != 0;
    if (!read_items(in, field, count))
        return false;
    bool pointer = type == B_POINTER_TYPE || type == B_OBJECT_TYPE;
    // An unwanted pointer field is still read in full before it is left out, because the reader
    // has to end up at the start of the next field.
    if (!(pointer && (flags & BMessage::kDropPointers) != 0))
        body.fields.push_back(std::move(field));
    return true;
}

} // namespace

ssize_t BMessage::FlattenedSize() const
{
    size_t size = kHeaderSize;
    if (fWasDropped)
        size += 2 * sizeof(float);
    if (fReplyTo.IsValid())
        size += 4 + fReplyTo.FlattenedSize();
    for (const MessageField& field : fBody.fields)
        size += field_size(field);
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    // The only check of the buffer's capacity; the writes below depend on it.
    if (buffer == nullptr || size < needed)
        return B_BAD_VALUE;
    if (needed > INT32_MAX)
        return B_NO_MEMORY;
    bool replyTo = fReplyTo.IsValid();
    uint32 flags = (fWasDropped ? kFlagDropped : 0) | (fIsReply ? kFlagReply : 0) |
                   (replyTo ? kFlagReplyTo : 0);
    Writer out(buffer);
    out.Bytes(kMagic, 4);
    out.Value<uint32>(static_cast<uint32>(needed));
    out.Value<uint32>(what);
    out.Value<uint32>(flags);
    if (fWasDropped) {
        out.Value<float>(fDropX);
        out.Value<float>(fDropY);
    }
    if (replyTo) {
        // The address is stored behind its own length, so that Unflatten can hand BMessenger
        // exactly its bytes.
        std::vector<uint8> bytes(fReplyTo.FlattenedSize());
        fReplyTo.Flatten(bytes.data());
        out.Value<uint32>(static_cast<uint32>(bytes.size()));
        out.Bytes(bytes.data(), bytes.size());
    }
    out.Value<uint32>(static_cast<uint32>(fBody.fields.size()));
    for (const MessageField& field : fBody.fields)
        write_field(out, field);
    return B_OK;
}

// For callers that know no size: the block's own total is taken as the size, so the buffer must
// hold at least 8 bytes and then as many as that total says. Failing in here leaves the message as
// it was, unlike the form below.
status_t BMessage::Unflatten(const char* buffer)
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (std::memcmp(buffer, kMagic, 4) != 0)
        return B_NOT_A_MESSAGE;
    uint32 total;
    std::memcpy(&total, buffer + 4, sizeof(total));
    return Unflatten(buffer, total);
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size, uint32 flags)
{
    // Everything is reset before the first check, so a failed call leaves an empty message and not
    // the old contents.
    MakeEmpty();
    what = 0;
    fWasDropped = fIsReply = fWasDelivered = fIsSourceRemote = false;
    fReplyTo = BMessenger();
    fReplyToken.reset();
    fPrevious.reset();
    if (buffer == nullptr || size < 4)
        return B_BAD_VALUE;
    if (std::memcmp(buffer, kMagic, 4) != 0)
        return B_NOT_A_MESSAGE;
    uint32 total = 0;
    if (static_cast<size_t>(size) < kHeaderSize)
        return B_BAD_DATA;
    std::memcpy(&total, buffer + 4, sizeof(total));
    if (total < kHeaderSize || total > static_cast<size_t>(size))
        return B_BAD_DATA;

    Reader in(buffer + 8, buffer + total);
    uint32 code = 0, messageFlags = 0, fieldCount = 0;
    // These two reads cannot fail, since total covers at least the 20-byte header and only 8 of
    // those have been consumed.
    in.Value(&code);
    in.Value(&messageFlags);
    float x = 0, y = 0;
    bool ok = (messageFlags & ~kKnownFlags) == 0;
    if (ok && (messageFlags & kFlagDropped) != 0)
        ok = in.Value(&x) && in.Value(&y);
    BMessenger replyTo;
    if (ok && (messageFlags & kFlagReplyTo) != 0) {
        uint32 length;
        const char* bytes;
        ok = in.Value(&length) && in.Skip(length, &bytes) &&
             replyTo.Unflatten(reinterpret_cast<const uint8*>(bytes), length);
    }
    // With 35 bytes left, at most 3 fields are accepted, so a false count is refused before the
    // loop starts.
    ok = ok && in.Value(&fieldCount) && fieldCount <= in.Left() / kFieldHeaderSize;
    MessageBody body;
    for (uint32 i = 0; ok && i < fieldCount; i++)
        ok = read_field(in, body, flags);
    // Bytes left over inside total mean a malformed message; bytes of the buffer beyond total are
    // ignored.
    if (!ok || in.Left() != 0)
        return B_BAD_DATA;

    what = code;
    fBody = std::move(body);
    fIsReply = (messageFlags & kFlagReply) != 0;
    fReplyTo = replyTo;
    if ((messageFlags & kFlagDropped) != 0)
        SetDropInfo(x, y);
    return B_OK;
}

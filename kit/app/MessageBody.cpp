/*
 * Edits the packed bytes behind a message's fields. Items lie back to back in `data`, so resizing
 * or removing one shifts those after it, and a variable-size field must move its later offsets by
 * the same amount. Indexes are not checked here; callers pass valid ones.
 */
#include "MessageBody.h"

#include <algorithm>

namespace BPrivate {

void MessageField::Append(const void* bytes, size_t size)
{
    const uint8* begin = static_cast<const uint8*>(bytes);
    if (fixedSize) {
        if (count == 0)
            itemSize = static_cast<uint32>(size);
    } else if (offsets.empty()) {
        // Start of item 0; each append then adds just an end, which keeps count + 1 offsets.
        offsets.push_back(0);
    }
    data.insert(data.end(), begin, begin + size);
    if (!fixedSize)
        offsets.push_back(static_cast<uint32>(data.size()));
    count++;
}

void MessageField::Replace(int32 index, const void* bytes, size_t size)
{
    size_t oldSize = ItemSize(index);
    const uint8* begin = static_cast<const uint8*>(bytes);
    if (oldSize == size) {
        std::memcpy(data.data() + Offset(index), begin, size);
        return;
    }
    // Only items of variable-size fields change their size.
    auto at = data.begin() + offsets[index];
    at = data.erase(at, at + oldSize);
    data.insert(at, begin, begin + size);
    // Signed, as the item may shrink: with offsets 0, 3, 8, 10, replacing item 1 by 2 bytes gives
    // delta -3 and offsets 0, 3, 5, 7.
    int64 delta = static_cast<int64>(size) - static_cast<int64>(oldSize);
    for (size_t i = index + 1; i < offsets.size(); i++)
        offsets[i] = static_cast<uint32>(offsets[i] + delta);
}

void MessageField::Remove(int32 index)
{
    size_t size = ItemSize(index);
    auto at = data.begin() + Offset(index);
    data.erase(at, at + size);
    count--;
    if (fixedSize)
        return;
    // Drops the removed item's end, since its start now begins the next item: 0, 3, 8, 10 without
    // item 1 becomes 0, 3, 5.
    offsets.erase(offsets.begin() + index + 1);
    for (size_t i = index + 1; i < offsets.size(); i++)
        offsets[i] = static_cast<uint32>(offsets[i] - size);
}

// The result points into `fields`, so adding or erasing fields can invalidate it.
MessageField* MessageBody::Find(const char* name)
{
    for (MessageField& field : fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

const MessageField* MessageBody::Find(const char* name) const
{
    return const_cast<MessageBody*>(this)->Find(name);
}

void MessageBody::Erase(const char* name)
{
    std::erase_if(fields, [&](const MessageField& field) { return field.name == name; });
}

} // namespace BPrivate

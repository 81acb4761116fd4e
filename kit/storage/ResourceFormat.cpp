/*
 * Converts between a resource blob and a vector of ResourceEntry. parse_resource_blob checks the
 * header and the count, then lets parse_entry move one shared offset through the blob, and hands
 * over its result only when the last entry ends exactly where the blob does. build_resource_blob
 * writes the same fields in the same order, so a change to the layout has to be made on both
 * sides.
 */
#include "ResourceFormat.h"

#include <cstring>

namespace BPrivate {

namespace {

uint32 read_le32(const uint8* p)
{
    // The casts come before the shifts because a uint8 would be promoted to int, where a high byte
    // shifted by 24 can reach the sign bit.
    return (uint32)p[0] | (uint32)p[1] << 8 | (uint32)p[2] << 16 | (uint32)p[3] << 24;
}

void append_le32(std::vector<uint8>* out, uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back((uint8)(value >> shift));
}

// Reads one entry at *offset, advancing it; false when the entry does not fit.
bool parse_entry(const uint8* blob, size_t size, size_t* offset, ResourceEntry* entry)
{
    // *offset never exceeds size, so this subtraction cannot wrap, while adding a length from the
    // blob to the offset could where size_t has 32 bits. An entry with a 3-byte name and 5 data
    // bytes takes 16 + 3 + 5 = 24 bytes.
    if (size - *offset < kResourceEntryHeaderSize)
        return false;
    const uint8* header = blob + *offset;
    entry->type = read_le32(header);
    entry->id = (int32)read_le32(header + 4);
    size_t nameLength = read_le32(header + 8);
    size_t dataLength = read_le32(header + 12);
    *offset += kResourceEntryHeaderSize;
    if (nameLength > kMaxResourceNameLength || size - *offset < nameLength)
        return false;
    entry->name.assign(reinterpret_cast<const char*>(blob + *offset), nameLength);
    if (entry->name.find('\0') != std::string::npos)
        return false;
    *offset += nameLength;
    if (size - *offset < dataLength)
        return false;
    entry->data.assign(blob + *offset, blob + *offset + dataLength);
    *offset += dataLength;
    return true;
}

} // namespace

status_t parse_resource_blob(const uint8* blob, size_t size, std::vector<ResourceEntry>* entries)
{
    entries->clear();
    if (blob == nullptr || size < kResourceHeaderSize || size > kMaxResourceBlobSize ||
        std::memcmp(blob, kResourceMagic, 4) != 0 || read_le32(blob + 4) != kResourceVersion)
        return B_BAD_DATA;
    uint32 count = read_le32(blob + 8);
    // Every entry needs at least its header, so a count that cannot fit is refused before
    // anything is reserved for it.
    if (count > kMaxResourceCount ||
        count > (size - kResourceHeaderSize) / kResourceEntryHeaderSize)
        return B_BAD_DATA;
    // Filled apart from *entries, which stays empty if a later entry fails.
    std::vector<ResourceEntry> parsed(count);
    size_t offset = kResourceHeaderSize;
    for (ResourceEntry& entry : parsed) {
        if (!parse_entry(blob, size, &offset, &entry))
            return B_BAD_DATA;
    }
    if (offset != size)
        return B_BAD_DATA;
    *entries = std::move(parsed);
    return B_OK;
}

std::vector<uint8> build_resource_blob(const std::vector<ResourceEntry>& entries)
{
    std::vector<uint8> out(kResourceMagic, kResourceMagic + 4);
    append_le32(&out, kResourceVersion);
    append_le32(&out, (uint32)entries.size());
    for (const ResourceEntry& entry : entries) {
        append_le32(&out, entry.type);
        append_le32(&out, (uint32)entry.id);
        append_le32(&out, (uint32)entry.name.size());
        append_le32(&out, (uint32)entry.data.size());
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    return out;
}

} // namespace BPrivate

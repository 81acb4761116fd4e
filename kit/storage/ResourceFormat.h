#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

// The resource blob that the build stores in an executable's ".velvane_rsrc" section:
//   "VRSC", uint32 version (1), uint32 count, then count entries of
//   uint32 type, int32 id, uint32 name length, uint32 data length, name bytes, data bytes.
// All integers are little-endian; names carry no NUL.
namespace BPrivate {

constexpr char kResourceSectionName[] = ".velvane_rsrc";
constexpr char kResourceMagic[4] = {'V', 'R', 'S', 'C'};
constexpr uint32 kResourceVersion = 1;
constexpr size_t kResourceHeaderSize = 12;
constexpr size_t kResourceEntryHeaderSize = 16;
constexpr uint32 kMaxResourceCount = 65536;
constexpr size_t kMaxResourceNameLength = 255;
constexpr size_t kMaxResourceBlobSize = 64 * 1024 * 1024;

struct ResourceEntry
{
    type_code type = 0;
    int32 id = 0;
    std::string name;
    std::vector<uint8> data;
};

// B_BAD_DATA for anything that does not add up exactly; entries keeps nothing then.
status_t parse_resource_blob(const uint8* blob, size_t size, std::vector<ResourceEntry>* entries);
std::vector<uint8> build_resource_blob(const std::vector<ResourceEntry>& entries);

} // namespace BPrivate

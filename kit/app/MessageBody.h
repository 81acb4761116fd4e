#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

// One named field: its items lie back to back in `data`; item i spans
// [offsets[i], offsets[i + 1]).
struct MessageField
{
    std::string name;
    type_code type = 0;
    bool fixedSize = true;
    std::vector<uint8> data;
    std::vector<uint32> offsets{0};

    int32 Count() const { return static_cast<int32>(offsets.size()) - 1; }
    size_t ItemSize(int32 index) const { return offsets[index + 1] - offsets[index]; }
    const uint8* Item(int32 index) const { return data.data() + offsets[index]; }
    void Append(const void* bytes, size_t size);
    void Replace(int32 index, const void* bytes, size_t size);
    void Remove(int32 index);
};

struct MessageBody
{
    std::vector<MessageField> fields;

    MessageField* Find(const char* name);
    const MessageField* Find(const char* name) const;
    void Erase(const char* name);
};

} // namespace BPrivate

#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

// A field's name; the usual short ones are kept without an allocation of their own.
class FieldName
{
public:
    void Assign(const char* text, size_t length)
    {
        fLength = length;
        if (length < sizeof(fInline)) {
            std::memcpy(fInline, text, length);
            fInline[length] = '\0';
            fHeap.clear();
        } else {
            fHeap.assign(text, length);
        }
    }
    FieldName& operator=(const char* text)
    {
        Assign(text, std::strlen(text));
        return *this;
    }
    const char* c_str() const { return fLength < sizeof(fInline) ? fInline : fHeap.c_str(); }
    size_t size() const { return fLength; }
    bool operator==(const char* text) const { return std::strcmp(c_str(), text) == 0; }

private:
    char fInline[40] = {};
    size_t fLength = 0;
    std::string fHeap;
};

// One named field: its items lie back to back in `data`. Items of a fixed-size field all
// have `itemSize` bytes; item i of any other field spans [offsets[i], offsets[i + 1]).
struct MessageField
{
    FieldName name;
    type_code type = 0;
    bool fixedSize = true;
    uint32 itemSize = 0;
    int32 count = 0;
    std::vector<uint8> data;
    std::vector<uint32> offsets;

    int32 Count() const { return count; }
    size_t ItemSize(int32 index) const
    {
        return fixedSize ? itemSize : offsets[index + 1] - offsets[index];
    }
    size_t Offset(int32 index) const
    {
        return fixedSize ? static_cast<size_t>(index) * itemSize : offsets[index];
    }
    const uint8* Item(int32 index) const { return data.data() + Offset(index); }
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

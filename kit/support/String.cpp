/*
 * Does the editing, searching and comparing of a byte string held in one std::string. Text given
 * as char pointers passes through view_of or bounded_view, which turn null into an empty view,
 * while the find methods answer null with -1. Offsets and lengths are int32, so negative ones are
 * sorted out before they are cast to size_t. Mutating methods return *this so that calls can be
 * chained.
 */
#include "String.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Building a string_view from a null pointer is undefined behaviour, so null becomes an empty view
// here.
std::string_view view_of(const char* string)
{
    return string != nullptr ? std::string_view(string) : std::string_view();
}

std::string_view bounded_view(const char* string, int32 maxLength)
{
    if (string == nullptr || maxLength <= 0)
        return {};
    // strnlen stops at the limit or at the first zero byte, so the input needs no terminator when
    // it holds maxLength bytes: "abc" with 2 gives "ab".
    return std::string_view(string, strnlen(string, static_cast<size_t>(maxLength)));
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

int compare_bytes(std::string_view a, std::string_view b)
{
    return sign(a.compare(b));
}

int icompare_bytes(std::string_view a, std::string_view b)
{
    size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; i++) {
        // tolower is defined for unsigned char values and EOF only, so a plain char of 0x80 or
        // above must be cast first.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When the common part is equal the shorter string sorts first, so "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int32 found(size_t position)
{
    return position == std::string::npos ? -1 : static_cast<int32>(position);
}

} // namespace

const char* B_EMPTY_STRING = "";

BString::BString(const char* string) : fData(view_of(string)) {}

BString::BString(const char* string, int32 maxLength) : fData(bounded_view(string, maxLength)) {}

BString& BString::operator=(const char* string)
{
    return SetTo(string);
}

BString& BString::operator=(char c)
{
    fData.assign(1, c);
    return *this;
}

BString& BString::SetTo(const char* string)
{
    fData.assign(view_of(string));
    return *this;
}

BString& BString::SetTo(const char* string, int32 maxLength)
{
    fData.assign(bounded_view(string, maxLength));
    return *this;
}

BString& BString::SetToFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf, which only measures, uses up its va_list, so it gets the copy and args
    // stays fresh for the second.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        fData.clear();
    } else {
        // One extra byte holds the terminator that vsnprintf writes and is then cut off: "%d" with
        // 42 measures 2, sizes to 3 and ends at 2. The arguments must not point into this string,
        // since resizing can move or change its bytes before they are read.
        fData.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(fData.data(), fData.size(), format, args);
        fData.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return *this;
}

char BString::ByteAt(int32 index) const
{
    if (index < 0 || index >= Length())
        return 0;
    return fData[static_cast<size_t>(index)];
}

BString& BString::Append(const BString& string)
{
    fData += string.fData;
    return *this;
}

BString& BString::Append(const char* string)
{
    fData += view_of(string);
    return *this;
}

BString& BString::Append(const char* string, int32 length)
{
    fData += bounded_view(string, length);
    return *this;
}

BString& BString::Append(char c, int32 count)
{
    // A negative count would turn into a huge size_t, so it adds nothing instead.
    if (count > 0)
        fData.append(static_cast<size_t>(count), c);
    return *this;
}

BString& BString::Prepend(const char* string)
{
    fData.insert(0, view_of(string));
    return *this;
}

BString& BString::operator<<(int32 value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(uint32 value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(int64 value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(float value)
{
    char buffer[64];
    // Rounds to two decimals, so 2.5 appends "2.50". Even the largest float needs fewer than 50
    // characters in this format.
    std::snprintf(buffer, sizeof(buffer), "%.2f", static_cast<double>(value));
    fData += buffer;
    return *this;
}

BString& BString::Truncate(int32 newLength)
{
    if (newLength < 0)
        newLength = 0;
    if (newLength < Length())
        fData.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
    // erase cuts an overlong length to what is left, so "hello" with from 3 and length 10 becomes
    // "hel". A from beyond the end would make it throw.
    if (from >= 0 && length > 0 && from < Length())
        fData.erase(static_cast<size_t>(from), static_cast<size_t>(length));
    return *this;
}

BString& BString::RemoveFirst(const BString& string)
{
    return RemoveFirst(string.String());
}

BString& BString::RemoveFirst(const char* string)
{
    std::string_view needle = view_of(string);
    if (needle.empty())
        return *this;
    size_t position = fData.find(needle);
    if (position != std::string::npos)
        fData.erase(position, needle.size());
    return *this;
}

BString& BString::RemoveAll(const char* string)
{
    return ReplaceAll(string, "");
}

BString& BString::ReplaceAll(const char* replace, const char* with)
{
    std::string_view needle = view_of(replace);
    std::string_view replacement = view_of(with);
    // An empty needle matches everywhere, so the loop below would never end.
    if (needle.empty())
        return *this;
    size_t position = 0;
    while ((position = fData.find(needle, position)) != std::string::npos) {
        fData.replace(position, needle.size(), replacement);
        // Continuing after the inserted text keeps a replacement that contains the needle from
        // being matched again: "a" to "aa" turns "aba" into "aabaa".
        position += replacement.size();
    }
    return *this;
}

BString& BString::ToLower()
{
    for (char& c : fData)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::ToUpper()
{
    for (char& c : fData)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
    // An offset equal to the length is valid and gives an empty result; a larger one would make
    // substr throw.
    if (fromOffset < 0 || length < 0 || fromOffset > Length()) {
        into.fData.clear();
        return into;
    }
    into.fData = fData.substr(static_cast<size_t>(fromOffset), static_cast<size_t>(length));
    return into;
}

void BString::CopyInto(char* into, int32 fromOffset, int32 length) const
{
    if (into == nullptr || fromOffset < 0 || length <= 0 || fromOffset > Length())
        return;
    // No terminator is copied, so a caller that needs a C string must add one, and into must have
    // room for length bytes.
    size_t count = std::min(static_cast<size_t>(length), fData.size() - fromOffset);
    std::memcpy(into, fData.data() + fromOffset, count);
}

int32 BString::FindFirst(const BString& string, int32 fromOffset) const
{
    return FindFirst(string.String(), fromOffset);
}

int32 BString::FindFirst(const char* string, int32 fromOffset) const
{
    if (string == nullptr || fromOffset < 0)
        return -1;
    // An offset past the end finds nothing, while an empty needle matches at the offset itself
    // when that lies within the string.
    return found(fData.find(string, static_cast<size_t>(fromOffset)));
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
    if (fromOffset < 0)
        return -1;
    return found(fData.find(c, static_cast<size_t>(fromOffset)));
}

int32 BString::FindLast(const char* string) const
{
    if (string == nullptr)
        return -1;
    return found(fData.rfind(string));
}

int32 BString::FindLast(char c) const
{
    return found(fData.rfind(c));
}

int32 BString::IFindFirst(const char* string, int32 fromOffset) const
{
    if (string == nullptr || fromOffset < 0)
        return -1;
    // ToLower maps one byte to one byte, so an index in the lowered copy also fits the original:
    // "LL" is found at 2 in "Hello".
    BString lower(*this);
    BString needle(string);
    lower.ToLower();
    needle.ToLower();
    return lower.FindFirst(needle, fromOffset);
}

bool BString::StartsWith(const char* string) const
{
    // A null argument counts as an empty prefix, so the answer is then true.
    return std::string_view(fData).starts_with(view_of(string));
}

bool BString::EndsWith(const char* string) const
{
    return std::string_view(fData).ends_with(view_of(string));
}

int BString::Compare(const BString& other) const
{
    return compare_bytes(fData, other.fData);
}
int BString::Compare(const char* other) const
{
    return compare_bytes(fData, view_of(other));
}

int BString::Compare(const char* other, int32 length) const
{
    // Both sides are cut to length first, so "abcd" and "abxy" are equal with 2, and any two
    // strings are equal with 0.
    return compare_bytes(bounded_view(fData.c_str(), length), bounded_view(other, length));
}

int BString::ICompare(const BString& other) const
{
    return icompare_bytes(fData, other.fData);
}
int BString::ICompare(const char* other) const
{
    return icompare_bytes(fData, view_of(other));
}

int BString::ICompare(const char* other, int32 length) const
{
    return icompare_bytes(bounded_view(fData.c_str(), length), bounded_view(other, length));
}

BString operator+(const BString& left, const BString& right)
{
    BString result(left);
    return result.Append(right);
}

BString operator+(const BString& left, const char* right)
{
    BString result(left);
    return result.Append(right);
}

BString operator+(const char* left, const BString& right)
{
    BString result(left);
    return result.Append(right);
}

int Compare(const BString& a, const BString& b)
{
    return a.Compare(b);
}
int ICompare(const BString& a, const BString& b)
{
    return a.ICompare(b);
}

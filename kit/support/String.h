/*
 * Wraps a std::string in an interface of int32 lengths and C strings. The inline operators forward
 * to Append, ByteAt, Compare or the std::string itself, so a change to those methods changes the
 * operators too. The contents are counted, not terminated: a zero byte can sit inside the string,
 * where Length() includes it but C functions reading String() stop at it.
 */
#pragma once

#include <string>
#include <string_view>

#include "SupportDefs.h"

// A byte string. Comparison is byte-wise; the I… variants ignore ASCII letter case.
class BString
{
public:
    BString() = default;
    // Not explicit, so a char pointer can be passed where a BString is expected; null gives an
    // empty string.
    BString(const char* string);
    BString(const char* string, int32 maxLength);
    BString(const BString& other) = default;
    BString(BString&& other) noexcept = default;
    // Takes the view's full size, so zero bytes inside it are kept.
    explicit BString(std::string_view view) : fData(view) {}
    ~BString() = default;

    BString& operator=(const BString& other) = default;
    BString& operator=(BString&& other) noexcept = default;
    BString& operator=(const char* string);
    BString& operator=(char c);

    BString& SetTo(const char* string);
    BString& SetTo(const char* string, int32 maxLength);
    // The attribute lets the compiler check the arguments against the format. The numbers are 2
    // and 3 because the hidden this pointer counts as 1.
    BString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The pointer stays valid only until the string is next modified or destroyed.
    const char* String() const { return fData.c_str(); }
    int32 Length() const { return static_cast<int32>(fData.size()); }
    bool IsEmpty() const { return fData.empty(); }
    char ByteAt(int32 index) const;
    char operator[](int32 index) const { return ByteAt(index); }

    BString& Append(const BString& string);
    BString& Append(const char* string);
    BString& Append(const char* string, int32 length);
    BString& Append(char c, int32 count);
    BString& Prepend(const char* string);
    BString& operator+=(const BString& string) { return Append(string); }
    BString& operator+=(const char* string) { return Append(string); }
    BString& operator+=(char c) { return Append(c, 1); }
    BString& operator<<(const char* string) { return Append(string); }
    BString& operator<<(const BString& string) { return Append(string); }
    BString& operator<<(char c) { return Append(c, 1); }
    // The argument type picks the form: 65 as int32 appends the text "65", while 'A' as char
    // appends one byte.
    BString& operator<<(int32 value);
    BString& operator<<(uint32 value);
    BString& operator<<(int64 value);
    BString& operator<<(float value);

    BString& Truncate(int32 newLength);
    BString& Remove(int32 from, int32 length);
    BString& RemoveFirst(const BString& string);
    BString& RemoveFirst(const char* string);
    BString& RemoveAll(const char* string);
    BString& ReplaceAll(const char* replace, const char* with);
    BString& ToLower();
    BString& ToUpper();

    BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;
    void CopyInto(char* into, int32 fromOffset, int32 length) const;

    int32 FindFirst(const BString& string, int32 fromOffset = 0) const;
    int32 FindFirst(const char* string, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(const char* string) const;
    int32 FindLast(char c) const;
    int32 IFindFirst(const char* string, int32 fromOffset = 0) const;
    bool StartsWith(const char* string) const;
    bool EndsWith(const char* string) const;

    int Compare(const BString& other) const;
    int Compare(const char* other) const;
    int Compare(const char* other, int32 length) const;
    int ICompare(const BString& other) const;
    int ICompare(const char* other) const;
    int ICompare(const char* other, int32 length) const;

    bool operator==(const BString& other) const { return fData == other.fData; }
    bool operator!=(const BString& other) const { return fData != other.fData; }
    // The order follows unsigned byte values, so "Zoo" sorts before "apple" because 'Z' is 90 and
    // 'a' is 97.
    bool operator<(const BString& other) const { return Compare(other) < 0; }
    bool operator<=(const BString& other) const { return Compare(other) <= 0; }
    bool operator>(const BString& other) const { return Compare(other) > 0; }
    bool operator>=(const BString& other) const { return Compare(other) >= 0; }
    // Goes through Compare, so a null pointer equals an empty string.
    bool operator==(const char* other) const { return Compare(other) == 0; }
    bool operator!=(const char* other) const { return Compare(other) != 0; }
    bool operator<(const char* other) const { return Compare(other) < 0; }
    bool operator>(const char* other) const { return Compare(other) > 0; }

    // Refers to the live contents, so later edits show through the reference.
    const std::string& StdString() const { return fData; }

private:
    std::string fData;
};

BString operator+(const BString& left, const BString& right);
BString operator+(const BString& left, const char* right);
BString operator+(const char* left, const BString& right);

// Swapping the operands reaches the member comparison, so a null left side is handled as it is
// there.
inline bool operator==(const char* left, const BString& right)
{
    return right == left;
}
inline bool operator!=(const char* left, const BString& right)
{
    return right != left;
}

// Free forms of the member comparisons, usable where a plain function pointer is needed.
int Compare(const BString& a, const BString& b);
int ICompare(const BString& a, const BString& b);

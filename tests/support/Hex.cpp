#include "Hex.h"

#include <cstdio>

std::string hex(const uint8_t* bytes, size_t length)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < length; i++) {
        snprintf(digits, sizeof(digits), i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    return hex(bytes.data(), bytes.size());
}

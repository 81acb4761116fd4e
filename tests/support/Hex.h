#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes as the tests compare and print them: "F0 7E 7F F7".
std::string hex(const uint8_t* bytes, size_t length);
std::string hex(const std::vector<uint8_t>& bytes);

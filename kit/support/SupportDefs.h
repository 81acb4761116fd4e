/*
 * Supplies the fixed-width integer names, the status and code types and the small constexpr
 * helpers that the support classes build on.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Errors.h"

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

// Empty string constant that controls and views accept for "no label".
extern const char* B_EMPTY_STRING;

#ifndef B_PAGE_SIZE
#define B_PAGE_SIZE 4096
#endif

// Both arguments must have the same type T, so mixed calls need a cast, as in min_c((off_t)size,
// end - position).
template <typename T> constexpr T min_c(T a, T b)
{
    return a < b ? a : b;
}
template <typename T> constexpr T max_c(T a, T b)
{
    return a > b ? a : b;
}

/*
 * Names the 32-bit codes that tag the kind of a value, each written as a four-character constant.
 */
#pragma once

#include "SupportDefs.h"

// Four-character type codes of typed data (message fields, resources, attributes).
enum : type_code
{
    // GCC and Clang put the first character in the highest byte, so 'BOOL' is 0x424F4F4C. The C++
    // standard leaves this value to the implementation.
    B_ANY_TYPE = 'ANYT',
    B_BOOL_TYPE = 'BOOL',
    B_CHAR_TYPE = 'CHAR',
    B_COLOR_8_BIT_TYPE = 'CLRB',
    B_DOUBLE_TYPE = 'DBLE',
    B_FLOAT_TYPE = 'FLOT',
    B_GRAYSCALE_8_BIT_TYPE = 'GRYB',
    // The characters need not echo the name: the signed 8, 16 and 32-bit integers use BYTE, SHRT
    // and LONG.
    B_INT8_TYPE = 'BYTE',
    B_INT16_TYPE = 'SHRT',
    B_INT32_TYPE = 'LONG',
    B_INT64_TYPE = 'LLNG',
    B_UINT8_TYPE = 'UBYT',
    B_UINT16_TYPE = 'USHT',
    B_UINT32_TYPE = 'ULNG',
    B_UINT64_TYPE = 'ULLG',
    B_LARGE_ICON_TYPE = 'ICON',
    B_MINI_ICON_TYPE = 'MICN',
    B_MESSAGE_TYPE = 'MSGG',
    B_MESSENGER_TYPE = 'MSNG',
    B_MIME_TYPE = 'MIME',
    B_MIME_STRING_TYPE = 'MIMS',
    B_OBJECT_TYPE = 'OPTR',
    B_OFF_T_TYPE = 'OFFT',
    B_PATTERN_TYPE = 'PATN',
    B_POINTER_TYPE = 'PNTR',
    B_POINT_TYPE = 'BPNT',
    B_RAW_TYPE = 'RAWT',
    B_RECT_TYPE = 'RECT',
    B_REF_TYPE = 'RREF',
    B_RGB_COLOR_TYPE = 'RGBC',
    B_SIZE_T_TYPE = 'SIZT',
    B_SSIZE_T_TYPE = 'SSZT',
    B_STRING_TYPE = 'CSTR',
    B_TIME_TYPE = 'TIME',
    B_VECTOR_ICON_TYPE = 'VICN',
    B_APP_FLAGS_TYPE = 'APPF',
    B_VERSION_INFO_TYPE = 'APPV',
};

// Resource type of an archived bitmap.
constexpr type_code B_BITMAP_RESOURCE_TYPE = 'BBMP';

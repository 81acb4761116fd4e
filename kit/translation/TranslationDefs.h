#pragma once

#include <SupportDefs.h>

// Types shared by the translation kit's classes.

typedef int32 translator_id;

// The group of all still-image formats, and the kit's own bitmap stream format in it.
constexpr uint32 B_TRANSLATOR_BITMAP = 'bits';
constexpr uint32 B_TRANSLATOR_ANY_TYPE = 0;

constexpr size_t B_TRANSLATION_NAME_LENGTH = 251;

// A format that a translator reads or writes. quality says how well the translator keeps
// the data of this format, capability how much of the format it understands; both 0..1.
struct translation_format
{
    uint32 type;
    uint32 group;
    float quality;
    float capability;
    char MIME[B_TRANSLATION_NAME_LENGTH];
    char name[B_TRANSLATION_NAME_LENGTH];
};

// What Identify found out about a stream: its format and the translator that reads it.
struct translator_info
{
    uint32 type;
    translator_id translator;
    uint32 group;
    float quality;
    float capability;
    char name[B_TRANSLATION_NAME_LENGTH];
    char MIME[B_TRANSLATION_NAME_LENGTH];
};

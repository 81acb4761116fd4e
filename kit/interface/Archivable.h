#pragma once

#include <SupportDefs.h>

class BMessage;

// An object that can be stored in a message and made again from it. An archive names its
// class in the string field "class"; each class reads and writes its own fields.
class BArchivable
{
public:
    BArchivable() = default;
    virtual ~BArchivable() = default;

    // B_BAD_VALUE for a NULL message; the base class adds no field.
    virtual status_t Archive(BMessage* into, bool deep = true) const;
};

typedef BArchivable* (*instantiation_func)(BMessage*);

// True when from is not NULL and its "class" field holds className.
bool validate_instantiation(BMessage* from, const char* className);

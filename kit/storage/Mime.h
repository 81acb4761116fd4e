#pragma once

#include <StorageDefs.h>

#include <string>

class BBitmap;
struct entry_ref;

enum icon_size : int32
{
    B_LARGE_ICON = 32,
    B_MINI_ICON = 16,
};

// The type of applications.
extern const char* B_APP_MIME_TYPE;
// The generic type of files of unknown content.
extern const char* B_FILE_MIME_TYPE;

// A MIME type "supertype/subtype", or a supertype alone. Types compare ignoring case.
class BMimeType
{
public:
    BMimeType();
    BMimeType(const char* type);
    virtual ~BMimeType();

    BMimeType(const BMimeType&) = delete;
    BMimeType& operator=(const BMimeType&) = delete;

    status_t SetTo(const char* type);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // NULL while uninitialised.
    const char* Type() const;
    bool IsValid() const { return fStatus == B_OK; }
    bool IsSupertypeOnly() const;
    status_t GetSupertype(BMimeType* supertype) const;
    // True for the type itself and, for a supertype, for each of its subtypes.
    bool Contains(const BMimeType* type) const;

    bool operator==(const BMimeType& type) const;
    bool operator==(const char* type) const;

    // Icons of the MIME database: for B_APP_MIME_TYPE the desktop theme's application
    // icon when one is installed, else the kit's own. icon must be a B_CMAP8 (or 32-bit)
    // bitmap of exactly the requested size.
    status_t GetIcon(BBitmap* icon, icon_size which) const;

    // A type, a supertype, or neither; "type/subtype" with the characters of RFC 2045.
    static bool IsValid(const char* type);

    // The type of a file's content, through libmagic; a file that cannot be read is
    // guessed from its name. A symbolic link is followed.
    static status_t GuessMimeType(const entry_ref* file, BMimeType* type);
    static status_t GuessMimeType(const char* filename, BMimeType* type);
    static status_t GuessMimeType(const void* buffer, int32 length, BMimeType* type);

private:
    std::string fType;
    status_t fStatus = B_NO_INIT;
};

#pragma once

#include <StorageDefs.h>

#include <memory>
#include <string>
#include <vector>

class BFile;

// The resources of an executable: typed, numbered, named blocks of data that the build
// stores in the ELF section ".velvane_rsrc" of the file (a file that holds only a
// resource blob is read too). All data is read and checked by SetTo.
class BResources
{
public:
    BResources();
    BResources(BFile* file, bool clobber = false);
    virtual ~BResources();

    BResources(const BResources&) = delete;
    BResources& operator=(const BResources&) = delete;

    // Reads the resources of file (which the caller keeps); clobber starts with none. An
    // ELF file without the section has no resources. B_BAD_DATA for a damaged section or
    // a file that is neither ELF nor a resource blob.
    status_t SetTo(BFile* file, bool clobber = false);
    status_t InitCheck() const { return fStatus; }

    // The data, owned by this object and valid until it is changed or destroyed; NULL
    // when there is no such resource.
    const void* LoadResource(type_code type, int32 id, size_t* outSize);
    const void* LoadResource(type_code type, const char* name, size_t* outSize);

    bool HasResource(type_code type, int32 id) const;
    bool HasResource(type_code type, const char* name) const;

    // The index-th resource in order of the file, or the one of type and id or name.
    bool GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
                         size_t* length) const;
    bool GetResourceInfo(type_code type, int32 id, const char** name, size_t* length) const;
    bool GetResourceInfo(type_code type, const char* name, int32* id, size_t* length) const;

    // In memory only: a resource of the same type and id is replaced.
    status_t AddResource(type_code type, int32 id, const void* data, size_t length,
                         const char* name = nullptr);
    status_t RemoveResource(type_code type, int32 id);
    int32 CountResources() const;

    struct Item;

private:
    const Item* _Find(type_code type, int32 id) const;
    const Item* _Find(type_code type, const char* name) const;

    std::vector<std::unique_ptr<Item>> fItems;
    status_t fStatus = B_NO_INIT;
};

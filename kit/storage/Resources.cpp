/*
 * Keeps the resources of an executable in memory as a list that can be searched and changed. SetTo
 * fills it: locate_blob picks the bytes, from the resource section of an ELF file or from the
 * whole of another file, and parse_resource_blob checks and splits them. An ELF file without the
 * section yields an empty blob, which stands for no resources rather than an error. Lookups by id
 * or name go through the two _Find methods, and the pointers handed out lead into the list's own
 * items. Changes stay in memory and are not written back to the file.
 */
#include "Resources.h"

#include "ElfSection.h"
#include "File.h"
#include "ResourceFormat.h"

#include <cstring>

using namespace BPrivate;

// Allocated one by one and held by unique_ptr, so that growth of fItems moves the pointers and not
// the entries. Name and data pointers handed out earlier therefore survive the adding of an
// unrelated resource.
struct BResources::Item
{
    ResourceEntry entry;
};

namespace {

status_t read_blob(BFile* file, off_t offset, size_t size, std::vector<uint8>* blob)
{
    // Tested before the resize, so that a size taken from a damaged file cannot demand a huge
    // allocation.
    if (size > kMaxResourceBlobSize)
        return B_BAD_DATA;
    blob->resize(size);
    ssize_t read = file->ReadAt(offset, blob->data(), size);
    // A short read and a read error both end as B_BAD_DATA; the status from ReadAt is not passed
    // on.
    return read == (ssize_t)size ? B_OK : B_BAD_DATA;
}

// The blob of the file: its resource section, or the whole file when it is a blob itself.
status_t locate_blob(BFile* file, std::vector<uint8>* blob)
{
    if (is_elf(file)) {
        off_t offset;
        size_t size;
        status_t status = find_elf_section(file, kResourceSectionName, &offset, &size);
        if (status == B_NAME_NOT_FOUND) {
            blob->clear();
            return B_OK;
        }
        return status == B_OK ? read_blob(file, offset, size, blob) : status;
    }
    off_t fileSize;
    // The sign is tested before the cast to uint64, and the limit before the size is narrowed to
    // size_t for read_blob.
    if (file->GetSize(&fileSize) != B_OK || fileSize < 0 || (uint64)fileSize > kMaxResourceBlobSize)
        return B_BAD_DATA;
    return read_blob(file, 0, (size_t)fileSize, blob);
}

} // namespace

BResources::BResources() = default;

BResources::BResources(BFile* file, bool clobber)
{
    SetTo(file, clobber);
}

BResources::~BResources() = default;

status_t BResources::SetTo(BFile* file, bool clobber)
{
    fItems.clear();
    if (file == nullptr)
        return fStatus = B_BAD_VALUE;
    if (file->InitCheck() != B_OK)
        return fStatus = file->InitCheck();
    if (!file->IsReadable())
        return fStatus = B_PERMISSION_DENIED;
    // Clobber skips the contents, but the file still has to pass the checks above, being readable
    // included.
    if (clobber)
        return fStatus = B_OK;

    std::vector<uint8> blob;
    status_t status = locate_blob(file, &blob);
    if (status != B_OK)
        return fStatus = status;
    std::vector<ResourceEntry> entries;
    if (!blob.empty()) {
        status = parse_resource_blob(blob.data(), blob.size(), &entries);
        if (status != B_OK)
            return fStatus = status;
    }
    // Reached only after the whole blob has parsed, so a damaged one leaves the list empty instead
    // of half filled.
    for (ResourceEntry& entry : entries)
        fItems.push_back(std::make_unique<Item>(Item{std::move(entry)}));
    return fStatus = B_OK;
}

const BResources::Item* BResources::_Find(type_code type, int32 id) const
{
    for (const auto& item : fItems) {
        if (item->entry.type == type && item->entry.id == id)
            return item.get();
    }
    return nullptr;
}

const BResources::Item* BResources::_Find(type_code type, const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Names need not be unique within a type: the first match in list order wins. An empty name
    // finds the first resource of the type that has no name.
    for (const auto& item : fItems) {
        if (item->entry.type == type && item->entry.name == name)
            return item.get();
    }
    return nullptr;
}

namespace {

const void* data_of(const ResourceEntry& entry, size_t* outSize)
{
    // Set only for a resource that was found; on a miss LoadResource returns NULL and leaves
    // *outSize as it was.
    if (outSize != nullptr)
        *outSize = entry.data.size();
    // An empty resource still yields a pointer that is not NULL.
    static const uint8 kEmpty = 0;
    return entry.data.empty() ? &kEmpty : entry.data.data();
}

} // namespace

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize)
{
    const Item* item = _Find(type, id);
    return item != nullptr ? data_of(item->entry, outSize) : nullptr;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
    const Item* item = _Find(type, name);
    return item != nullptr ? data_of(item->entry, outSize) : nullptr;
}

bool BResources::HasResource(type_code type, int32 id) const
{
    return _Find(type, id) != nullptr;
}

bool BResources::HasResource(type_code type, const char* name) const
{
    return _Find(type, name) != nullptr;
}

bool BResources::GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
                                 size_t* length) const
{
    // False past the end lets a caller count up from 0 until the call fails. The output pointers
    // are optional, and nothing is stored through them on failure.
    if (index < 0 || (size_t)index >= fItems.size())
        return false;
    const ResourceEntry& entry = fItems[index]->entry;
    if (type != nullptr)
        *type = entry.type;
    if (id != nullptr)
        *id = entry.id;
    if (name != nullptr)
        *name = entry.name.c_str();
    if (length != nullptr)
        *length = entry.data.size();
    return true;
}

bool BResources::GetResourceInfo(type_code type, int32 id, const char** name, size_t* length) const
{
    const Item* item = _Find(type, id);
    if (item == nullptr)
        return false;
    if (name != nullptr)
        *name = item->entry.name.c_str();
    if (length != nullptr)
        *length = item->entry.data.size();
    return true;
}

bool BResources::GetResourceInfo(type_code type, const char* name, int32* id, size_t* length) const
{
    const Item* item = _Find(type, name);
    if (item == nullptr)
        return false;
    if (id != nullptr)
        *id = item->entry.id;
    if (length != nullptr)
        *length = item->entry.data.size();
    return true;
}

status_t BResources::AddResource(type_code type, int32 id, const void* data, size_t length,
                                 const char* name)
{
    if (fStatus != B_OK)
        return fStatus;
    // Null data is accepted with length 0 and makes an empty resource. The name limit is the one
    // parse_entry applies, 255 bytes without the closing NUL.
    if ((data == nullptr && length > 0) ||
        (name != nullptr && std::strlen(name) > kMaxResourceNameLength))
        return B_BAD_VALUE;
    RemoveResource(type, id);
    auto item = std::make_unique<Item>();
    item->entry.type = type;
    item->entry.id = id;
    item->entry.name = name != nullptr ? name : "";
    const uint8* bytes = static_cast<const uint8*>(data);
    item->entry.data.assign(bytes, bytes + length);
    // A replacement goes to the end of the list, not to its old place. With three resources,
    // replacing the one at index 0 gives it index 2 and moves the other two down by one.
    fItems.push_back(std::move(item));
    return B_OK;
}

status_t BResources::RemoveResource(type_code type, int32 id)
{
    for (auto it = fItems.begin(); it != fItems.end(); ++it) {
        if ((*it)->entry.type == type && (*it)->entry.id == id) {
            // Frees the entry together with any name or data pointer handed out for it. The loop
            // must end here, as erase makes its iterator invalid.
            fItems.erase(it);
            return B_OK;
        }
    }
    return B_ENTRY_NOT_FOUND;
}

int32 BResources::CountResources() const
{
    return (int32)fItems.size();
}

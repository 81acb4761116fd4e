/*
 * Keeps raw pointers in a std::vector and addresses them through int32 indexes and counts. Copying
 * a list copies just the pointers, so both lists then refer to the same items.
 */
#pragma once

#include <vector>

#include "SupportDefs.h"

// An ordered list of untyped pointers; it never owns what the pointers point to.
class BList
{
public:
    BList() = default;
    explicit BList(int32 initialAllocation);

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);
    bool AddList(const BList* list);
    bool RemoveItem(void* item);
    // An integer argument selects this overload, so RemoveItem(0) means position 0 and not a
    // search for a null pointer.
    void* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count);
    bool ReplaceItem(int32 index, void* item);
    void MakeEmpty();

    void* ItemAt(int32 index) const;
    void* FirstItem() const;
    void* LastItem() const;
    void* Items() const;
    bool HasItem(const void* item) const;
    int32 IndexOf(const void* item) const;
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    void SortItems(int (*compare)(const void*, const void*));
    void DoForEach(bool (*function)(void* item));

private:
    std::vector<void*> fItems;
};

/*
 * An ordered list of untyped pointers on top of a vector. It stores the pointers and never frees
 * what they point to, so removing an item or emptying the list leaves the objects to the caller.
 * Index arguments are checked, and a bad one gives false or null instead of reaching the vector.
 */
#include "List.h"

#include <algorithm>

BList::BList(int32 initialAllocation)
{
    if (initialAllocation > 0)
        fItems.reserve(static_cast<size_t>(initialAllocation));
}

bool BList::AddItem(void* item)
{
    fItems.push_back(item);
    return true;
}

bool BList::AddItem(void* item, int32 index)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    return true;
}

bool BList::AddList(const BList* list)
{
    if (list == nullptr)
        return false;
    fItems.insert(fItems.end(), list->fItems.begin(), list->fItems.end());
    return true;
}

bool BList::RemoveItem(void* item)
{
    // Takes out the first occurrence; further copies of the same pointer stay.
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    fItems.erase(fItems.begin() + index);
    return true;
}

void* BList::RemoveItem(int32 index)
{
    // The null for a bad index looks the same as a stored null pointer, so a list that holds nulls
    // needs CountItems to tell them apart.
    if (index < 0 || index >= CountItems())
        return nullptr;
    void* item = fItems[static_cast<size_t>(index)];
    fItems.erase(fItems.begin() + index);
    return item;
}

bool BList::RemoveItems(int32 index, int32 count)
{
    if (index < 0 || count < 0 || index > CountItems())
        return false;
    // A count that is too large is cut to what is left: with 5 items, index 3 and count 10 remove
    // 2. An index equal to the count removes nothing and still succeeds.
    count = std::min(count, CountItems() - index);
    fItems.erase(fItems.begin() + index, fItems.begin() + index + count);
    return true;
}

bool BList::ReplaceItem(int32 index, void* item)
{
    if (index < 0 || index >= CountItems())
        return false;
    fItems[static_cast<size_t>(index)] = item;
    return true;
}

void BList::MakeEmpty()
{
    fItems.clear();
}

void* BList::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[static_cast<size_t>(index)];
}

void* BList::FirstItem() const
{
    return fItems.empty() ? nullptr : fItems.front();
}
void* BList::LastItem() const
{
    return fItems.empty() ? nullptr : fItems.back();
}
void* BList::Items() const
{
    // Points at the vector's own storage, so it goes stale once the list grows or is otherwise
    // restructured.
    return const_cast<void**>(fItems.data());
}

bool BList::HasItem(const void* item) const
{
    return IndexOf(item) >= 0;
}

int32 BList::IndexOf(const void* item) const
{
    // Compares the pointers themselves, not the objects behind them.
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

// Items that compare equal keep their order. The comparison returns a negative, zero or positive
// number, of which negative means that the first goes before the second.
void BList::SortItems(int (*compare)(const void*, const void*))
{
    // The comparison receives pointers to the items, as qsort() would pass them.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [compare](void* a, void* b) { return compare(&a, &b) < 0; });
}

void BList::DoForEach(bool (*function)(void* item))
{
    // A true result from function ends the walk. The function must not add or remove items, which
    // would invalidate the loop's iterators.
    for (void* item : fItems) {
        if (function(item))
            break;
    }
}

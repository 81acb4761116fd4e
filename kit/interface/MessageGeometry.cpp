/*
 * Stores rectangles and points in a BMessage as plain float arrays and reads them back. The Add
 * and Replace functions build the array in a fixed order, and the Find functions share one
 * template that checks the item's size before using its bytes. The overloads without an index read
 * item 0.
 */
#include <MessageGeometry.h>

#include <cstring>

namespace {

// N is the number of floats in a T. On failure out is left untouched, so a caller can preset a
// default.
template <typename T, int N>
status_t FindFloats(const BMessage* message, const char* name, type_code type, int32 index, T* out)
{
    if (message == NULL || out == NULL)
        return B_BAD_VALUE;
    const void* data = NULL;
    ssize_t size = 0;
    status_t status = message->FindData(name, type, index, &data, &size);
    if (status != B_OK)
        return status;
    // Must come before the copy below, which reads N floats whatever the item holds.
    if (size != (ssize_t)(N * sizeof(float)))
        return B_BAD_DATA;
    float values[N];
    // Copying the bytes avoids assuming that the message keeps its data aligned for floats.
    memcpy(values, data, sizeof(values));
    // The unused branch is discarded at compile time, so T needs only the Set() that matches N.
    if constexpr (N == 4)
        out->Set(values[0], values[1], values[2], values[3]);
    else
        out->Set(values[0], values[1]);
    return B_OK;
}

} // namespace

status_t AddRect(BMessage* message, const char* name, BRect rect)
{
    if (message == NULL)
        return B_BAD_VALUE;
    // Edge by edge, so the stored order doesn't depend on how BRect lays out its members.
    const float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return message->AddData(name, B_RECT_TYPE, values, sizeof(values));
}

status_t FindRect(const BMessage* message, const char* name, int32 index, BRect* rect)
{
    return FindFloats<BRect, 4>(message, name, B_RECT_TYPE, index, rect);
}

status_t FindRect(const BMessage* message, const char* name, BRect* rect)
{
    return FindRect(message, name, 0, rect);
}

status_t ReplaceRect(BMessage* message, const char* name, BRect rect)
{
    if (message == NULL)
        return B_BAD_VALUE;
    const float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return message->ReplaceData(name, B_RECT_TYPE, values, sizeof(values));
}

bool HasRect(const BMessage* message, const char* name, int32 index)
{
    // Checks name, type and index but not the size, so FindRect() can still return B_BAD_DATA for
    // an item reported here.
    return message != NULL && message->HasData(name, B_RECT_TYPE, index);
}

status_t AddPoint(BMessage* message, const char* name, BPoint point)
{
    if (message == NULL)
        return B_BAD_VALUE;
    const float values[2] = {point.x, point.y};
    return message->AddData(name, B_POINT_TYPE, values, sizeof(values));
}

status_t FindPoint(const BMessage* message, const char* name, int32 index, BPoint* point)
{
    return FindFloats<BPoint, 2>(message, name, B_POINT_TYPE, index, point);
}

status_t FindPoint(const BMessage* message, const char* name, BPoint* point)
{
    return FindPoint(message, name, 0, point);
}

status_t ReplacePoint(BMessage* message, const char* name, BPoint point)
{
    if (message == NULL)
        return B_BAD_VALUE;
    const float values[2] = {point.x, point.y};
    return message->ReplaceData(name, B_POINT_TYPE, values, sizeof(values));
}

bool HasPoint(const BMessage* message, const char* name, int32 index)
{
    return message != NULL && message->HasData(name, B_POINT_TYPE, index);
}

// Declared by the application kit, which knows nothing of points.
BPoint BMessage::DropPoint(BPoint* offset) const
{
    // The offset is optional and is settled before the drop point is looked up, so it is set even
    // when the function returns B_ORIGIN for a message without a drop point.
    if (offset != NULL && FindPoint(this, "_drop_offset_", offset) != B_OK)
        *offset = B_ORIGIN;
    float x = 0;
    float y = 0;
    if (!GetDropPoint(&x, &y))
        return B_ORIGIN;
    return BPoint(x, y);
}

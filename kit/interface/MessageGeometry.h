#pragma once

#include <Message.h>
#include <Rect.h>

// Rectangles and points in messages. B_RECT_TYPE data is four floats (left, top, right,
// bottom), B_POINT_TYPE data two floats (x, y), in the machine's byte order. The Find
// functions return what BMessage::FindData returns, and B_BAD_DATA for items of the wrong
// size.

status_t AddRect(BMessage* message, const char* name, BRect rect);
status_t FindRect(const BMessage* message, const char* name, int32 index, BRect* rect);
status_t FindRect(const BMessage* message, const char* name, BRect* rect);
status_t ReplaceRect(BMessage* message, const char* name, BRect rect);
bool HasRect(const BMessage* message, const char* name, int32 index = 0);

status_t AddPoint(BMessage* message, const char* name, BPoint point);
status_t FindPoint(const BMessage* message, const char* name, int32 index, BPoint* point);
status_t FindPoint(const BMessage* message, const char* name, BPoint* point);
status_t ReplacePoint(BMessage* message, const char* name, BPoint point);
bool HasPoint(const BMessage* message, const char* name, int32 index = 0);

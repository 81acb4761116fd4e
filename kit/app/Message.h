#pragma once

#include <sys/types.h>

#include <memory>

#include <AppDefs.h>
#include <EntryRef.h>
#include <MessageBody.h>
#include <Messenger.h>
#include <OS.h>
#include <String.h>
#include <TypeConstants.h>

class BPoint;
class BRect;

namespace BPrivate {
struct ReplySlot;
struct ReplyToken;
} // namespace BPrivate

// A message: a code (`what`) and named fields, each holding one or more items of one type.
//
// Types: the integers, bool, float, double, strings (B_STRING_TYPE, stored with their
// terminating NUL), pointers (B_POINTER_TYPE, only meaningful in this process), messengers
// (B_MESSENGER_TYPE), messages (B_MESSAGE_TYPE, stored flattened), entry_refs (B_REF_TYPE)
// and raw data under any type code. Geometry belongs to the interface kit, which adds its
// own AddRect/FindRect/AddPoint/FindPoint on top of AddData/FindData with these layouts:
// B_RECT_TYPE is four floats (left, top, right, bottom), B_POINT_TYPE two floats (x, y).
// The interface kit also defines DropPoint(), declared here.
//
// Find operations return B_NAME_NOT_FOUND for a missing field, B_BAD_TYPE for a field of
// another type and B_BAD_INDEX for a missing item. The Get operations return a default.
class BMessage
{
public:
    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    virtual ~BMessage();

    uint32 what;

    // Field information.
    status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
                     int32* countFound = NULL) const;
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound,
                     bool* fixedSize) const;
    int32 CountNames(type_code type) const;
    bool IsEmpty() const;
    status_t MakeEmpty();
    bool HasData(const char* name, type_code type, int32 index = 0) const;
    void PrintToStream() const;

    status_t Rename(const char* oldName, const char* newName);
    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0);

    // Generic data: every typed operation below is built on these.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);

    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const BString& string);
    status_t AddInt8(const char* name, int8 value);
    status_t AddUInt8(const char* name, uint8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddUInt16(const char* name, uint16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddUInt32(const char* name, uint32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddUInt64(const char* name, uint64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddMessenger(const char* name, BMessenger messenger);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddMessage(const char* name, const BMessage* message);

    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, BString* string) const;
    status_t FindString(const char* name, BString* string) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindUInt8(const char* name, int32 index, uint8* value) const;
    status_t FindUInt8(const char* name, uint8* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindUInt16(const char* name, int32 index, uint16* value) const;
    status_t FindUInt16(const char* name, uint16* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindUInt32(const char* name, int32 index, uint32* value) const;
    status_t FindUInt32(const char* name, uint32* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindUInt64(const char* name, int32 index, uint64* value) const;
    status_t FindUInt64(const char* name, uint64* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
    status_t FindMessenger(const char* name, BMessenger* messenger) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t FindMessage(const char* name, BMessage* message) const;

    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const char* string);
    status_t ReplaceString(const char* name, int32 index, const BString& string);
    status_t ReplaceString(const char* name, const BString& string);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
    status_t ReplaceUInt32(const char* name, uint32 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplaceMessenger(const char* name, int32 index, BMessenger messenger);
    status_t ReplaceMessenger(const char* name, BMessenger messenger);
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    status_t ReplaceMessage(const char* name, const BMessage* message);

    bool HasString(const char* name, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasDouble(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasMessenger(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;

    const char* GetString(const char* name, const char* defaultValue = NULL) const;
    const char* GetString(const char* name, int32 index, const char* defaultValue) const;
    int8 GetInt8(const char* name, int8 defaultValue) const;
    int16 GetInt16(const char* name, int16 defaultValue) const;
    int32 GetInt32(const char* name, int32 defaultValue) const;
    int32 GetInt32(const char* name, int32 index, int32 defaultValue) const;
    uint32 GetUInt32(const char* name, uint32 defaultValue) const;
    int64 GetInt64(const char* name, int64 defaultValue) const;
    bool GetBool(const char* name, bool defaultValue = false) const;
    float GetFloat(const char* name, float defaultValue) const;
    double GetDouble(const char* name, double defaultValue) const;
    const void* GetPointer(const char* name, const void* defaultValue = NULL) const;

    // Delivery information.
    bool WasDelivered() const { return fWasDelivered; }
    bool IsSourceRemote() const { return fIsSourceRemote; }
    bool IsSourceWaiting() const;
    bool IsReply() const { return fIsReply; }
    const BMessage* Previous() const { return fPrevious.get(); }
    BMessenger ReturnAddress() const { return fReplyTo; }
    bool WasDropped() const { return fWasDropped; }
    // Defined by the interface kit (Point.h): the drop point in screen coordinates, and
    // in *offset the grab offset stored under "_drop_offset_" when there is one.
    BPoint DropPoint(BPoint* offset = NULL) const;
    // The interface kit marks a message dropped by a drag and drop with its point.
    void SetDropInfo(float x, float y);
    bool GetDropPoint(float* x, float* y) const;

    // Replies go to the sender: to its waiting SendMessage, or to its reply address.
    // B_BAD_REPLY when the message has neither, B_DUPLICATE_REPLY for a second reply to a
    // waiting sender.
    status_t SendReply(uint32 command, BHandler* replyTo = NULL);
    status_t SendReply(BMessage* reply, BHandler* replyTo = NULL,
                       bigtime_t timeout = B_INFINITE_TIMEOUT);
    status_t SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout = B_INFINITE_TIMEOUT);
    status_t SendReply(uint32 command, BMessage* replyToReply);
    status_t SendReply(BMessage* reply, BMessage* replyToReply,
                       bigtime_t sendTimeout = B_INFINITE_TIMEOUT,
                       bigtime_t replyTimeout = B_INFINITE_TIMEOUT);

    // Flattened form: begins with the four bytes "1BOF", then the code, the delivery
    // information and the fields. Pointer fields are written as they are; they are only
    // meaningful when read back in the same process.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    // Reads a flattened message of at most `size` bytes, which may be untrusted:
    // malformed, truncated or oversized data fails with B_BAD_DATA (B_NOT_A_MESSAGE
    // without the leading "1BOF") and leaves the message empty. With
    // kDropPointers, pointer fields are discarded (what came from another process).
    enum
    {
        kKeepPointers = 0,
        kDropPointers = 1
    };
    status_t Unflatten(const char* buffer, ssize_t size, uint32 flags = kKeepPointers);
    // Trusted data only: the size is taken from the buffer's own header.
    status_t Unflatten(const char* buffer);

    // Kit internals (loopers, messengers, the application socket).
    int32 TargetToken() const { return fTargetToken; }
    void SetTargetToken(int32 token) { fTargetToken = token; }
    void SetReplyTo(const BMessenger& replyTo) { fReplyTo = replyTo; }
    void SetDelivered(bool delivered) { fWasDelivered = delivered; }
    void SetSourceRemote(bool remote) { fIsSourceRemote = remote; }
    void SetReply(bool isReply) { fIsReply = isReply; }
    void SetPrevious(const BMessage& previous);
    void SetReplySlot(std::shared_ptr<BPrivate::ReplyToken> token) { fReplyToken = token; }
    std::shared_ptr<BPrivate::ReplyToken> ReplySlotToken() const { return fReplyToken; }

private:
    status_t _FindTyped(const char* name, type_code type, int32 index, void* value,
                        size_t size) const;
    status_t _ReplaceTyped(const char* name, type_code type, int32 index, const void* value,
                           size_t size);
    void _CopyDelivery(const BMessage& other);

    BPrivate::MessageBody fBody;
    BMessenger fReplyTo;
    std::shared_ptr<BPrivate::ReplyToken> fReplyToken;
    std::unique_ptr<BMessage> fPrevious;
    int32 fTargetToken = BMessenger::kPreferredHandler;
    float fDropX = 0;
    float fDropY = 0;
    bool fWasDropped = false;
    bool fWasDelivered = false;
    bool fIsSourceRemote = false;
    bool fIsReply = false;
};

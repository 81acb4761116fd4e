#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <Message.h>

// The largest single allocation of the watching thread, so that a test can tell what
// untrusted bytes made the code ask for, whether or not the system would grant it.
// The address and thread sanitizers bring their own operator new, which must not be
// replaced: there the plain build is the watch.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kWatchesAllocations = false;
#else
constexpr bool kWatchesAllocations = true;
#endif
namespace {
thread_local bool tWatchAllocations = false;
thread_local size_t tLargestAllocation = 0;
} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(size_t size)
{
    if (tWatchAllocations)
        tLargestAllocation = std::max(tLargestAllocation, size);
    void* block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// Not inlined: GCC would then see free() given what operator new returned, and warn.
[[gnu::noinline]] void operator delete(void* block) noexcept
{
    std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
#endif

namespace {

std::vector<char> flatten(const BMessage& message)
{
    std::vector<char> buffer(message.FlattenedSize());
    EXPECT_EQ(message.Flatten(buffer.data(), buffer.size()), B_OK);
    return buffer;
}

BMessage sample()
{
    BMessage message('smpl');
    message.AddInt8("marrowfern:channel", -1);
    message.AddInt8("marrowfern:value", 127);
    message.AddInt16("short", -300);
    message.AddInt32("be:producer", 12);
    message.AddInt32("be:producer", 13);
    message.AddInt64("long", INT64_MIN);
    message.AddBool("flag", true);
    message.AddFloat("float", 1.5f);
    message.AddDouble("double", -2.25);
    message.AddString("be:type", "producer");
    message.AddString("be:type", BString("consumer"));
    message.AddPointer("marrowfern:source", &message);
    const float rect[4] = {1, 2, 3, 4};
    message.AddData("frame", B_RECT_TYPE, rect, sizeof(rect));
    message.AddData("blob", 'BLOB', "abc", 3, false);
    message.AddData("blob", 'BLOB', "de", 2, false);
    entry_ref ref(5, 6, "image.png");
    ref.set_directory_path("/tmp/pictures");
    message.AddRef("refs", &ref);
    BMessage inner('innr');
    inner.AddString("name", "view");
    message.AddMessage("inner", &inner);
    return message;
}

void expect_sample(const BMessage& message, bool withPointer)
{
    EXPECT_EQ(message.what, uint32('smpl'));
    EXPECT_EQ(message.GetInt8("marrowfern:channel", 0), -1);
    EXPECT_EQ(message.GetInt8("marrowfern:value", 0), 127);
    EXPECT_EQ(message.GetInt16("short", 0), -300);
    EXPECT_EQ(message.GetInt32("be:producer", 1, 0), 13);
    EXPECT_EQ(message.GetInt64("long", 0), INT64_MIN);
    EXPECT_TRUE(message.GetBool("flag"));
    EXPECT_EQ(message.GetFloat("float", 0), 1.5f);
    EXPECT_EQ(message.GetDouble("double", 0), -2.25);
    EXPECT_STREQ(message.GetString("be:type", 1, ""), "consumer");
    EXPECT_EQ(message.HasPointer("marrowfern:source"), withPointer);
    const void* data;
    ssize_t size;
    ASSERT_EQ(message.FindData("blob", 'BLOB', 1, &data, &size), B_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "de");
    entry_ref ref;
    ASSERT_EQ(message.FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref.device, 5);
    EXPECT_EQ(ref.directory, 6u);
    EXPECT_STREQ(ref.name, "image.png");
    EXPECT_STREQ(ref.directory_path, "/tmp/pictures");
    BMessage inner;
    ASSERT_EQ(message.FindMessage("inner", &inner), B_OK);
    EXPECT_EQ(inner.what, uint32('innr'));
    EXPECT_STREQ(inner.GetString("name"), "view");
}

TEST(MessageTest, FieldsKeepTheirTypesAndItems)
{
    BMessage message = sample();
    expect_sample(message, true);
    void* pointer = nullptr;
    EXPECT_EQ(message.FindPointer("marrowfern:source", &pointer), B_OK);
    EXPECT_EQ(pointer, &message);

    type_code type;
    int32 count;
    bool fixed;
    ASSERT_EQ(message.GetInfo("be:type", &type, &count, &fixed), B_OK);
    EXPECT_EQ(type, B_STRING_TYPE);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(fixed);
    ASSERT_EQ(message.GetInfo("be:producer", &type, &count, &fixed), B_OK);
    EXPECT_EQ(type, B_INT32_TYPE);
    EXPECT_TRUE(fixed);
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 14);
    EXPECT_EQ(message.CountNames(B_INT8_TYPE), 2);
    char* name;
    ASSERT_EQ(message.GetInfo(B_STRING_TYPE, 0, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "be:type");
    EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 1, &name, &type, &count), B_BAD_INDEX);
    EXPECT_EQ(message.GetInfo(B_TIME_TYPE, 0, &name, &type, &count), B_BAD_TYPE);
}

struct FindCase
{
    const char* name;
    int32 index;
    status_t expected;
};

TEST(MessageTest, FindReportsWhatIsWrong)
{
    BMessage message = sample();
    const FindCase cases[] = {
        {"be:producer", 0, B_OK},         {"be:producer", 1, B_OK},
        {"be:producer", 2, B_BAD_INDEX},  {"be:producer", -1, B_BAD_INDEX},
        {"missing", 0, B_NAME_NOT_FOUND}, {"be:type", 0, B_BAD_TYPE},
        {"frame", 0, B_BAD_TYPE},
    };
    for (const FindCase& c : cases) {
        int32 value;
        EXPECT_EQ(message.FindInt32(c.name, c.index, &value), c.expected) << c.name << c.index;
    }
    EXPECT_EQ(message.GetInt32("missing", 42), 42);
    EXPECT_STREQ(message.GetString("missing", "none"), "none");
}

TEST(MessageTest, AddReplaceAndRemove)
{
    BMessage message('test');
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.AddInt32("value", 1), B_OK);
    EXPECT_EQ(message.AddString("value", "text"), B_BAD_TYPE);
    EXPECT_EQ(message.AddInt32("", 1), B_BAD_VALUE);
    EXPECT_EQ(message.AddData("fixed", 'FIXD', "ab", 2, true), B_OK);
    EXPECT_EQ(message.AddData("fixed", 'FIXD', "abc", 3, true), B_BAD_VALUE);
    EXPECT_EQ(message.ReplaceInt32("value", 7), B_OK);
    EXPECT_EQ(message.GetInt32("value", 0), 7);
    EXPECT_EQ(message.ReplaceInt32("value", 1, 7), B_BAD_INDEX);
    EXPECT_EQ(message.AddString("text", "short"), B_OK);
    EXPECT_EQ(message.AddString("text", "second"), B_OK);
    EXPECT_EQ(message.ReplaceString("text", 0, "a much longer text"), B_OK);
    EXPECT_STREQ(message.GetString("text", 0, ""), "a much longer text");
    EXPECT_STREQ(message.GetString("text", 1, ""), "second");
    EXPECT_EQ(message.RemoveData("text", 0), B_OK);
    EXPECT_STREQ(message.GetString("text", 0, ""), "second");
    EXPECT_EQ(message.RemoveData("text", 0), B_OK);
    EXPECT_FALSE(message.HasString("text"));
    EXPECT_EQ(message.RemoveName("value"), B_OK);
    EXPECT_EQ(message.RemoveName("value"), B_NAME_NOT_FOUND);
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
}

TEST(MessageTest, CopiesAreIndependent)
{
    BMessage original = sample();
    BMessage copy(original);
    copy.ReplaceInt32("be:producer", 99);
    BMessage assigned;
    assigned = original;
    assigned.RemoveName("be:type");
    expect_sample(original, true);
    EXPECT_EQ(copy.GetInt32("be:producer", 0), 99);
    EXPECT_TRUE(original.HasString("be:type"));
}

TEST(MessageTest, FlattenRoundTrip)
{
    BMessage message = sample();
    message.SetDropInfo(10.5f, 20);
    std::vector<char> bytes = flatten(message);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(bytes.data(), "1BOF", 4), 0);

    BMessage local;
    ASSERT_EQ(local.Unflatten(bytes.data(), bytes.size()), B_OK);
    expect_sample(local, true);
    float x, y;
    ASSERT_TRUE(local.GetDropPoint(&x, &y));
    EXPECT_EQ(x, 10.5f);
    EXPECT_EQ(y, 20);
    BMessage trusted;
    ASSERT_EQ(trusted.Unflatten(bytes.data()), B_OK);
    expect_sample(trusted, true);

    BMessage remote;
    ASSERT_EQ(remote.Unflatten(bytes.data(), bytes.size(), BMessage::kDropPointers), B_OK);
    expect_sample(remote, false);
}

TEST(MessageTest, UnflattenRejectsEveryTruncation)
{
    std::vector<char> bytes = flatten(sample());
    for (size_t size = 0; size < bytes.size(); size++) {
        // A copy of exactly `size` bytes, so that any read past it is caught by ASan.
        std::vector<char> cut(bytes.begin(), bytes.begin() + size);
        BMessage message;
        EXPECT_NE(message.Unflatten(cut.data(), cut.size()), B_OK) << size;
        EXPECT_TRUE(message.IsEmpty());
    }
}

TEST(MessageTest, UnflattenRejectsBadHeadersAndLengths)
{
    std::vector<char> good = flatten(sample());
    auto patched = [&](size_t offset, uint32 value) {
        std::vector<char> bytes = good;
        std::memcpy(bytes.data() + offset, &value, sizeof(value));
        return bytes;
    };
    BMessage message;
    std::vector<char> badMagic = good;
    badMagic[0] = 'X';
    EXPECT_EQ(message.Unflatten(badMagic.data(), badMagic.size()), B_NOT_A_MESSAGE);
    // Total size larger than the buffer, smaller than a header, absurd field counts.
    EXPECT_EQ(message.Unflatten(patched(4, good.size() + 1).data(), good.size()), B_BAD_DATA);
    EXPECT_EQ(message.Unflatten(patched(4, 3).data(), good.size()), B_BAD_DATA);
    EXPECT_EQ(message.Unflatten(patched(12, 0xfffffff0).data(), good.size()), B_BAD_DATA);
    EXPECT_EQ(message.Unflatten(patched(16, 0xffffffff).data(), good.size()), B_BAD_DATA);
    // Trailing garbage inside the declared size.
    std::vector<char> longer = good;
    longer.resize(good.size() + 8, 0);
    uint32 total = longer.size();
    std::memcpy(longer.data() + 4, &total, 4);
    EXPECT_EQ(message.Unflatten(longer.data(), longer.size()), B_BAD_DATA);
}

TEST(MessageTest, ItemCountOfAVariableSizeFieldIsBoundedByTheBuffer)
{
    BMessage message('blob');
    message.AddData("blob", 'BLOB', "abc", 3, false);
    std::vector<char> bytes = flatten(message);
    // Header (20 bytes), then the field: type, flags, name length, the name "blob", count.
    const size_t countAt = 20 + 4 + 1 + 1 + 4;
    uint32 count;
    std::memcpy(&count, bytes.data() + countAt, sizeof(count));
    ASSERT_EQ(count, 1u);
    count = 0x7FFFFFFF;
    std::memcpy(bytes.data() + countAt, &count, sizeof(count));

    BMessage claimed;
    tLargestAllocation = 0;
    tWatchAllocations = true;
    status_t status = claimed.Unflatten(bytes.data(), bytes.size());
    tWatchAllocations = false;
    EXPECT_EQ(status, B_BAD_DATA);
    EXPECT_TRUE(claimed.IsEmpty());
    // Nothing in a buffer of a few dozen bytes justifies more than a few hundred.
    if (kWatchesAllocations) {
        EXPECT_LT(tLargestAllocation, 4096u) << bytes.size() << " bytes";
    }
}

TEST(MessageTest, UnflattenSurvivesMutations)
{
    std::vector<char> good = flatten(sample());
    std::mt19937 random(1234);
    for (int round = 0; round < 20000; round++) {
        std::vector<char> bytes = good;
        int edits = 1 + random() % 4;
        for (int i = 0; i < edits; i++) {
            size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes[at] ^= static_cast<char>(1 << (random() % 8));
                break;
            case 2: {
                uint32 value = random() % 2 ? 0xffffffff : random() % 64;
                if (at + 4 <= bytes.size())
                    std::memcpy(bytes.data() + at, &value, 4);
                break;
            }
            default:
                bytes.resize(at + 1);
            }
        }
        BMessage message;
        if (message.Unflatten(bytes.data(), bytes.size(), BMessage::kDropPointers) != B_OK) {
            EXPECT_TRUE(message.IsEmpty());
            continue;
        }
        // Whatever was accepted must be safe to read and to flatten again.
        EXPECT_FALSE(message.HasPointer("marrowfern:source"));
        const char* text;
        for (int32 i = 0; message.FindString("be:type", i, &text) == B_OK; i++)
            EXPECT_LT(std::strlen(text), bytes.size());
        entry_ref ref;
        message.FindRef("refs", &ref);
        BMessage inner;
        message.FindMessage("inner", &inner);
        std::vector<char> again = flatten(message);
        BMessage reread;
        EXPECT_EQ(reread.Unflatten(again.data(), again.size()), B_OK);
    }
}

TEST(MessageTest, MessageInsideRemoteMessageLosesPointers)
{
    BMessage inner('innr');
    inner.AddPointer("pointer", &inner);
    BMessage outer('outr');
    outer.AddMessage("inner", &inner);
    std::vector<char> bytes = flatten(outer);
    BMessage remote;
    ASSERT_EQ(remote.Unflatten(bytes.data(), bytes.size(), BMessage::kDropPointers), B_OK);
    remote.SetSourceRemote(true);
    BMessage found;
    ASSERT_EQ(remote.FindMessage("inner", &found), B_OK);
    EXPECT_FALSE(found.HasPointer("pointer"));
    EXPECT_TRUE(found.IsSourceRemote());
}

} // namespace

#include <gtest/gtest.h>

#include <MidiIconCodec.h>

namespace {

struct Base64Case
{
    const char* bytes;
    const char* text;
};

// The test vectors of RFC 4648.
const Base64Case kBase64[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(MidiIconCodec, Base64BothWays)
{
    for (const Base64Case& c : kBase64) {
        EXPECT_EQ(BPrivate::encode_base64(c.bytes), c.text);
        std::string bytes;
        ASSERT_TRUE(BPrivate::decode_base64(c.text, &bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes);
    }
    std::string binary;
    for (int i = 0; i < 256; i++)
        binary += char(i);
    std::string back;
    ASSERT_TRUE(BPrivate::decode_base64(BPrivate::encode_base64(binary).c_str(), &back));
    EXPECT_EQ(back, binary);
}

TEST(MidiIconCodec, Base64RejectsForeignCharacters)
{
    std::string bytes;
    EXPECT_FALSE(BPrivate::decode_base64("Zm9v*", &bytes));
}

} // namespace

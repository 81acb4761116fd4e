#include "Fixtures.h"

#include <Bitmap.h>
#include <ImageDecoderProcess.h>
#include <TranslationUtils.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string le16(uint32 v)
{
    return {(char)v, (char)(v >> 8)};
}

std::string le32(uint32 v)
{
    return le16(v) + le16(v >> 16);
}

// A TIFF whose width times height does not fit in 64 bits.
std::string overflowing_tiff()
{
    return std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(4) + le32(1) +
           le32(0xFFFFFFFF) + le16(257) + le16(4) + le32(1) + le32(0xFFFFFFFF) + le32(0) +
           std::string(64, '\0');
}

// 35 bytes that SDL2_image reads as 30000 x 30000 (2.7 GB): its comments end at a
// carriage return, and behind it lies a second size for a reader that skips to the line feed.
std::string bomb_pnm()
{
    return std::string("P6 #\r30000 30000\n 1 1 255\n") + std::string(9, '\x7f');
}

BImageDecoderProcess real_decoder(bigtime_t timeout = 30000000)
{
    BImageDecoderProcess::Limits limits = BImageDecoderProcess::kDefaultLimits;
    limits.timeout = timeout;
    return BImageDecoderProcess(REAL_DECODER, limits);
}

struct Outcome
{
    const char* file;
    status_t expected;
};

TEST(DecoderProcessTest, GoodImagesComeBackAsTheyDecodeHere)
{
    fixtures::TempDir dir;
    for (const char* kind : {"png", "jpg", "bmp"}) {
        SCOPED_TRACE(kind);
        std::string path = dir / (std::string("good.") + kind);
        ASSERT_TRUE(fixtures::write_image(path, kind));
        BBitmap* decoded = nullptr;
        ASSERT_EQ(B_OK, real_decoder().DecodeFile(path.c_str(), &decoded));
        std::unique_ptr<BBitmap> there(decoded);
        std::unique_ptr<BBitmap> here(BTranslationUtils::GetBitmapFile(path.c_str()));
        ASSERT_NE(nullptr, here);
        ASSERT_EQ(B_RGBA32, there->ColorSpace());
        ASSERT_EQ(here->Bounds(), there->Bounds());
        ASSERT_EQ(here->BitsLength(), there->BitsLength());
        EXPECT_EQ(0, std::memcmp(here->Bits(), there->Bits(), here->BitsLength()));
    }
}

TEST(DecoderProcessTest, HostileFilesFailWithAStatus)
{
    fixtures::TempDir dir;
    fixtures::write_all(dir / "bomb.pnm", bomb_pnm());
    ASSERT_EQ(35u, bomb_pnm().size());
    fixtures::write_all(dir / "overflow.tif", overflowing_tiff());
    fixtures::write_all(dir / "text.png", "This is not a picture at all.\n");
    mkdir((dir / "folder.png").c_str(), 0755);
    ASSERT_EQ(0, mkfifo((dir / "pipe.png").c_str(), 0600));
    const Outcome cases[] = {
        {"bomb.pnm", B_NOT_ALLOWED},   {"overflow.tif", B_NOT_ALLOWED},
        {"text.png", B_NO_TRANSLATOR}, {"folder.png", B_IS_A_DIRECTORY},
        {"pipe.png", B_BAD_TYPE},      {"missing.png", B_ENTRY_NOT_FOUND},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.file);
        BBitmap* bitmap = reinterpret_cast<BBitmap*>(1);
        EXPECT_EQ(c.expected, real_decoder().DecodeFile((dir / c.file).c_str(), &bitmap))
            << strerror(c.expected);
        EXPECT_EQ(nullptr, bitmap);
    }
    // The translators refuse the overflowing size in this process too.
    BBitmap* bitmap = nullptr;
    EXPECT_EQ(B_NOT_ALLOWED,
              BTranslationUtils::GetBitmapFile((dir / "overflow.tif").c_str(), &bitmap, nullptr));
}

struct Misbehaviour
{
    const char* what;
    status_t expected;
    bigtime_t timeout;
};

TEST(DecoderProcessTest, ABrokenDecoderCostsOnlyItsOwnProcess)
{
    const Misbehaviour cases[] = {
        {"crash", B_ILLEGAL_DATA, 30000000},    {"loop", B_TIMED_OUT, 30000000},
        {"allocate", B_ILLEGAL_DATA, 30000000}, {"lie", B_NOT_ALLOWED, 30000000},
        {"overflow", B_NOT_ALLOWED, 30000000},  {"short", B_ILLEGAL_DATA, 30000000},
        {"stall", B_TIMED_OUT, 1000000},        {"linger", B_TIMED_OUT, 1000000},
    };
    fixtures::TempDir dir;
    for (const Misbehaviour& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / c.what;
        fixtures::write_all(path, std::string("misbehave ") + c.what + "\n");
        BImageDecoderProcess decoder(MISBEHAVING_DECODER, {256ull << 20, 1, c.timeout});
        BBitmap* bitmap = reinterpret_cast<BBitmap*>(1);
        EXPECT_EQ(c.expected, decoder.DecodeFile(path.c_str(), &bitmap)) << strerror(c.expected);
        EXPECT_EQ(nullptr, bitmap);
    }
}

TEST(DecoderProcessTest, TheDecoderGetsNothingOfThisProcessButTheFile)
{
    fixtures::TempDir dir;
    std::string path = dir / "inspect";
    fixtures::write_all(path, "misbehave inspect\n");
    // Descriptors that this process leaves open to the programs it starts stay here too.
    int inherited = open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 3);
    BBitmap* bitmap = nullptr;
    status_t status =
        BImageDecoderProcess(MISBEHAVING_DECODER, BImageDecoderProcess::kDefaultLimits)
            .DecodeFile(path.c_str(), &bitmap);
    close(inherited);
    ASSERT_EQ(B_OK, status);
    std::unique_ptr<BBitmap> owned(bitmap);
    const uint8 expected[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, std::memcmp(expected, bitmap->Bits(), 4));
}

TEST(DecoderProcessTest, NoDecoderProgramIsAFailureNotAFallback)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::write_image(dir / "good.png", "png"));
    BBitmap* bitmap = nullptr;
    BImageDecoderProcess decoder((dir / "no-such-decoder").c_str(),
                                 BImageDecoderProcess::kDefaultLimits);
    EXPECT_EQ(B_ENTRY_NOT_FOUND, decoder.DecodeFile((dir / "good.png").c_str(), &bitmap));
    EXPECT_EQ(nullptr, bitmap);
}

} // namespace

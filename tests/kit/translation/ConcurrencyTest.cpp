// Decoding and type guessing run on the reader threads of dropped files, several at once.

#include "Fixtures.h"

#include <Bitmap.h>
#include <Mime.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(ConcurrencyTest, ThreadsDecodeAndGuessAtOnce)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::write_image(dir / "a.png", "png"));
    ASSERT_TRUE(fixtures::write_image(dir / "b.jpg", "jpg"));
    std::atomic<int> decoded{0}, guessed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; i++) {
        threads.emplace_back([&, i] {
            std::string path = dir / (i % 2 ? "a.png" : "b.jpg");
            for (int round = 0; round < 5; round++) {
                std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
                decoded += bitmap != nullptr;
                BMimeType type;
                guessed += BMimeType::GuessMimeType(path.c_str(), &type) == B_OK &&
                           BMimeType("image").Contains(&type);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(30, decoded.load());
    EXPECT_EQ(30, guessed.load());
}

} // namespace

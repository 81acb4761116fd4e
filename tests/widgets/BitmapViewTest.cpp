#include "WidgetTestSupport.h"

#include <ZBitmapView.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <MessageQueue.h>
#include <NodeInfo.h>
#include <OS.h>
#include <TranslationUtils.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace widgets_test;

namespace {

// A bitmap view that lets the test see its state and what it receives.
class ProbeView : public ZBitmapView
{
public:
    ProbeView(BRect frame, const char* name) : ZBitmapView(frame, name, B_FOLLOW_NONE, 0) {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'Mupd')
            fRedraws++;
        if (message->what == B_SIMPLE_DATA && message->WasDropped())
            fDrops.push_back(*message);
        ZBitmapView::MessageReceived(message);
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override
    {
        bool before = fDragStarted;
        ZBitmapView::MouseMoved(where, transit, dragMessage);
        if (!before && fDragStarted)
            fDragsStarted++;
    }

    BBitmap* Image() const { return fBitmap; }
    BBitmap* DragImage() const { return fDragBitmap; }
    bool Highlighted() const { return fDropHighlight; }
    void Fill(rgb_color color)
    {
        for (int32 y = 0; y < fBitmap->PixelHeight(); y++) {
            for (int32 x = 0; x < fBitmap->PixelWidth(); x++)
                SetPixel(fBitmap, x, y, color);
        }
    }

    int32 fRedraws = 0;
    int32 fDragsStarted = 0;
    std::vector<BMessage> fDrops;
};

// A window with one probe view at (0, 0) of the given size and, right of it, a second one
// that drags can be dropped on.
class BitmapViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fWindow = std::make_unique<TestWindow>(BRect(100, 100, 519, 299));
        fView = new ProbeView(BRect(0, 0, 199, 199), "picture");
        fOther = new ProbeView(BRect(220, 0, 419, 199), "other");
        fView->Fill(rgb_color{10, 20, 30, 255});
        fOther->Fill(rgb_color{200, 100, 50, 255});
        fWindow->Add(fView);
        fWindow->Add(fOther);
        fWindow->Flush();
        fNotices = new NoticeCounter;
        fWindow->Window()->Lock();
        fView->StartWatching(BMessenger(fNotices), kBitmapChangedNotice);
        fOther->StartWatching(BMessenger(fNotices), kBitmapChangedNotice);
        fWindow->Window()->Unlock();
    }
    void TearDown() override
    {
        AwaitReaders();
        fWindow.reset();
        NoticeCounter::Stop(fNotices);
    }

    // The image pixel of a view, read under the window's lock.
    rgb_color ImagePixel(ProbeView* view, int32 x, int32 y)
    {
        fWindow->Window()->Lock();
        rgb_color color = PixelAt(*view->Image(), x, y);
        fWindow->Window()->Unlock();
        return color;
    }

    void Drag(BPoint from, BPoint to)
    {
        fWindow->MouseDown(from);
        fWindow->MouseMoved(from + BPoint(10, 0));
        fWindow->MouseMoved(to);
        fWindow->MouseUp(to);
        fWindow->Flush();
    }

    std::unique_ptr<TestWindow> fWindow;
    ProbeView* fView = nullptr;
    ProbeView* fOther = nullptr;
    NoticeCounter* fNotices = nullptr;
    TempDir fFolder;
};

} // namespace

TEST_F(BitmapViewTest, SetBitmapWithNothingFails)
{
    fWindow->Window()->Lock();
    EXPECT_EQ(fView->SetBitmap(nullptr), B_ERROR);
    fWindow->Window()->Unlock();
    EXPECT_EQ(ImagePixel(fView, 5, 5), (rgb_color{10, 20, 30, 255}));
    EXPECT_EQ(fNotices->Count(), 0);
}

TEST_F(BitmapViewTest, SetBitmapFromAnotherThreadChangesTheWindowUnderItsLock)
{
    // Any thread may show a new image while the window draws; under ThreadSanitizer an
    // invalidation without the window's lock is a data race on the window's dirty region.
    std::unique_ptr<BBitmap> dark(MakeBlockBitmap(20, 20, 20));
    std::unique_ptr<BBitmap> pattern(MakePatternBitmap(100, 100));
    int32 before = fNotices->Count();
    std::thread shower([&] {
        for (int i = 0; i < 20; i++)
            EXPECT_EQ(fView->SetBitmap(i % 2 == 0 ? dark.get() : pattern.get()), B_OK);
    });
    for (int i = 0; i < 20; i++)
        fWindow->Flush();
    shower.join();
    fNotices->AwaitCount(before + 20);

    // The last image, the pattern stretched to 200 x 200, is on screen.
    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(NearlyEqual(PixelAt(*frame, 100, 60), PatternColor(50, 30), 8))
        << PixelAt(*frame, 100, 60);
}

TEST_F(BitmapViewTest, DroppedImageFileIsStretchedOverTheView)
{
    // Blocks of 10 by 10 pixels, each of one colour, so that the scaling's filter does not
    // matter in their middle.
    std::unique_ptr<BBitmap> image(MakeBlockBitmap(100, 50, 10));
    std::string path = fFolder / "wide.png";
    ASSERT_EQ(WritePNG(image.get(), path), B_OK);

    fWindow->DropFile(BPoint(50, 50), path);
    fNotices->AwaitCount(1);
    EXPECT_EQ(fNotices->LastName(), "picture");

    // 100x50 over 200x200: every image pixel covers 2 by 4 view pixels.
    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    for (BPoint block : {BPoint(0, 0), BPoint(3, 1), BPoint(9, 4), BPoint(6, 2)}) {
        int32 x = int32(block.x) * 10 + 5, y = int32(block.y) * 10 + 5;
        rgb_color expected = PixelAt(*image, x, y);
        rgb_color shown = ImagePixel(fView, x * 2, y * 4);
        EXPECT_TRUE(NearlyEqual(shown, expected)) << shown << " vs " << expected;
        EXPECT_TRUE(NearlyEqual(PixelAt(*frame, x * 2, y * 4), expected));
    }
}

TEST_F(BitmapViewTest, DroppedTextFileReportsOneErrorAndChangesNothing)
{
    std::string path = fFolder / "notes.txt";
    std::ofstream(path) << "not a picture\n";

    ::testing::internal::CaptureStderr();
    fWindow->DropFile(BPoint(50, 50), path);
    fWindow->Flush();
    AwaitReaders();
    std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(errors.rfind("*** ERROR: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(ImagePixel(fView, 5, 5), (rgb_color{10, 20, 30, 255}));
    EXPECT_EQ(fNotices->Count(), 0);
}

TEST_F(BitmapViewTest, OnlyImageFilesAndOtherViewsHighlightOnEntry)
{
    std::unique_ptr<BBitmap> image(MakePatternBitmap(4, 4));
    std::string picture = fFolder / "small.png";
    ASSERT_EQ(WritePNG(image.get(), picture), B_OK);
    std::string text = fFolder / "notes.txt";
    std::ofstream(text) << "plain words\n";

    auto highlightFor = [&](BMessage* drag) {
        fWindow->Window()->Lock();
        fView->MouseMoved(BPoint(5, 5), B_ENTERED_VIEW, drag);
        bool highlighted = fView->Highlighted();
        fView->MouseMoved(BPoint(5, 5), B_EXITED_VIEW, drag);
        fWindow->Window()->Unlock();
        return highlighted;
    };
    entry_ref ref;
    BMessage pictureDrag(B_SIMPLE_DATA);
    get_ref_for_path(picture.c_str(), &ref);
    pictureDrag.AddRef("refs", &ref);
    BMessage textDrag(B_SIMPLE_DATA);
    get_ref_for_path(text.c_str(), &ref);
    textDrag.AddRef("refs", &ref);
    BMessage fromOther(B_SIMPLE_DATA);
    fromOther.AddPointer("marrowfern:source", fOther);
    BMessage fromItself(B_SIMPLE_DATA);
    fromItself.AddPointer("marrowfern:source", fView);
    // Naming this view as the source does not hide the image file that the drag carries.
    BMessage pictureFromItself(B_SIMPLE_DATA);
    pictureFromItself.AddPointer("marrowfern:source", fView);
    get_ref_for_path(picture.c_str(), &ref);
    pictureFromItself.AddRef("refs", &ref);

    EXPECT_TRUE(highlightFor(&pictureDrag));
    EXPECT_FALSE(highlightFor(&textDrag));
    EXPECT_TRUE(highlightFor(&fromOther));
    EXPECT_FALSE(highlightFor(&fromItself));
    EXPECT_TRUE(highlightFor(&pictureFromItself));
    EXPECT_FALSE(highlightFor(nullptr));

    fWindow->Window()->Lock();
    fView->SetAcceptsDrop(false);
    fWindow->Window()->Unlock();
    EXPECT_FALSE(highlightFor(&pictureDrag));
}

TEST_F(BitmapViewTest, DragStartsOnlyBeyondFivePixels)
{
    struct Case
    {
        BPoint move;
        int32 drags;
    };
    const Case cases[] = {
        {BPoint(5, 5), 0}, {BPoint(-5, -5), 0}, {BPoint(5, 0), 0},
        {BPoint(6, 0), 1}, {BPoint(0, -6), 1},  {BPoint(6, 6), 1},
    };
    BPoint press(100, 100);
    for (const Case& c : cases) {
        fWindow->Window()->Lock();
        fView->fDragsStarted = 0;
        fWindow->Window()->Unlock();
        fWindow->MouseDown(press);
        fWindow->MouseMoved(press + c.move);
        if (c.drags > 0) {
            // Further moves of the same press start no second drag.
            fWindow->MouseMoved(press + c.move + c.move);
            fWindow->MouseMoved(press);
        }
        fWindow->MouseUp(press);
        fWindow->Flush();
        fWindow->Window()->Lock();
        EXPECT_EQ(fView->fDragsStarted, c.drags) << "move " << c.move.x << ", " << c.move.y;
        fWindow->Window()->Unlock();
    }
}

TEST_F(BitmapViewTest, DragMessageOffersTheImageAsAFile)
{
    Drag(BPoint(50, 50), BPoint(300, 50));
    fWindow->Window()->Lock();
    ASSERT_EQ(fOther->fDrops.size(), 1u);
    BMessage drag = fOther->fDrops[0];
    fWindow->Window()->Unlock();

    int32 action = 0;
    EXPECT_EQ(drag.FindInt32("be:actions", 0, &action), B_OK);
    EXPECT_EQ(action, int32(B_COPY_TARGET));
    EXPECT_EQ(drag.FindInt32("be:actions", 1, &action), B_OK);
    EXPECT_EQ(action, int32(B_TRASH_TARGET));
    EXPECT_STREQ(drag.GetString("be:types", ""), "application/octet-stream");
    EXPECT_STREQ(drag.GetString("be:clip_name", ""), "Image Clip");
    EXPECT_EQ(drag.GetPointer("marrowfern:source"), fView);
    std::vector<std::string> types;
    const char* type = nullptr;
    for (int32 i = 0; drag.FindString("be:filetypes", i, &type) == B_OK; i++) {
        types.push_back(type);
        const char* description = nullptr;
        EXPECT_EQ(drag.FindString("be:type_descriptions", i, &description), B_OK);
    }
    EXPECT_NE(std::find(types.begin(), types.end(), "image/png"), types.end());
}

TEST_F(BitmapViewTest, WithoutDropsTheDragOffersOnlyACopyAndDropsAreIgnored)
{
    fWindow->Window()->Lock();
    fView->SetAcceptsDrop(false);
    fWindow->Window()->Unlock();
    Drag(BPoint(50, 50), BPoint(300, 50));
    fWindow->Window()->Lock();
    ASSERT_EQ(fOther->fDrops.size(), 1u);
    BMessage drag = fOther->fDrops[0];
    fWindow->Window()->Unlock();
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(drag.GetInfo("be:actions", &type, &count), B_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(drag.GetInt32("be:actions", 0), int32(B_COPY_TARGET));

    // A drop from the other view is ignored now.
    Drag(BPoint(300, 50), BPoint(50, 50));
    EXPECT_EQ(ImagePixel(fView, 5, 5), (rgb_color{10, 20, 30, 255}));
}

TEST_F(BitmapViewTest, DraggingToAnotherViewCopiesTheImage)
{
    Drag(BPoint(50, 50), BPoint(300, 50));
    fNotices->AwaitCount(1);
    EXPECT_EQ(fNotices->LastName(), "other");
    EXPECT_EQ(ImagePixel(fOther, 150, 150), (rgb_color{10, 20, 30, 255}));
    EXPECT_EQ(ImagePixel(fView, 5, 5), (rgb_color{10, 20, 30, 255}));
}

TEST_F(BitmapViewTest, DraggingOntoItselfChangesNothing)
{
    Drag(BPoint(50, 50), BPoint(150, 150));
    fWindow->Window()->Lock();
    EXPECT_FALSE(fView->Highlighted());
    fWindow->Window()->Unlock();
    EXPECT_EQ(fNotices->Count(), 0);
    EXPECT_EQ(ImagePixel(fView, 5, 5), (rgb_color{10, 20, 30, 255}));
}

TEST_F(BitmapViewTest, CopyRequestWritesTheImageInTheChosenFormat)
{
    fWindow->MouseDown(BPoint(20, 20));
    fWindow->MouseUp(BPoint(20, 20));
    fWindow->Flush();

    entry_ref folder;
    ASSERT_EQ(get_ref_for_path(fFolder.Path().c_str(), &folder), B_OK);
    BMessage request(B_COPY_TARGET);
    request.AddRef("directory", &folder);
    request.AddString("name", "clip.png");
    request.AddString("be:filetypes", "image/png");
    BMessenger(fView).SendMessage(&request);
    fWindow->Flush();

    std::unique_ptr<BBitmap> written(
        BTranslationUtils::GetBitmapFile((fFolder / "clip.png").c_str()));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->Bounds(), BRect(0, 0, 199, 199));
    EXPECT_EQ(PixelAt(*written, 100, 100), (rgb_color{10, 20, 30, 255}));

    BFile file((fFolder / "clip.png").c_str(), B_READ_ONLY);
    BNodeInfo info(&file);
    char type[B_MIME_TYPE_LENGTH] = "";
    status_t status = info.GetType(type);
    if (status != B_UNSUPPORTED) {
        EXPECT_EQ(status, B_OK);
        EXPECT_STREQ(type, "image/png");
    }
    fWindow->Window()->Lock();
    EXPECT_EQ(fView->DragImage(), nullptr);
    fWindow->Window()->Unlock();
}

TEST_F(BitmapViewTest, CopyRequestNeverWritesOutsideTheFolderItNames)
{
    std::filesystem::create_directory(fFolder / "inside");
    std::filesystem::create_directory(fFolder / "elsewhere");
    std::filesystem::create_directory_symlink(fFolder / "elsewhere", fFolder / "inside/link");
    std::filesystem::create_symlink(fFolder / "elsewhere/target.png", fFolder / "inside/trap.png");
    std::ofstream(fFolder / "plain.txt") << "x";

    struct Case
    {
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {"inside", ""},
        {"inside", "."},
        {"inside", ".."},
        {"inside", "../escaped.png"},
        {"inside", "sub/escaped.png"},
        {"inside", "trap.png"},     // an existing link leading elsewhere
        {"inside/link", "via.png"}, // a folder link leading elsewhere
        {"missing", "gone.png"},    // no such folder
        {"plain.txt", "file.png"},  // not a folder
    };
    entry_ref folder;
    for (const Case& c : cases) {
        fWindow->MouseDown(BPoint(20, 20));
        fWindow->MouseUp(BPoint(20, 20));
        fWindow->Flush();
        ASSERT_EQ(get_ref_for_path((fFolder / c.folder).c_str(), &folder), B_OK) << c.folder;
        BMessage request(B_COPY_TARGET);
        request.AddRef("directory", &folder);
        request.AddString("name", c.name.c_str());
        request.AddString("be:filetypes", "image/png");
        BMessenger(fView).SendMessage(&request);
        fWindow->Flush();
        fWindow->Window()->Lock();
        EXPECT_EQ(fView->DragImage(), nullptr) << c.folder << " " << c.name;
        fWindow->Window()->Unlock();
    }

    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fFolder.Path()))
        made.push_back(entry.path().lexically_relative(fFolder.Path()).string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {"elsewhere", "inside", "inside/link", "inside/trap.png",
                                         "plain.txt"};
    EXPECT_EQ(made, expected);

    // The same request with a plain name in a real folder does write.
    fWindow->MouseDown(BPoint(20, 20));
    fWindow->MouseUp(BPoint(20, 20));
    fWindow->Flush();
    get_ref_for_path((fFolder / "inside").c_str(), &folder);
    BMessage request(B_COPY_TARGET);
    request.AddRef("directory", &folder);
    request.AddString("name", "fine.png");
    request.AddString("be:filetypes", "image/png");
    BMessenger(fView).SendMessage(&request);
    fWindow->Flush();
    EXPECT_TRUE(std::filesystem::exists(fFolder / "inside/fine.png"));
}

TEST_F(BitmapViewTest, ACopyRequestThatCannotBeCarriedOutLeavesTheFolderAsItWas)
{
    std::ofstream(fFolder / "keep.png") << "precious";
    struct Case
    {
        bool dragged; // a drag image is there to be copied
        const char* type;
    };
    const Case cases[] = {
        {false, "image/png"}, // nothing to copy
        {true, nullptr},      // no type asked for
    };
    entry_ref folder;
    ASSERT_EQ(get_ref_for_path(fFolder.Path().c_str(), &folder), B_OK);
    for (const Case& c : cases) {
        for (const char* name : {"keep.png", "new.png"}) {
            if (c.dragged) {
                fWindow->MouseDown(BPoint(20, 20));
                fWindow->MouseUp(BPoint(20, 20));
                fWindow->Flush();
            }
            BMessage request(B_COPY_TARGET);
            request.AddRef("directory", &folder);
            request.AddString("name", name);
            if (c.type != nullptr)
                request.AddString("be:filetypes", c.type);
            BMessenger(fView).SendMessage(&request);
            fWindow->Flush();
            std::vector<std::string> made;
            for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
                made.push_back(entry.path().filename().string());
            EXPECT_EQ(made, std::vector<std::string>{"keep.png"})
                << name << " " << (c.type != nullptr ? c.type : "-");
            std::ifstream in(fFolder / "keep.png");
            std::string kept((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            EXPECT_EQ(kept, "precious") << name << " " << (c.type != nullptr ? c.type : "-");
        }
    }
}

TEST_F(BitmapViewTest, TrashTurnsTheImageWhiteAndNotifies)
{
    BMessenger(fView).SendMessage(B_TRASH_TARGET);
    fNotices->AwaitCount(1);
    EXPECT_EQ(fNotices->LastName(), "picture");
    EXPECT_EQ(ImagePixel(fView, 0, 0), (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(ImagePixel(fView, 199, 199), (rgb_color{255, 255, 255, 255}));
    BBitmap* frame = fWindow->Pixels();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PixelAt(*frame, 100, 100).red, 255);
    delete frame;
}

TEST_F(BitmapViewTest, QueuedRedrawRequestsMakeOneRedraw)
{
    fWindow->Window()->Lock();
    for (int i = 0; i < 10; i++)
        fWindow->Window()->PostMessage('Mupd', fView);
    fWindow->Window()->Unlock();
    fWindow->Flush();
    fWindow->Window()->Lock();
    EXPECT_EQ(fView->fRedraws, 1);
    fWindow->Window()->Unlock();
}

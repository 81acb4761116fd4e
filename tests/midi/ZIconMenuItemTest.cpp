#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuItem.h>

#include <ZIconMenuItem.h>
#include <ZMidiEndpointInfo.h>

namespace {

const uint8 kBlack = 0x00;

// A bitmap icon that tells when it is deleted.
class TrackedIcon : public BBitmap
{
public:
    explicit TrackedIcon(bool* deleted) : BBitmap(kMidiMiniIconBounds, B_CMAP8), fDeleted(deleted)
    {
        memset(Bits(), kBlack, BitsLength());
        // The top left pixel is transparent.
        ((uint8*)Bits())[0] = B_TRANSPARENT_MAGIC_CMAP8;
    }
    ~TrackedIcon() override { *fDeleted = true; }

private:
    bool* fDeleted;
};

// A menu holding one item, drawn into a bitmap; the bitmap owns the menu.
class DrawnMenu
{
public:
    explicit DrawnMenu(BMenuItem* item) : fBitmap(BRect(0, 0, 199, 59), B_RGB32, true)
    {
        fMenu = new BMenu("menu");
        fMenu->AddItem(item);
        fBitmap.AddChild(fMenu);
        fMenu->ResizeToPreferred();
        fBitmap.Lock();
        fMenu->Draw(fMenu->Bounds());
        fBitmap.Unlock();
        fItem = item;
    }

    rgb_color PixelAt(float x, float y) const
    {
        const uint8* pixel =
            (const uint8*)fBitmap.Bits() + (int32)y * fBitmap.BytesPerRow() + (int32)x * 4;
        return make_color(pixel[2], pixel[1], pixel[0]);
    }

    // The leftmost column of the item that holds anything but the menu's background.
    float FirstDrawnColumn() const
    {
        BRect frame = fItem->Frame();
        rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
        for (float x = frame.left; x <= frame.right; x++) {
            for (float y = frame.top; y <= frame.bottom; y++) {
                if (PixelAt(x, y) != background)
                    return x;
            }
        }
        return -1;
    }

    BMenuItem* Item() const { return fItem; }

private:
    BBitmap fBitmap;
    BMenu* fMenu;
    BMenuItem* fItem;
};

bool SameColor(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

TEST(ZIconMenuItemTest, MakesRoomForTheIcon)
{
    BMenu plainMenu("plain");
    BMenuItem* plain = new BMenuItem("Keyboard", NULL);
    plainMenu.AddItem(plain);
    BMenu iconMenu("icon");
    ZIconMenuItem* item = new ZIconMenuItem("Keyboard", NULL, NULL, 0, 0);
    iconMenu.AddItem(item);

    float plainWidth = 0;
    float plainHeight = 0;
    plain->GetContentSize(&plainWidth, &plainHeight);
    float width = 0;
    float height = 0;
    item->GetContentSize(&width, &height);
    EXPECT_FLOAT_EQ(width, plainWidth + 20);
    EXPECT_FLOAT_EQ(height, plainHeight + 3);
}

TEST(ZIconMenuItemTest, DrawsTheLabelTwentyPixelsFurtherRight)
{
    DrawnMenu plain(new BMenuItem("Keyboard", NULL));
    DrawnMenu withoutIcon(new ZIconMenuItem("Keyboard", NULL, NULL, 0, 0));
    float plainColumn = plain.FirstDrawnColumn();
    ASSERT_GE(plainColumn, 0);
    EXPECT_FLOAT_EQ(withoutIcon.FirstDrawnColumn(), plainColumn + 20);
    EXPECT_GE(plainColumn, withoutIcon.Item()->ContentLocation().x);
}

TEST(ZIconMenuItemTest, DrawsTheIconOverWhenEnabledAndBlendedWhenDisabled)
{
    bool deleted = false;
    DrawnMenu enabled(new ZIconMenuItem("Keyboard", NULL, new TrackedIcon(&deleted), 0, 0));
    BPoint p = enabled.Item()->ContentLocation();
    float top = enabled.Item()->Frame().top + 2;
    rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
    rgb_color black = make_color(0, 0, 0);
    EXPECT_TRUE(SameColor(enabled.PixelAt(p.x + 1, top + 1), black));
    EXPECT_TRUE(SameColor(enabled.PixelAt(p.x + 15, top + 15), black));
    EXPECT_TRUE(SameColor(enabled.PixelAt(p.x, top), background));
    EXPECT_TRUE(SameColor(enabled.PixelAt(p.x + 1, top - 1), background));

    ZIconMenuItem* item = new ZIconMenuItem("Keyboard", NULL, new TrackedIcon(&deleted), 0, 0);
    item->SetEnabled(false);
    DrawnMenu disabled(item);
    rgb_color faded = disabled.PixelAt(p.x + 1, top + 1);
    EXPECT_FALSE(SameColor(faded, black));
    EXPECT_FALSE(SameColor(faded, background));
    EXPECT_LT(faded.red, background.red);
}

TEST(ZIconMenuItemTest, DeletesItsIcon)
{
    bool deleted = false;
    TrackedIcon* icon = new TrackedIcon(&deleted);
    ZIconMenuItem* item = new ZIconMenuItem(BString("Keyboard"), NULL, icon, 0, 0);
    EXPECT_EQ(item->Icon(), icon);
    EXPECT_STREQ(item->Label(), "Keyboard");
    delete item;
    EXPECT_TRUE(deleted);
}

TEST(ZIconMenuItemTest, LabelsFromStringsAndSubmenus)
{
    ZIconMenuItem empty(BString(), NULL, NULL, 0, 0);
    EXPECT_STREQ(empty.Label(), "");

    bool deleted = false;
    BMenu* submenu = new BMenu("Studio");
    TrackedIcon* icon = new TrackedIcon(&deleted);
    {
        ZIconMenuItem group(submenu, NULL, icon);
        EXPECT_STREQ(group.Label(), "Studio");
        EXPECT_EQ(group.Submenu(), submenu);
        EXPECT_EQ(group.Icon(), icon);
    }
    EXPECT_TRUE(deleted);
}

/*
 * Drives a menu bar with injected clicks, hovers and keys, and checks which popups open, which
 * messages arrive and in what order the window hears of menus opening and closing. The bar holds
 * "Input", which the window fills as a menu opens, and "CC", with two plain items and the submenu
 * "More". Clicks on the bar go to the window, while clicks in an open menu go to the popup's own
 * surface. Chosen items are read back through the fixture's recorder.
 */
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>

#include "InterfaceTestSupport.h"

namespace {

// Rebuilds its "Input" menu whenever a menu opens, as the mixer does.
class MenuWindow : public test::TestWindow
{
public:
    explicit MenuWindow(test::Recorder* recorder) : TestWindow(recorder) {}
    // Replaces the old items with one more than the number of openings so far: the first opening
    // makes fOpenings 1, so i runs over 0 and 1 and two items appear. Each message carries its i,
    // which lets a test tell equally named items apart.
    void MenusBeginning() override
    {
        TestWindow::MenusBeginning();
        BMenuItem* input = KeyMenuBar()->FindItem("Input");
        if (input == nullptr || input->Submenu() == nullptr)
            return;
        BMenu* menu = input->Submenu();
        // The last argument deletes the removed items, so pointers to them from an earlier opening
        // are no longer valid.
        menu->RemoveItems(0, menu->CountItems(), true);
        fOpenings++;
        for (int32 i = 0; i <= fOpenings; i++) {
            BMessage* message = new BMessage('port');
            message->AddInt32("i", i);
            menu->AddItem(new BMenuItem("port", message));
        }
    }
    int32 fOpenings = 0;
};

class MenuTest : public test::WindowTest
{
protected:
    // Stands in for the base SetUp() instead of calling it, because the window must be a
    // MenuWindow. fWindow and fMenuWindow point to the same object, which the inherited TearDown()
    // quits. The window is not shown yet, so each test calls Show() itself if it needs input.
    void SetUp() override
    {
        fDisplay = BPrivate::HeadlessDisplay::Get();
        ASSERT_NE(fDisplay, nullptr);
        fMenuWindow = new MenuWindow(&fRecorder);
        fWindow = fMenuWindow;
        fBar = new BMenuBar(BRect(0, 0, 0, 0), "");
        fBar->AddItem(new BMenu("Input"));
        BMenu* cc = new BMenu("CC");
        cc->AddItem(new BMenuItem("Volume", new BMessage('vol ')));
        BMenuItem* pan = new BMenuItem("Pan", new BMessage('pan '), 'P');
        pan->SetMarked(true);
        cc->AddItem(pan);
        BMenu* more = new BMenu("More");
        more->AddItem(new BMenuItem("Expression", new BMessage('expr')));
        cc->AddItem(more);
        fBar->AddItem(cc);
        fWindow->AddChild(fBar);
        fBar->ResizeToPreferred();
    }

    // The result is in the coordinates of the item's own menu. For the bar, which sits at the
    // window's origin, these are window coordinates too; for a popup they suit ClickPopup().
    BPoint ItemCentre(BMenuItem* item)
    {
        BRect frame = item->Frame();
        return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }
    // Click() can't reach a popup, since it injects into the window. This sends move, press and
    // release to one surface, so the pointer is over the item before the button goes down.
    void ClickPopup(int32 surface, BPoint where)
    {
        BPrivate::DisplayEvent event;
        event.type = BPrivate::DisplayEvent::kMouseMoved;
        event.x = where.x;
        event.y = where.y;
        fDisplay->Inject(surface, event);
        event.type = BPrivate::DisplayEvent::kMouseDown;
        event.buttons = B_PRIMARY_MOUSE_BUTTON;
        fDisplay->Inject(surface, event);
        event.type = BPrivate::DisplayEvent::kMouseUp;
        event.buttons = 0;
        fDisplay->Inject(surface, event);
        Flush();
    }

    MenuWindow* fMenuWindow = nullptr;
    BMenuBar* fBar = nullptr;
};

} // namespace

TEST_F(MenuTest, FindsItemsInSubmenusAndRemovesThem)
{
    EXPECT_EQ(fWindow->KeyMenuBar(), fBar);
    BMenuItem* pan = fBar->FindItem("Pan");
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(fBar->FindItem('pan '), pan);
    // "Expression" lies in "More", whose supermenu is "CC", the menu that also holds "Pan".
    EXPECT_EQ(fBar->FindItem("Expression")->Menu()->Supermenu(), pan->Menu());
    EXPECT_EQ(pan->Menu()->Superitem(), fBar->ItemAt(1));
    EXPECT_EQ(pan->Menu()->FindMarked(), pan);
    EXPECT_EQ(pan->Menu()->IndexOf(pan), 1);
    BMenu* cc = fBar->SubmenuAt(1);
    // This deletes the items, so pan must not be used below; the lookup goes by label instead.
    EXPECT_TRUE(cc->RemoveItems(0, cc->CountItems(), true));
    EXPECT_EQ(cc->CountItems(), 0);
    EXPECT_EQ(fBar->FindItem("Pan"), nullptr);
    // Nothing is left at index 0, so the call reports failure.
    EXPECT_FALSE(cc->RemoveItems(0, 1, true));
}

TEST_F(MenuTest, MenuBarTakesTheWindowWidthAndAFontHeight)
{
    EXPECT_EQ(fBar->Frame().Width(), fWindow->Bounds().Width());
    font_height fh;
    fBar->GetFontHeight(&fh);
    EXPECT_GE(fBar->Frame().Height(), fh.ascent + fh.descent);
    EXPECT_LT(fBar->Frame().Height(), 3 * (fh.ascent + fh.descent));
}

TEST_F(MenuTest, ClickOpensAMenuAfterMenusBeginningAndChoosingInvokes)
{
    Show();
    ASSERT_TRUE(fWindow->Lock());
    BPoint bar = ItemCentre(fBar->ItemAt(0));
    // The layout is read under the lock, which is released before the click so that the window's
    // thread can handle it.
    fWindow->Unlock();
    Click(bar);

    std::vector<int32> popups = fDisplay->Popups(fWindow);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(fRecorder.Events(), std::vector<std::string>{"MenusBeginning"});
    ASSERT_TRUE(fWindow->Lock());
    BMenu* input = fBar->SubmenuAt(0);
    // The menu shows what MenusBeginning put in it.
    ASSERT_EQ(input->CountItems(), 2);
    BPoint second = ItemCentre(input->ItemAt(1));
    float height = input->Bounds().Height();
    fWindow->Unlock();
    // Bounds measure from the first to the last pixel, so a height of 19 spans 20 rows.
    EXPECT_EQ(fDisplay->Info(popups[0]).height, int32(height) + 1);
    EXPECT_GT(fDisplay->Info(popups[0]).frames, 0);

    ClickPopup(popups[0], second);
    std::vector<BMessage> chosen = fRecorder.Messages('port');
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].GetInt32("i", -1), 1);
    // The menu code adds "index" itself, as the item's message was built with "i" alone. Both are
    // 1 for the second item.
    EXPECT_EQ(chosen[0].GetInt32("index", -1), 1);
    EXPECT_TRUE(fDisplay->Popups(fWindow).empty());
    std::vector<std::string> expected = {"MenusBeginning", "MenusEnded"};
    EXPECT_EQ(fRecorder.Events(), expected);
}

TEST_F(MenuTest, HoverOpensSubmenusAndKeysNavigate)
{
    Show();
    ASSERT_TRUE(fWindow->Lock());
    BPoint bar = ItemCentre(fBar->ItemAt(1));
    // Item 2 of "CC" is "More". Its frame can be read before the menu has been opened.
    BPoint more = ItemCentre(fBar->SubmenuAt(1)->ItemAt(2));
    fWindow->Unlock();
    Click(bar);
    std::vector<int32> popups = fDisplay->Popups(fWindow);
    ASSERT_EQ(popups.size(), 1u);

    BPrivate::DisplayEvent hover;
    hover.type = BPrivate::DisplayEvent::kMouseMoved;
    hover.x = more.x;
    hover.y = more.y;
    fDisplay->Inject(popups[0], hover);
    Flush();
    EXPECT_EQ(fDisplay->Popups(fWindow).size(), 2u);

    // Escape closes the innermost popup and leaves "CC" open, with the selection still on "More"
    // for the keys that follow.
    fDisplay->InjectKey(fWindow, B_ESCAPE);
    Flush();
    EXPECT_EQ(fDisplay->Popups(fWindow).size(), 1u);
    // Down twice from "More" wraps to "Pan"; Enter chooses it.
    fDisplay->InjectKey(fWindow, B_DOWN_ARROW);
    fDisplay->InjectKey(fWindow, B_DOWN_ARROW);
    fDisplay->InjectKey(fWindow, B_ENTER);
    Flush();
    EXPECT_EQ(fRecorder.Messages('pan ').size(), 1u);
    EXPECT_TRUE(fDisplay->Popups(fWindow).empty());
}

TEST_F(MenuTest, ClickOutsideClosesWithoutInvoking)
{
    Show();
    ASSERT_TRUE(fWindow->Lock());
    BPoint bar = ItemCentre(fBar->ItemAt(1));
    fWindow->Unlock();
    Click(bar);
    ASSERT_EQ(fDisplay->Popups(fWindow).size(), 1u);
    // A point inside the 200 by 200 window but away from the bar and the open menu.
    Click(BPoint(190, 90));
    EXPECT_TRUE(fDisplay->Popups(fWindow).empty());
    EXPECT_TRUE(fRecorder.Messages('vol ').empty());
}

TEST_F(MenuTest, CommandKeyChoosesTheItemWithThatShortcut)
{
    Show();
    // The item was given 'P' and the key arrives as 'p', so the match ignores case. No menu has to
    // be open for it.
    fDisplay->InjectKey(fWindow, 'p', B_COMMAND_KEY);
    Flush();
    EXPECT_EQ(fRecorder.Messages('pan ').size(), 1u);
}

// Opens one real window through the kit's display and reports on stdout what reaches it:
// "ITEM x y" (where, in window coordinates, the item of its menu shows once the menu is
// open) and "READY" once it is shown, "MOUSE_DOWN x y" for each press on its view, "KEY c"
// for each key, "MENUS_BEGINNING" when its menu opens and "CHOSEN" when the item is chosen.
// Ends after the window is closed, or after the number of seconds given as argument.

#include <cstdio>
#include <cstdlib>

#include <Display.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

namespace {

class ReportingView : public BView
{
public:
    explicit ReportingView(BRect frame) : BView(frame, "report", B_FOLLOW_ALL, B_WILL_DRAW) {}
    void Draw(BRect update) override
    {
        SetHighColor(200, 40, 40);
        FillRect(BRect(10, 10, 60, 60));
    }
    void MouseDown(BPoint where) override
    {
        BPoint inWindow = ConvertToParent(where);
        printf("MOUSE_DOWN %d %d\n", int(inWindow.x), int(inWindow.y));
        fflush(stdout);
    }
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        printf("KEY %.*s\n", int(numBytes), bytes);
        fflush(stdout);
    }
};

class ReportingWindow : public BWindow
{
public:
    ReportingWindow()
        : BWindow(BRect(50, 50, 249, 149), "Velvane e2e", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE)
    {
        BMenuBar* bar = new BMenuBar(BRect(0, 0, 0, 0), "bar");
        BMenu* menu = new BMenu("Menu");
        menu->AddItem(new BMenuItem("Item", new BMessage('chos')));
        bar->AddItem(menu);
        AddChild(bar);
        bar->ResizeToPreferred();
        BRect view = Bounds();
        view.top = bar->Frame().bottom + 1;
        ReportingView* reporting = new ReportingView(view);
        AddChild(reporting);
        reporting->MakeFocus(true);

        // The menu opens below its bar item; its items keep the layout they have now.
        menu->ResizeToPreferred();
        BRect barItem = bar->ItemAt(0)->Frame();
        BRect item = menu->ItemAt(0)->Frame();
        printf("BAR %d %d\n", int((barItem.left + barItem.right) / 2),
               int((barItem.top + barItem.bottom) / 2));
        printf("ITEM %d %d\n", int(barItem.left + (item.left + item.right) / 2),
               int(barItem.bottom + 1 + (item.top + item.bottom) / 2));
    }
    void MenusBeginning() override
    {
        printf("MENUS_BEGINNING\n");
        fflush(stdout);
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'chos') {
            printf("CHOSEN\n");
            fflush(stdout);
            return;
        }
        BWindow::MessageReceived(message);
    }
    void Quit() override
    {
        sClosed = 1;
        BWindow::Quit();
    }
    static int32 sClosed;
};

int32 ReportingWindow::sClosed = 0;

} // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 20;
    if (!BPrivate::Display::Select("sdl")) {
        fprintf(stderr, "no SDL display\n");
        return 2;
    }
    ReportingWindow* window = new ReportingWindow();
    window->Show();
    printf("READY\n");
    fflush(stdout);
    for (int i = 0; i < seconds * 10 && atomic_get(&ReportingWindow::sClosed) == 0; i++)
        snooze(100000);
    if (atomic_get(&ReportingWindow::sClosed) == 0 && window->Lock())
        window->Quit();
    printf("DONE\n");
    return 0;
}

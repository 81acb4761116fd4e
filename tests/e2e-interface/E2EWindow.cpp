// Opens one real window through the kit's display and reports on stdout what reaches its
// view: "READY" once it is shown, "MOUSE_DOWN x y" for each press, "KEY c" for each key.
// Ends after the window is closed, or after the number of seconds given as argument.

#include <cstdio>
#include <cstdlib>

#include <Display.h>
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
        printf("MOUSE_DOWN %d %d\n", int(where.x), int(where.y));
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
        ReportingView* view = new ReportingView(Bounds());
        AddChild(view);
        view->MakeFocus(true);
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

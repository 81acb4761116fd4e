#include "TarvoNumberView.h"

#include <cstdlib>

#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "TarvoControllers.h"

TarvoNumberView::TarvoNumberView(BRect frame, const BMessenger& window, uint32 chosen)
    : TarvoPromptView(frame, "number"), fWindow(window), fChosen(chosen)
{
}

void TarvoNumberView::Draw(BRect updateRect)
{
    DrawField("Controller number (1-119):", fNumber);
    if (fProblem.Length() > 0) {
        SetHighColor(160, 0, 0);
        DrawString(fProblem.String(), BPoint(10, 70));
    }
}

void TarvoNumberView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes != 1)
        return;
    char key = bytes[0];
    if (key == B_ESCAPE) {
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (key == B_ENTER) {
        int32 number = fNumber.Length() > 0 ? atoi(fNumber.String()) : -1;
        if (!TarvoControllers::IsOffered(number)) {
            fProblem = "1-119, but not 6, 32, 38 or 98-101";
            Invalidate();
            return;
        }
        BMessage chosen(fChosen);
        chosen.AddInt32("controlNumber", number);
        fWindow.SendMessage(&chosen);
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (key == B_BACKSPACE) {
        if (fNumber.Length() > 0)
            fNumber.Truncate(fNumber.Length() - 1);
    } else if (key >= '0' && key <= '9' && fNumber.Length() < 3) {
        fNumber << key;
    }
    fProblem = "";
    Invalidate();
}

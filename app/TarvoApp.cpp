#include "TarvoApp.h"

#include <Message.h>
#include <ZMidiRosterAgent.h>

#include "TarvoWindow.h"
#include "constants.h"

TarvoApp::TarvoApp(status_t* error) : BApplication(kSignature, error) {}

TarvoApp::~TarvoApp() {}

void TarvoApp::ReadyToRun()
{
    ZMidiRosterAgent::InitMidiRosterAgent();
    OpenWindow();
}

void TarvoApp::MessageReceived(BMessage* message)
{
    if (message->what == 'New ') {
        OpenWindow();
        return;
    }
    BApplication::MessageReceived(message);
}

void TarvoApp::OpenWindow()
{
    auto* window = new TarvoWindow(BRect(100, 100, 400, 300), kAppName);
    window->Show();
}

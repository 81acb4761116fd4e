#include "TarvoApp.h"

#include <cstdio>

#include <Message.h>
#include <Messenger.h>
#include <ZMidiRosterAgent.h>

#include "TarvoMixMessages.h"
#include "TarvoMixes.h"
#include "TarvoSession.h"
#include "TarvoSessionMessages.h"
#include "TarvoWindow.h"
#include "constants.h"

TarvoApp::TarvoApp(status_t* error, const char* instanceName)
    : BApplication(SignatureFor(instanceName).String(), error)
{
}

TarvoApp::~TarvoApp()
{
    if (fSession != nullptr)
        RemoveHandler(fSession.get());
}

BString TarvoApp::SignatureFor(const char* instanceName)
{
    BString signature(kSignature);
    if (instanceName == nullptr || instanceName[0] == '\0')
        return signature;
    // Names differing in any byte must not share an instance: a hash of all of it (the
    // kit's socket path keeps the signature short).
    uint32 hash = 2166136261u;
    for (const char* c = instanceName; *c != '\0'; c++)
        hash = (hash ^ uint8(*c)) * 16777619u;
    char suffix[16];
    snprintf(suffix, sizeof(suffix), "-%08x", unsigned(hash));
    return signature << suffix;
}

void TarvoApp::SetSession(std::unique_ptr<TarvoSession> session)
{
    fSession = std::move(session);
}

void TarvoApp::ReadyToRun()
{
    ZMidiRosterAgent::InitMidiRosterAgent();
    if (fSession != nullptr)
        fSession->Open(*this);
    else
        OpenWindow();
    if (fStartMix.Length() > 0 && !fWindows.empty()) {
        BMessage recall(kRecallFile);
        recall.AddString(kMixPathField, fStartMix.String());
        BMessenger(fWindows.front()->Mixes()).SendMessage(&recall);
    }
}

void TarvoApp::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'New ':
        OpenWindow()->SetClosingHides(fSession != nullptr);
        break;
    case kSessionStateChanged:
    case kSessionWindowHidden:
        if (fSession != nullptr)
            PostMessage(message, fSession.get());
        break;
    default:
        BApplication::MessageReceived(message);
        break;
    }
}

TarvoWindow* TarvoApp::OpenWindow(BRect frame, bool shown)
{
    auto* window = new TarvoWindow(frame, kAppName);
    fWindows.push_back(window);
    // Hidden before its first Show(), a window runs without being mapped.
    if (!shown)
        window->Hide();
    window->Show();
    return window;
}

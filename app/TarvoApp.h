#pragma once

#include <memory>
#include <vector>

#include <Application.h>
#include <Rect.h>
#include <String.h>

class TarvoSession;
class TarvoWindow;

// The application: brings up the roster agent, then one mixer window (or, in a session,
// the windows the session keeps), and another one for every 'New ' message that other
// software sends.
class TarvoApp : public BApplication
{
public:
    // An instance of another name (a MIDI client name given on the command line, a session
    // client's) is an application of its own: a second launch of the same name hands over
    // to it, one of another name runs beside it. "" is the usual instance.
    explicit TarvoApp(status_t* error, const char* instanceName = "");
    virtual ~TarvoApp();

    static BString SignatureFor(const char* instanceName);

    virtual void MessageReceived(BMessage* message);
    virtual void ReadyToRun();

    // Before Run(): the session the application joined, and a mix file to recall at start.
    void SetSession(std::unique_ptr<TarvoSession> session);
    void SetStartMix(const char* path) { fStartMix = path; }

    TarvoWindow* OpenWindow(BRect frame = BRect(100, 100, 400, 300), bool shown = true);
    // Every window opened; they quit only with the application.
    const std::vector<TarvoWindow*>& Windows() const { return fWindows; }

private:
    std::unique_ptr<TarvoSession> fSession;
    BString fStartMix;
    std::vector<TarvoWindow*> fWindows;
};

#pragma once

#include <AppDefs.h>
#include <Looper.h>
#include <Messenger.h>
#include <Roster.h>

class BApplication;

namespace BPrivate {
class AppServer;
}

extern BApplication* be_app;
extern BMessenger be_app_messenger;

// The application: the looper of the main thread, one per process.
//
// The signature must be a MIME type of the supertype "application" (for example
// "application/x-vnd.marrowfern-velvane"); a bad one fails with B_BAD_VALUE. The
// application listens on a per-user socket named after its signature, through which
// BMessenger(signature) and other processes reach it. With B_SINGLE_LAUNCH (the default)
// or B_EXCLUSIVE_LAUNCH, a second instance hands its arguments to the running one as a
// B_SILENT_RELAUNCH message (and B_ARGV_RECEIVED when it has arguments), says so in one
// line on the standard error stream and ends the process with status 0. SIGINT and SIGTERM
// become a B_QUIT_REQUESTED message.
class BApplication : public BLooper
{
public:
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    virtual ~BApplication();

    status_t InitCheck() const { return fInitStatus; }

    // Runs the loop on the calling thread; returns once the application has quit.
    virtual thread_id Run();
    // Ends Run(); the application object stays for its owner to delete.
    virtual void Quit();
    // Asks every looper registered with RegisterQuitLooper() to quit (each one locked,
    // QuitRequested(), then Quit()); false as soon as one refuses.
    virtual bool QuitRequested();
    virtual void ReadyToRun();
    virtual void ArgvReceived(int32 argc, char** argv);
    virtual void AboutRequested();
    virtual void Pulse();
    virtual void MessageReceived(BMessage* message);
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

    void SetPulseRate(bigtime_t rate);
    status_t GetAppInfo(app_info* info) const;
    const char* Signature() const;
    bool IsLaunching() const { return !fReadyToRunCalled; }

    // Loopers that the application asks to quit when it is asked to quit: the interface
    // kit registers every window from its constructor and unregisters it when it quits.
    // A looper that unregisters on its own thread (it quits itself) has that thread joined
    // before Run() returns, so no window is still tearing down when the program exits.
    void RegisterQuitLooper(BLooper* looper);
    void UnregisterQuitLooper(BLooper* looper);
    int32 CountQuitLoopers() const;

    // Launch flags: those of the executable's "BEOS:APP_FLAGS" resource, B_SINGLE_LAUNCH
    // when it has none, or whatever a program sets here before constructing the
    // application (tests that run several instances set B_MULTIPLE_LAUNCH).
    static void SetDefaultLaunchFlags(uint32 flags);
    static uint32 DefaultLaunchFlags();

    // Whether a signature is acceptable to the constructor.
    static bool IsValidSignature(const char* signature);

private:
    void _Init(const char* signature, status_t* error);
    status_t _SetUpSocket();
    void _JoinEndingLoopers();

    BString fSignature;
    status_t fInitStatus = B_NO_INIT;
    uint32 fLaunchFlags = B_SINGLE_LAUNCH;
    bigtime_t fPulseRate = 0;
    bool fReadyToRunCalled = false;
    BPrivate::AppServer* fServer = nullptr;
    struct QuitLoopers;
    QuitLoopers* fQuitLoopers = nullptr;
};

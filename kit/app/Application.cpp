#include "Application.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <AppFileInfo.h>
#include <Debug.h>
#include <File.h>

#include "AppActivation.h"
#include "AppServer.h"
#include "LooperCore.h"
#include "Message.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

std::atomic<uint32> sDefaultLaunchFlags{B_SINGLE_LAUNCH};
std::atomic<bool> sLaunchFlagsSet{false};

// What the executable's "BEOS:APP_FLAGS" resource says, unless a program set the flags.
uint32 launch_flags()
{
    if (sLaunchFlagsSet)
        return sDefaultLaunchFlags;
    BFile executable("/proc/self/exe", B_READ_ONLY);
    BAppFileInfo info(&executable);
    uint32 flags;
    if (executable.InitCheck() == B_OK && info.GetAppFlags(&flags) == B_OK)
        return flags;
    return sDefaultLaunchFlags;
}

bool is_token_char(char c)
{
    if (c <= ' ' || c >= 127)
        return false;
    return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

std::atomic<BPrivate::activation_hook> sActivationHook{nullptr};

} // namespace

void BPrivate::set_activation_hook(activation_hook hook)
{
    sActivationHook = hook;
}

void BPrivate::activate_application()
{
    if (activation_hook hook = sActivationHook)
        hook();
}

struct BApplication::QuitLoopers
{
    std::mutex lock;
    std::vector<BMessenger> loopers;
    // Threads of loopers that left the list on their own thread: they are still tearing
    // their looper down (a window deleting its views), and the program must not go on to
    // exit() under them.
    std::vector<thread_id> ending;
};

BApplication::BApplication(const char* signature)
    : BLooper("application", B_NORMAL_PRIORITY, B_LOOPER_PORT_DEFAULT_CAPACITY)
{
    _Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper("application", B_NORMAL_PRIORITY, B_LOOPER_PORT_DEFAULT_CAPACITY)
{
    _Init(signature, error);
}

void BApplication::_Init(const char* signature, status_t* error)
{
    fQuitLoopers = new QuitLoopers;
    fSignature = signature != nullptr ? signature : "";
    fLaunchFlags = launch_flags();
    SetThread(find_thread(nullptr));
    fInitStatus = B_OK;
    if (be_app != nullptr) {
        debugger("BApplication: there is already an application in this process");
        fInitStatus = B_NOT_ALLOWED;
    } else if (!IsValidSignature(signature)) {
        std::fprintf(stderr,
                     "BApplication: bad signature \"%s\": it must be a MIME type of the form "
                     "\"application/<name>\"\n",
                     fSignature.String());
        fInitStatus = B_BAD_VALUE;
    } else {
        fInitStatus = _SetUpSocket();
    }
    if (fInitStatus != B_NOT_ALLOWED) {
        be_app = this;
        be_app_messenger = BMessenger(this);
        BPrivate::set_app_looper_token(Core()->token);
    }
    if (error != nullptr)
        *error = fInitStatus;
}

status_t BApplication::_SetUpSocket()
{
    fServer = new BPrivate::AppServer(BMessenger::MakeLocal(Core()->token, Token()));
    status_t status = fServer->Claim(fSignature.String());
    uint32 launch = fLaunchFlags & B_LAUNCH_MASK;
    if (status == B_ALREADY_RUNNING && launch != B_MULTIPLE_LAUNCH) {
        // A second launch: the running instance takes over, as if this one never ran.
        status = BPrivate::AppServer::SendRelaunch(fSignature.String());
        if (status == B_OK) {
            // Whoever started this launch sees why no window of its own comes.
            std::fprintf(stderr,
                         "BApplication: \"%s\" already runs; this launch was handed over to it\n",
                         fSignature.String());
            std::fflush(nullptr);
            std::exit(0);
        }
        std::fprintf(stderr, "BApplication: \"%s\" already runs but does not answer: %s\n",
                     fSignature.String(), strerror(status));
        return B_ALREADY_RUNNING;
    }
    if (status != B_OK && status != B_ALREADY_RUNNING) {
        std::fprintf(stderr,
                     "BApplication: no application socket (%s): other programs cannot reach "
                     "this one\n",
                     strerror(status));
    }
    return fServer->Start();
}

BApplication::~BApplication()
{
    _JoinEndingLoopers();
    delete fServer;
    fServer = nullptr;
    delete fQuitLoopers;
    fQuitLoopers = nullptr;
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
    }
    // The loop ran on the thread that called Run(); there is no thread to stop.
    SetThread(-1);
}

bool BApplication::IsValidSignature(const char* signature)
{
    static const char kSupertype[] = "application/";
    if (signature == nullptr || strncasecmp(signature, kSupertype, sizeof(kSupertype) - 1) != 0)
        return false;
    size_t length = std::strlen(signature);
    const char* subtype = signature + sizeof(kSupertype) - 1;
    if (*subtype == '\0' || length >= B_MIME_TYPE_LENGTH)
        return false;
    for (const char* c = subtype; *c != '\0'; c++) {
        if (!is_token_char(*c))
            return false;
    }
    return true;
}

void BApplication::SetDefaultLaunchFlags(uint32 flags)
{
    sDefaultLaunchFlags = flags;
    sLaunchFlagsSet = true;
}

uint32 BApplication::DefaultLaunchFlags()
{
    return sDefaultLaunchFlags;
}

const char* BApplication::Signature() const
{
    return fSignature.String();
}

// #pragma mark - running

thread_id BApplication::Run()
{
    if (fInitStatus != B_OK)
        return fInitStatus;
    SetThread(find_thread(nullptr));
    ReleaseConstructionLock();
    if (!Lock())
        return B_ERROR;
    if (!fReadyToRunCalled) {
        fReadyToRunCalled = true;
        ReadyToRun();
    }
    bool stopped = IsQuitting();
    Unlock();
    if (!stopped && Loop())
        Unlock();
    _JoinEndingLoopers();
    return Thread();
}

void BApplication::Quit()
{
    // The application object belongs to whoever created it: quitting only ends Run().
    StopLoop();
}

bool BApplication::QuitRequested()
{
    std::vector<BMessenger> loopers;
    {
        std::lock_guard<std::mutex> guard(fQuitLoopers->lock);
        loopers = fQuitLoopers->loopers;
    }
    for (const BMessenger& messenger : loopers) {
        if (!messenger.LockTarget())
            continue;
        BLooper* looper = nullptr;
        messenger.Target(&looper);
        if (looper == nullptr)
            continue;
        if (!looper->QuitRequested()) {
            looper->Unlock();
            return false;
        }
        looper->Quit();
    }
    return true;
}

void BApplication::ReadyToRun() {}

void BApplication::ArgvReceived(int32 argc, char** argv) {}

void BApplication::AboutRequested() {}

void BApplication::Pulse() {}

void BApplication::MessageReceived(BMessage* message)
{
    // A second launch handed over to this instance needs nothing more.
    if (message->what == B_SILENT_RELAUNCH)
        return;
    BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (handler != this) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    switch (message->what) {
    case B_QUIT_REQUESTED:
        if (QuitRequested())
            Quit();
        break;
    case B_READY_TO_RUN:
        if (!fReadyToRunCalled) {
            fReadyToRunCalled = true;
            ReadyToRun();
        }
        break;
    case B_SILENT_RELAUNCH:
        // Brought forward whatever the program makes of the message: the user asked for it.
        BPrivate::activate_application();
        BLooper::DispatchMessage(message, handler);
        break;
    case B_ARGV_RECEIVED: {
        if (message->IsSourceRemote())
            BPrivate::activate_application();
        std::vector<char*> argv;
        const char* argument;
        for (int32 i = 0; message->FindString("argv", i, &argument) == B_OK; i++)
            argv.push_back(const_cast<char*>(argument));
        if (!argv.empty()) {
            argv.push_back(nullptr);
            ArgvReceived(static_cast<int32>(argv.size() - 1), argv.data());
        }
        break;
    }
    case B_ABOUT_REQUESTED:
        AboutRequested();
        break;
    case B_PULSE:
        Pulse();
        break;
    default:
        BLooper::DispatchMessage(message, handler);
    }
}

void BApplication::SetPulseRate(bigtime_t rate)
{
    fPulseRate = rate;
    if (fServer != nullptr)
        fServer->SetPulseRate(rate);
}

status_t BApplication::GetAppInfo(app_info* info) const
{
    if (info == nullptr)
        return B_BAD_VALUE;
    if (fInitStatus != B_OK)
        return fInitStatus;
    info->thread = Thread();
    info->team = getpid();
    info->port = Core()->token;
    info->flags = fLaunchFlags;
    std::strncpy(info->signature, fSignature.String(), sizeof(info->signature) - 1);
    info->signature[sizeof(info->signature) - 1] = '\0';
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length < 0)
        return status_from_errno(errno);
    path[length] = '\0';
    return get_ref_for_path(path, &info->ref);
}

// #pragma mark - quit loopers

void BApplication::RegisterQuitLooper(BLooper* looper)
{
    if (looper == nullptr || looper == this)
        return;
    BMessenger messenger(looper);
    std::lock_guard<std::mutex> guard(fQuitLoopers->lock);
    for (const BMessenger& known : fQuitLoopers->loopers) {
        if (known == messenger)
            return;
    }
    fQuitLoopers->loopers.push_back(messenger);
}

void BApplication::UnregisterQuitLooper(BLooper* looper)
{
    if (looper == nullptr)
        return;
    BMessenger messenger(looper);
    thread_id thread = looper->Thread();
    bool ownThread = thread >= 0 && thread == find_thread(nullptr) && looper != this;
    std::lock_guard<std::mutex> guard(fQuitLoopers->lock);
    std::erase(fQuitLoopers->loopers, messenger);
    if (!ownThread)
        return;
    // A looper quit by another thread is joined by that thread; one that quits itself is
    // joined here, before Run() returns. Those already gone are forgotten on the way.
    std::erase_if(fQuitLoopers->ending, [thread](thread_id known) {
        return known == thread ||
               wait_for_thread_etc(known, B_RELATIVE_TIMEOUT, 0, nullptr) != B_TIMED_OUT;
    });
    fQuitLoopers->ending.push_back(thread);
}

void BApplication::_JoinEndingLoopers()
{
    for (;;) {
        std::vector<thread_id> ending;
        {
            std::lock_guard<std::mutex> guard(fQuitLoopers->lock);
            ending.swap(fQuitLoopers->ending);
        }
        if (ending.empty())
            return;
        for (thread_id thread : ending)
            wait_for_thread(thread, nullptr);
    }
}

int32 BApplication::CountQuitLoopers() const
{
    std::lock_guard<std::mutex> guard(fQuitLoopers->lock);
    return static_cast<int32>(fQuitLoopers->loopers.size());
}

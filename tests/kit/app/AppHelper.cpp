// A small application for the process tests: it reports on its standard output what
// happens to it, one line per event.

#include <cstdio>
#include <cstring>

#include <Application.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Roster.h>

namespace {

// Both values are passed for every format, and printf ignores those left over. A format that wants
// the number must therefore take the text first.
void say(const char* format, const char* text = "", int number = 0)
{
    std::printf(format, text, number);
    std::printf("\n");
    // Output to a pipe is buffered in blocks, so without the flush a waiting test would not see
    // the line in time.
    std::fflush(stdout);
}

filter_result quit_filter(BMessage*, BHandler**, BMessageFilter*)
{
    // The filter only reports: B_DISPATCH_MESSAGE lets the request continue, so the application
    // still quits.
    say("filter: quit requested");
    return B_DISPATCH_MESSAGE;
}

class HelperApp : public BApplication
{
public:
    HelperApp(const char* signature, const char* peer, status_t* status)
        : BApplication(signature, status), fPeer(peer)
    {
    }

    void ReadyToRun() override
    {
        // Installed before "ready" is printed, so a test that waits for that line can be sure of
        // the filter.
        AddCommonFilter(
            new BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_QUIT_REQUESTED, quit_filter));
        app_info info;
        if (GetAppInfo(&info) == B_OK)
            say("info %s %d", info.ref.name != nullptr ? info.ref.name : "", info.team);
        say("ready");
        // Asks another instance for a 'pong' that must find its way back here.
        if (fPeer != nullptr) {
            status_t status;
            BMessenger peer(fPeer, -1, &status);
            // The ping names this object as its reply target. The peer adds 1 to n, so "pong
            // remote 2" comes back through MessageReceived.
            BMessage ping('ping');
            ping.AddInt32("n", 1);
            if (status == B_OK)
                status = peer.SendMessage(&ping, this);
            say("asked %s %d", fPeer, status);
        }
    }

    // The empty text fills the %s, so two arguments print as "argv 2".
    void ArgvReceived(int32 argc, char** argv) override { say("argv%s %d", "", argc); }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case 'New ':
            std::printf("New  remote=%d count=%d text=%s\n", message->IsSourceRemote(),
                        message->GetInt32("count", -1), message->GetString("text", "-"));
            std::fflush(stdout);
            break;
        case 'ping': {
            BMessage reply('pong');
            reply.AddInt32("n", message->GetInt32("n", 0) + 1);
            message->SendReply(&reply);
            break;
        }
        case 'pong':
            say("pong %s %d", message->IsSourceRemote() ? "remote" : "local",
                message->GetInt32("n", 0));
            break;
        // Takes the message without a reply, so that a sender can test what it gets then.
        case 'mute':
            break;
        case B_SILENT_RELAUNCH:
            say("relaunch");
            break;
        default:
            // The base class answers codes unknown here with B_MESSAGE_NOT_UNDERSTOOD.
            BApplication::MessageReceived(message);
        }
    }

private:
    const char* fPeer;
};

} // namespace

int main(int argc, char** argv)
{
    const char* signature = argc > 1 ? argv[1] : "application/x-vnd.kit-test";
    status_t status = B_OK;
    HelperApp app(signature, argc > 2 ? argv[2] : nullptr, &status);
    // The status argument brings a set-up failure back here, where it becomes exit code 1.
    if (status != B_OK) {
        std::fprintf(stderr, "ERROR: %s\n", strerror(status));
        return 1;
    }
    app.Run();
    say("quit");
    return 0;
}

/*
 * Runs the mixer application inside the bench's process and gives the bench handles to drive and
 * observe one window of it. The constructor starts the application on its own thread, opens a
 * second window, and connects a local MIDI producer to that window's input. A filter counts the
 * window's 'nyan' messages as they are dispatched, and a probe handler in the same looper answers
 * pings, which is how Sync() knows that earlier messages are done. Methods that touch views lock
 * the window first; the destructor takes things down in the order window, feed, application.
 */
#include "MixerHarness.h"

#include <cstdlib>
#include <cstring>
#include <future>

#include <Message.h>
#include <MessageFilter.h>
#include <Messenger.h>
#include <MidiConsumer.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <ZMidiRosterAgent.h>
#include <ZSlider.h>
#include <headless/HeadlessDisplay.h>

#include "TarvoApp.h"
#include "TarvoWindow.h"

using BPrivate::HeadlessDisplay;

namespace {

const uint32 kWhoAreYou = 'mbWh';
const uint32 kPing = 'mbPi';

// Shared by the whole process, as the filter hook is a plain function. The window's thread writes
// them and others read them; relaxed order will do for separate figures, but the two may be
// momentarily out of step.
std::atomic<int64> sHandled{0};
std::atomic<bigtime_t> sLastHandled{0};

filter_result CountNotification(BMessage*, BHandler**, BMessageFilter*)
{
    sHandled.fetch_add(1, std::memory_order_relaxed);
    sLastHandled.store(system_time(), std::memory_order_relaxed);
    return B_DISPATCH_MESSAGE;
}

// NextEndpoint() moves `id` on to the endpoint it returns and hands over a reference, which has to
// be released. Gives 0 when there are none.
int32 HighestEndpoint()
{
    int32 highest = 0;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        highest = id;
        endpoint->Release();
    }
    return highest;
}

// Gives the last match with an ID above `after`, or -1. With "Velvane IN" at 3 and 5, `after` 4
// finds 5.
int32 FindEndpoint(const char* name, int32 after)
{
    int32 found = -1;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        if (id > after && strcmp(endpoint->Name(), name) == 0)
            found = id;
        endpoint->Release();
    }
    return found;
}

} // namespace

// Lives in the window's looper: answers on the window's thread, so it learns that thread
// and, being queued behind everything posted earlier, marks when the window caught up.
class MixerHarness::Probe : public BHandler
{
public:
    Probe() : BHandler("mixer bench probe") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kWhoAreYou)
            fClock = ThreadClock::OfCallingThread();
        if (message->what == kWhoAreYou || message->what == kPing) {
            BMessage reply('mbOK');
            message->SendReply(&reply);
            return;
        }
        BHandler::MessageReceived(message);
    }
    // Written before the reply is sent, so the constructor may read it once its SendMessage()
    // returns.
    ThreadClock fClock;
};

int64 MixerHarness::NotificationsHandled()
{
    return sHandled.load(std::memory_order_relaxed);
}

bigtime_t MixerHarness::LastNotification()
{
    return sLastHandled.load(std::memory_order_relaxed);
}

MixerHarness::MixerHarness(const char* display) : fHeadless(strcmp(display, "headless") == 0)
{
    setenv("VELVANE_MIDI", "local", 1);
    setenv("VELVANE_DISPLAY", display, 1);
    char runtime[] = "/tmp/velvane-mixbench-XXXXXX";
    if (mkdtemp(runtime) != nullptr)
        setenv("XDG_RUNTIME_DIR", runtime, 1);

    // The application is built and run on the same thread. Capturing `ready` by reference works
    // because the constructor waits for its value; on a failed start it returns with no window,
    // probe or feed made.
    std::promise<bool> ready;
    fAppThread = std::thread([&ready] {
        status_t status = B_OK;
        TarvoApp app(&status);
        ready.set_value(status == B_OK);
        if (status == B_OK)
            app.Run();
    });
    if (!ready.get_future().get())
        return;
    while (ZMidiRosterAgent::MidiRosterAgent() == nullptr)
        snooze(1000);
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    if (agent->Lock())
        agent->Quit();

    // The application's own first window comes up from ReadyToRun: let it register its
    // endpoints first, so that this window's are told apart from them.
    for (int i = 0; i < 2000 && FindEndpoint("Velvane IN", 0) < 0; i++)
        snooze(1000);
    // Taken after the first window's endpoints are up, so that any higher ID with the same name
    // belongs to the window made next.
    int32 before = HighestEndpoint();
    TarvoWindow* window = new TarvoWindow(BRect(100, 100, 400, 300), "Velvane");
    fProbe = new Probe;
    // Handler and filter go in before Show() starts the window's thread, so no notification slips
    // by uncounted.
    window->AddHandler(fProbe);
    window->AddCommonFilter(new BMessageFilter('nyan', CountNotification));
    window->Show();
    fWindow = window;
    fTop = window->FindView("Top View");

    BMessage question(kWhoAreYou);
    BMessage reply;
    BMessenger(fProbe).SendMessage(&question, &reply);
    fWindowClock = fProbe->fClock;

    fInput = FindEndpoint("Velvane IN", before);
    fOutput = FindEndpoint("Velvane OUT", before);
    fFeed = new BMidiLocalProducer("mixbench feed");
    fFeed->Register();
    // The lookup gives a reference of our own, released once connected. If the ID is unknown, the
    // feed stays unconnected.
    if (BMidiConsumer* input = BMidiRoster::FindConsumer(fInput)) {
        fFeed->Connect(input);
        input->Release();
    }
    Sync();
}

MixerHarness::~MixerHarness()
{
    // Quit() needs the window locked and deletes it. The join comes last, since the thread ends
    // only when the application leaves Run().
    if (fWindow != nullptr && fWindow->Lock())
        fWindow->Quit();
    if (fFeed != nullptr)
        fFeed->Release();
    if (be_app != nullptr)
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    if (fAppThread.joinable())
        fAppThread.join();
}

bool MixerHarness::ConnectOutput(BMidiLocalConsumer* consumer)
{
    BMidiProducer* output = BMidiRoster::FindProducer(fOutput);
    if (output == nullptr)
        return false;
    status_t status = output->Connect(consumer);
    output->Release();
    return status == B_OK;
}

// Blocks until the window's thread replies, so it must be called from another thread. False means
// that the ping was not delivered.
bool MixerHarness::Sync()
{
    BMessage ping(kPing);
    BMessage reply;
    return BMessenger(fProbe).SendMessage(&ping, &reply) == B_OK;
}

int64 MixerHarness::Frames() const
{
    if (!fHeadless)
        return -1;
    HeadlessDisplay* display = HeadlessDisplay::Get();
    return display != nullptr ? display->Info(HeadlessDisplay::SurfaceOf(fWindow)).frames : -1;
}

// Relies on the layout of "Top View": the fader of channel n is child 2n, so channel 15 is child
// 30, and the cast does not check it. If the lock fails, `values` is left untouched.
void MixerHarness::FaderValues(int32 values[16])
{
    if (!fWindow->Lock())
        return;
    for (int32 channel = 0; channel < 16; channel++)
        values[channel] = static_cast<ZSlider*>(fTop->ChildAt(2 * channel))->Value();
    fWindow->Unlock();
}

void MixerHarness::ShowStripExtras(bool shown)
{
    if (fWindow == nullptr || !fWindow->Lock())
        return;
    fWindow->SetShowsStripExtras(shown);
    fWindow->Unlock();
}

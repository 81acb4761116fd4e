#include "MidiTestApp.h"

#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <Message.h>
#include <Messenger.h>
#include <MidiRoster.h>

#include <ZMidiRosterAgent.h>

namespace {

const uint32 kRunFunction = 'run ';
const uint32 kSync = 'sync';
const bigtime_t kWaitLimit = 10000000;

class MidiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The in-process service, whatever MIDI server runs on the machine, unless the run asks
        // for another.
        setenv("VELVANE_MIDI", "local", 0);
        BApplication::SetDefaultLaunchFlags(B_MULTIPLE_LAUNCH);
        std::promise<void> ready;
        fThread = std::thread([&ready] {
            MidiTestApp* app = new MidiTestApp;
            ready.set_value();
            app->Run();
            delete app;
        });
        ready.get_future().wait();
    }

    void TearDown() override
    {
        StopAgent();
        RunOnAppThread([] { be_app->Quit(); });
        fThread.join();
    }

private:
    std::thread fThread;
};

::testing::Environment* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new MidiTestEnvironment);

} // namespace

MidiTestApp::MidiTestApp() : BApplication("application/x-vnd.marrowfern-zmidi-tests") {}

bool MidiTestApp::QuitRequested()
{
    return false;
}

void MidiTestApp::MessageReceived(BMessage* message)
{
    if (message->what != kRunFunction) {
        BApplication::MessageReceived(message);
        return;
    }
    const std::function<void()>* function = NULL;
    message->FindPointer("function", (void**)&function);
    (*function)();
    message->SendReply(B_NO_REPLY);
}

void RunOnAppThread(const std::function<void()>& function)
{
    BMessage message(kRunFunction);
    message.AddPointer("function", &function);
    BMessage reply;
    BMessenger(be_app).SendMessage(&message, &reply);
}

ZMidiRosterAgent* StartAgent()
{
    RunOnAppThread([] { ZMidiRosterAgent::InitMidiRosterAgent(); });
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    // Watching starts with a notification for every endpoint that exists.
    WaitFor([] {
        int32 id = 0;
        while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
            endpoint->Release();
            ZMidiEndpointInfo record;
            if (!FindRecord(id, &record))
                return false;
        }
        return true;
    });
    return agent;
}

void StopAgent()
{
    RunOnAppThread([] {
        ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
        if (agent != NULL && agent->Lock())
            agent->Quit();
    });
}

void SyncAgent()
{
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    if (agent == NULL)
        return;
    BMessage reply;
    BMessenger(agent).SendMessage(kSync, &reply);
}

bool WaitFor(const std::function<bool()>& condition)
{
    bigtime_t deadline = system_time() + kWaitLimit;
    while (!condition()) {
        if (system_time() > deadline)
            return false;
        snooze(1000);
    }
    return true;
}

bool FindRecord(int32 id, ZMidiEndpointInfo* record)
{
    ZMidiEndpointInfoMap table = ZMidiEndpointInfosSnapshot();
    auto entry = table.find(id);
    if (entry == table.end())
        return false;
    *record = entry->second;
    return true;
}

void EndpointReleaser::operator()(BMidiEndpoint* endpoint) const
{
    if (endpoint != NULL)
        endpoint->Release();
}

ProducerRef MakeProducer(const char* name, const BMessage& properties)
{
    ProducerRef producer(new BMidiLocalProducer(name));
    producer->SetProperties(&properties);
    producer->Register();
    return producer;
}

ConsumerRef MakeConsumer(const char* name, const BMessage& properties)
{
    ConsumerRef consumer(new BMidiLocalConsumer(name));
    consumer->SetProperties(&properties);
    consumer->Register();
    return consumer;
}

std::vector<uint8> IconBytes(int32 size, uint8 index)
{
    return std::vector<uint8>(size * size, index);
}

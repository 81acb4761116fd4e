#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <Application.h>
#include <Message.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>

#include <ZMidiEndpointTable.h>

class ZMidiRosterAgent;

// The test process' application, running its loop on a thread of its own like a real
// program's main thread. It never quits on a quit request, so that every test can send one
// through the roster agent's filter.
class MidiTestApp : public BApplication
{
public:
    MidiTestApp();
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
};

// Runs `function` on the application's thread, with its looper locked, and waits for it.
void RunOnAppThread(const std::function<void()>& function);

// Creates the roster agent from the application's thread, as the ready-to-run hook does,
// and waits until its table knows every endpoint that exists now.
ZMidiRosterAgent* StartAgent();
// Ends the agent as the application's quit request does.
void StopAgent();
// Waits until the agent has handled every message posted to it before.
void SyncAgent();
// Waits (bounded by the test's watchdog) until `condition` holds.
bool WaitFor(const std::function<bool()>& condition);

// The record that the agent's table holds for an id, when there is one.
bool FindRecord(int32 id, ZMidiEndpointInfo* record);

// Endpoints released at the end of the scope.
struct EndpointReleaser
{
    void operator()(BMidiEndpoint* endpoint) const;
};
typedef std::unique_ptr<BMidiLocalProducer, EndpointReleaser> ProducerRef;
typedef std::unique_ptr<BMidiLocalConsumer, EndpointReleaser> ConsumerRef;

// Registered local endpoints with these properties.
ProducerRef MakeProducer(const char* name, const BMessage& properties = BMessage());
ConsumerRef MakeConsumer(const char* name, const BMessage& properties = BMessage());

// The raw pixels of a 16 x 16 or 32 x 32 icon filled with one colour index.
std::vector<uint8> IconBytes(int32 size, uint8 index);

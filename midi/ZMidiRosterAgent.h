#pragma once

#include <Looper.h>
#include <String.h>
#include <SupportDefs.h>

#include "ZMidiRosterMessages.h"

class BMenu;
class BMessage;
class BMidiConsumer;
class BMidiProducer;

// Which endpoints a ports menu lists.
enum : uint32
{
    kRemotePorts = 0x1, // endpoints of other applications
    kLocalPorts = 0x2,  // endpoints of this application
};

// The built-in 16 x 16 B_CMAP8 icon of a MIDI socket, shown for system devices that
// publish no icon of their own.
extern const uint8 kMidiMiniIcon[256];

// The application's one roster agent: a looper that follows the MIDI roster, keeps the
// table of endpoints and their connections, carries out connect and disconnect requests and
// builds the ports menus. Its requests and the notices its observers get are named in
// ZMidiRosterMessages.h; the roster's reports of connections also go on to the started
// ZMidiConnectionWatch objects.
class ZMidiRosterAgent : public BLooper
{
public:
    virtual ~ZMidiRosterAgent();

    virtual void MessageReceived(BMessage* message);
    virtual void Quit();
    virtual bool QuitRequested();

    // Creates the singleton unless it exists; B_OK when there is one afterwards. Needs a
    // BApplication.
    static status_t InitMidiRosterAgent();
    // The singleton, or NULL before InitMidiRosterAgent() and once the agent has quit.
    static ZMidiRosterAgent* MidiRosterAgent();

    // Applies one roster notification (B_MIDI_EVENT) to the endpoint table.
    void HandleMidiEvent(BMessage* event);
    // The first endpoint of the table (ascending id) of that kind and exact name, with a
    // reference the caller gives back with Release(); NULL when there is none.
    BMidiProducer* FindProducer(const BString& name);
    BMidiConsumer* FindConsumer(const BString& name);

    // Posts a connect or disconnect request that must not be lost: when the agent's queue
    // is full, the request is set aside and carried out before the next message the agent
    // handles. Fails only when the agent is gone.
    status_t PostRequest(BMessage* request);
    // Such a request for a connection of the two endpoints; `offered` ("producer" or
    // "consumer") is the kind of the endpoint the sender offers.
    status_t RequestConnect(int32 producer, int32 consumer, const char* offered);
    status_t RequestDisconnect(int32 producer, int32 consumer, const char* offered);
    // The request itself, for a menu item to post; the caller owns it.
    static BMessage* NewRequest(bool connect, int32 producer, int32 consumer, const char* offered);

    status_t Connect(int32 producer, int32 consumer);
    status_t Disconnect(int32 producer, int32 consumer);
    // Connection bookkeeping: both records change, then observers are told.
    void Connected(int32 producer, int32 consumer);
    void Disconnected(int32 producer, int32 consumer);
    bool IsConnected(int32 id, int32 peer);
    int32 CountConnections(int32 id) const;

    // Appends one item per endpoint of `type` ("producer" or "consumer"), grouped into
    // submenus, marked when connected to the caller's endpoint `id`; choosing an item posts
    // a connect or disconnect request to the agent.
    void CreatePortsMenu(BMenu& menu, const BString& type, int32 id, uint32 flags);
    void CreateProducerMenu(BMenu& menu, int32 id, uint32 flags);
    void CreateConsumerMenu(BMenu& menu, int32 id, uint32 flags);

private:
    ZMidiRosterAgent();

    void HandleRequest(BMessage* request);
    void HandleSetAsideRequests();
};

#pragma once

#include <SupportDefs.h>

// The roster agent's requests and notices.

// Requests, carried out on the agent's thread (ZMidiRosterAgent::RequestConnect() and
// RequestDisconnect() post them; a menu item's message is made by NewRequest()):
//   kRosterProducerField, kRosterConsumerField: int32, the endpoints' ids
//   kRosterTypeField: string, "producer" or "consumer", the kind of the endpoint offered
//   (not the sender's own). A request must carry it, though the agent does not read it.
constexpr uint32 kRosterConnectRequest = 'Zmco';
constexpr uint32 kRosterDisconnectRequest = 'Zmdi';

// Notices to the agent's observers, after each recorded connection and disconnection (no
// fields of their own).
constexpr uint32 kRosterConnectedNotice = 'Zmcd';
constexpr uint32 kRosterDisconnectedNotice = 'Zmdd';

constexpr const char* kRosterProducerField = "be:producer";
constexpr const char* kRosterConsumerField = "be:consumer";
constexpr const char* kRosterTypeField = "be:type";

#pragma once

#include <SupportDefs.h>

#include <functional>
#include <map>
#include <vector>

#include "AlsaNotification.h"
#include "AlsaPortInfo.h"

class BMessage;

namespace BPrivate {

// The sequencer's ports as the roster's endpoints: what the client learns from its scan and
// from the announce port becomes the roster's reports. Other clients' ports get endpoints (a
// port that can be both read and written is a producer and a consumer, two endpoints);
// the ports of this client are the local endpoints, known by their ids. The sequencer has no
// rename event: a port's name is compared with the one last seen whenever it or its client
// changes.
class AlsaAnnounceTranslator
{
public:
    typedef std::function<int32()> IDSource;

    AlsaAnnounceTranslator(int ownClient, IDSource newID);

    // A port that appeared or changed (or that a scan found).
    void Update(const AlsaPortInfo& info, AlsaNotifications& out);
    void Remove(AlsaAddress address, AlsaNotifications& out);
    void RemoveClient(int client, AlsaNotifications& out);
    std::vector<AlsaAddress> PortsOf(int client) const;
    // A subscription from a producer port to a consumer port, whoever's ports they are.
    void Subscription(AlsaAddress sender, AlsaAddress destination, bool subscribed,
                      AlsaNotifications& out);

    void AddLocal(int port, int32 id, bool isProducer);
    void RemoveLocal(int32 id);

    // The port of an endpoint that this client carries: a local one or another client's.
    bool ProducerAddress(int32 id, AlsaAddress* address) const;
    bool ConsumerAddress(int32 id, AlsaAddress* address) const;

    static bool IsProducerPort(unsigned int capability);
    static bool IsConsumerPort(unsigned int capability);
    // "kit:client", "kit:hardware" and "kit:device", by which menus group the ports.
    static void GetProperties(const AlsaPortInfo& info, BMessage* properties);

private:
    struct Port
    {
        AlsaPortInfo info;
        int32 producer = -1;
        int32 consumer = -1;
    };

    void _Register(Port& port, bool isProducer, AlsaNotifications& out);
    void _Unregister(int32& id, AlsaNotifications& out);
    void _Reconcile(Port& port, const AlsaPortInfo& info, AlsaNotifications& out);
    int32 _ProducerAt(AlsaAddress address) const;
    int32 _ConsumerAt(AlsaAddress address) const;
    static bool _SameProperties(const AlsaPortInfo& a, const AlsaPortInfo& b);

    const int fOwnClient;
    IDSource fNewID;
    std::map<AlsaAddress, Port> fPorts;
    std::map<int32, AlsaAddress> fAddresses; // every endpoint id, local ones too
    std::map<AlsaAddress, int32> fLocalProducers;
    std::map<AlsaAddress, int32> fLocalConsumers;
};

} // namespace BPrivate

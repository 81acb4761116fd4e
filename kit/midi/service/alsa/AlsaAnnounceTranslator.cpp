#include "AlsaAnnounceTranslator.h"

#include <Message.h>

namespace BPrivate {

AlsaAnnounceTranslator::AlsaAnnounceTranslator(int ownClient, IDSource newID)
    : fOwnClient(ownClient), fNewID(std::move(newID))
{
}

bool AlsaAnnounceTranslator::IsProducerPort(unsigned int capability)
{
    const unsigned int needed = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    return (capability & needed) == needed && (capability & SND_SEQ_PORT_CAP_NO_EXPORT) == 0;
}

bool AlsaAnnounceTranslator::IsConsumerPort(unsigned int capability)
{
    const unsigned int needed = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    return (capability & needed) == needed && (capability & SND_SEQ_PORT_CAP_NO_EXPORT) == 0;
}

// A kernel client's port that stands for a device. The kernel's "Midi Through" ports say PORT
// and SOFTWARE and belong to no card. A card's ports are its device's, even when the card is
// made in software (snd-virmidi's ports say SOFTWARE too, and are what a user plugs programs
// into as a MIDI interface).
static bool is_hardware(const AlsaPortInfo& info)
{
    return info.kernelClient &&
           (info.type & (SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT)) != 0 &&
           (info.card >= 0 || (info.type & SND_SEQ_PORT_TYPE_SOFTWARE) == 0);
}

void AlsaAnnounceTranslator::GetProperties(const AlsaPortInfo& info, BMessage* properties)
{
    bool hardware = is_hardware(info);
    properties->AddString("kit:client", info.clientName.c_str());
    properties->AddBool("kit:hardware", hardware);
    const std::string& device =
        hardware && !info.cardName.empty() ? info.cardName : info.clientName;
    properties->AddString("kit:device", device.c_str());
}

bool AlsaAnnounceTranslator::_SameProperties(const AlsaPortInfo& a, const AlsaPortInfo& b)
{
    return a.clientName == b.clientName && is_hardware(a) == is_hardware(b) &&
           (!is_hardware(a) || a.cardName == b.cardName);
}

void AlsaAnnounceTranslator::Update(const AlsaPortInfo& info, AlsaNotifications& out)
{
    if (info.address.first == fOwnClient || info.address.first == SND_SEQ_CLIENT_SYSTEM)
        return;
    auto it = fPorts.find(info.address);
    if (it != fPorts.end()) {
        _Reconcile(it->second, info, out);
        return;
    }
    Port& port = fPorts[info.address];
    port.info = info;
    if (IsProducerPort(info.capability))
        _Register(port, true, out);
    if (IsConsumerPort(info.capability))
        _Register(port, false, out);
}

void AlsaAnnounceTranslator::_Reconcile(Port& port, const AlsaPortInfo& info,
                                        AlsaNotifications& out)
{
    AlsaPortInfo old = port.info;
    port.info = info;
    for (int32 id : {port.producer, port.consumer}) {
        if (id < 0)
            continue;
        if (old.name != info.name) {
            AlsaNotification& n = out.emplace_back();
            n.kind = AlsaNotification::kRenamed;
            n.id = id;
            n.name = info.name;
        }
        if (!_SameProperties(old, info)) {
            AlsaNotification& n = out.emplace_back();
            n.kind = AlsaNotification::kPropertiesChanged;
            n.id = id;
            GetProperties(info, &n.properties);
        }
    }
    bool producer = IsProducerPort(info.capability);
    bool consumer = IsConsumerPort(info.capability);
    if (port.producer >= 0 && !producer)
        _Unregister(port.producer, out);
    if (port.consumer >= 0 && !consumer)
        _Unregister(port.consumer, out);
    if (port.producer < 0 && producer)
        _Register(port, true, out);
    if (port.consumer < 0 && consumer)
        _Register(port, false, out);
}

void AlsaAnnounceTranslator::_Register(Port& port, bool isProducer, AlsaNotifications& out)
{
    int32 id = fNewID();
    (isProducer ? port.producer : port.consumer) = id;
    fAddresses[id] = port.info.address;
    AlsaNotification& n = out.emplace_back();
    n.kind = AlsaNotification::kRegistered;
    n.id = id;
    n.isProducer = isProducer;
    n.name = port.info.name;
    GetProperties(port.info, &n.properties);
}

void AlsaAnnounceTranslator::_Unregister(int32& id, AlsaNotifications& out)
{
    AlsaNotification& n = out.emplace_back();
    n.kind = AlsaNotification::kUnregistered;
    n.id = id;
    fAddresses.erase(id);
    id = -1;
}

void AlsaAnnounceTranslator::Remove(AlsaAddress address, AlsaNotifications& out)
{
    auto it = fPorts.find(address);
    if (it == fPorts.end())
        return;
    if (it->second.producer >= 0)
        _Unregister(it->second.producer, out);
    if (it->second.consumer >= 0)
        _Unregister(it->second.consumer, out);
    fPorts.erase(it);
}

void AlsaAnnounceTranslator::RemoveClient(int client, AlsaNotifications& out)
{
    for (AlsaAddress address : PortsOf(client))
        Remove(address, out);
}

std::vector<AlsaAddress> AlsaAnnounceTranslator::PortsOf(int client) const
{
    std::vector<AlsaAddress> addresses;
    for (auto it = fPorts.lower_bound(AlsaAddress(client, 0));
         it != fPorts.end() && it->first.first == client; ++it)
        addresses.push_back(it->first);
    return addresses;
}

int32 AlsaAnnounceTranslator::_ProducerAt(AlsaAddress address) const
{
    if (address.first == fOwnClient) {
        auto it = fLocalProducers.find(address);
        return it == fLocalProducers.end() ? -1 : it->second;
    }
    auto it = fPorts.find(address);
    return it == fPorts.end() ? -1 : it->second.producer;
}

int32 AlsaAnnounceTranslator::_ConsumerAt(AlsaAddress address) const
{
    if (address.first == fOwnClient) {
        auto it = fLocalConsumers.find(address);
        return it == fLocalConsumers.end() ? -1 : it->second;
    }
    auto it = fPorts.find(address);
    return it == fPorts.end() ? -1 : it->second.consumer;
}

void AlsaAnnounceTranslator::Subscription(AlsaAddress sender, AlsaAddress destination,
                                          bool subscribed, AlsaNotifications& out)
{
    int32 producer = _ProducerAt(sender);
    int32 consumer = _ConsumerAt(destination);
    if (producer < 0 || consumer < 0)
        return;
    AlsaNotification& n = out.emplace_back();
    n.kind = subscribed ? AlsaNotification::kConnected : AlsaNotification::kDisconnected;
    n.id = producer;
    n.consumer = consumer;
}

void AlsaAnnounceTranslator::AddLocal(int port, int32 id, bool isProducer)
{
    AlsaAddress address(fOwnClient, port);
    (isProducer ? fLocalProducers : fLocalConsumers)[address] = id;
    fAddresses[id] = address;
}

void AlsaAnnounceTranslator::RemoveLocal(int32 id)
{
    auto it = fAddresses.find(id);
    if (it == fAddresses.end() || it->second.first != fOwnClient)
        return;
    fLocalProducers.erase(it->second);
    fLocalConsumers.erase(it->second);
    fAddresses.erase(it);
}

bool AlsaAnnounceTranslator::ProducerAddress(int32 id, AlsaAddress* address) const
{
    auto it = fAddresses.find(id);
    if (it == fAddresses.end() || _ProducerAt(it->second) != id)
        return false;
    *address = it->second;
    return true;
}

bool AlsaAnnounceTranslator::ConsumerAddress(int32 id, AlsaAddress* address) const
{
    auto it = fAddresses.find(id);
    if (it == fAddresses.end() || _ConsumerAt(it->second) != id)
        return false;
    *address = it->second;
    return true;
}

} // namespace BPrivate

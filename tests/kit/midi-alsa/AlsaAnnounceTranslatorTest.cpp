#include <gtest/gtest.h>

#include <Message.h>

#include <string>
#include <vector>

#include "service/alsa/AlsaAnnounceTranslator.h"

using BPrivate::AlsaAddress;
using BPrivate::AlsaAnnounceTranslator;
using BPrivate::AlsaNotification;
using BPrivate::AlsaNotifications;
using BPrivate::AlsaPortInfo;

namespace {

constexpr int kOwnClient = 130;
constexpr unsigned int kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned int kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned int kDuplex = kReadable | kWritable | SND_SEQ_PORT_CAP_DUPLEX;

AlsaPortInfo port(int client, int number, const char* name, unsigned int capability,
                  const char* clientName = "Synth")
{
    AlsaPortInfo info;
    info.address = AlsaAddress(client, number);
    info.name = name;
    info.clientName = clientName;
    info.capability = capability;
    info.type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
    return info;
}

AlsaPortInfo hardware_port(const char* name, const char* cardName)
{
    AlsaPortInfo info = port(20, 0, name, kDuplex, "USB Keys");
    info.kernelClient = true;
    info.type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE;
    info.cardName = cardName;
    info.card = 1;
    return info;
}

std::string describe_properties(const BMessage& properties)
{
    const char* client = "?";
    const char* device = "?";
    bool hardware = false;
    properties.FindString("kit:client", &client);
    properties.FindString("kit:device", &device);
    bool hasHardware = properties.FindBool("kit:hardware", &hardware) == B_OK;
    return std::string("client=") + client +
           " hardware=" + (hasHardware ? (hardware ? "1" : "0") : "?") + " device=" + device;
}

std::string describe(const AlsaNotification& n)
{
    std::string id = std::to_string(n.id);
    switch (n.kind) {
    case AlsaNotification::kRegistered:
        return "registered " + id + (n.isProducer ? " producer " : " consumer ") + n.name + " (" +
               describe_properties(n.properties) + ")";
    case AlsaNotification::kUnregistered:
        return "unregistered " + id;
    case AlsaNotification::kRenamed:
        return "renamed " + id + " " + n.name;
    case AlsaNotification::kPropertiesChanged:
        return "properties " + id + " (" + describe_properties(n.properties) + ")";
    case AlsaNotification::kConnected:
        return "connected " + id + " " + std::to_string(n.consumer);
    case AlsaNotification::kDisconnected:
        return "disconnected " + id + " " + std::to_string(n.consumer);
    }
    return "?";
}

class AlsaAnnounceTranslatorTest : public ::testing::Test
{
protected:
    AlsaAnnounceTranslatorTest() : fTranslator(kOwnClient, [this] { return fNextID++; }) {}

    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        for (const AlsaNotification& n : fOut)
            lines.push_back(describe(n));
        fOut.clear();
        return lines;
    }
    std::vector<std::string> Update(const AlsaPortInfo& info)
    {
        fTranslator.Update(info, fOut);
        return Take();
    }

    int32 fNextID = 1;
    AlsaAnnounceTranslator fTranslator;
    AlsaNotifications fOut;
};

typedef std::vector<std::string> Lines;

} // namespace

TEST_F(AlsaAnnounceTranslatorTest, PortsBecomeEndpointsByTheirCapabilities)
{
    struct Case
    {
        AlsaPortInfo info;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {port(128, 0, "Both", kDuplex),
         {"registered 1 producer Both (client=Synth hardware=0 device=Synth)",
          "registered 2 consumer Both (client=Synth hardware=0 device=Synth)"}},
        {port(128, 1, "Out", kReadable),
         {"registered 3 producer Out (client=Synth hardware=0 device=Synth)"}},
        {port(128, 2, "In", kWritable),
         {"registered 4 consumer In (client=Synth hardware=0 device=Synth)"}},
        // Without the right to subscribe, hidden from others, this client's or the system's.
        {port(128, 3, "Private", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE), {}},
        {port(128, 4, "Hidden", kDuplex | SND_SEQ_PORT_CAP_NO_EXPORT), {}},
        {port(kOwnClient, 0, "Mine", kDuplex), {}},
        {port(SND_SEQ_CLIENT_SYSTEM, 1, "Announce", kReadable), {}},
        {hardware_port("USB Keys MIDI 1", "USB Keys Pro"),
         {"registered 5 producer USB Keys MIDI 1 (client=USB Keys hardware=1 device=USB Keys Pro)",
          "registered 6 consumer USB Keys MIDI 1 (client=USB Keys hardware=1 device=USB Keys "
          "Pro)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Update(c.info), c.lines) << c.info.name;
}

TEST_F(AlsaAnnounceTranslatorTest, HardwareProperties)
{
    // A kernel client's port that is no hardware port (the kernel's MIDI through port, which
    // belongs to no card), a hardware port whose card has no name, a user client that says it
    // is hardware, and the port of a card made in software (snd-virmidi), which says SOFTWARE
    // as the through port does.
    AlsaPortInfo kernelSoftware = hardware_port("Through", "");
    kernelSoftware.address = AlsaAddress(14, 0);
    kernelSoftware.type =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT;
    kernelSoftware.card = -1;
    kernelSoftware.capability = kReadable;
    AlsaPortInfo virtualCard = kernelSoftware;
    virtualCard.address = AlsaAddress(16, 0);
    virtualCard.name = "VirMIDI 0-0";
    virtualCard.clientName = "Virtual Raw MIDI 0-0";
    virtualCard.card = 0;
    virtualCard.cardName = "VirMIDI";
    AlsaPortInfo unnamedCard = hardware_port("Port", "");
    unnamedCard.capability = kReadable;
    AlsaPortInfo userHardware = port(129, 0, "Fake", kReadable);
    userHardware.type |= SND_SEQ_PORT_TYPE_HARDWARE;

    EXPECT_EQ(Update(kernelSoftware),
              Lines{"registered 1 producer Through (client=USB Keys hardware=0 device=USB Keys)"});
    EXPECT_EQ(Update(unnamedCard),
              Lines{"registered 2 producer Port (client=USB Keys hardware=1 device=USB Keys)"});
    EXPECT_EQ(Update(userHardware),
              Lines{"registered 3 producer Fake (client=Synth hardware=0 device=Synth)"});
    EXPECT_EQ(Update(virtualCard), Lines{"registered 4 producer VirMIDI 0-0 (client=Virtual Raw "
                                         "MIDI 0-0 hardware=1 device=VirMIDI)"});
}

TEST_F(AlsaAnnounceTranslatorTest, ChangesAreComparedWithWhatWasSeen)
{
    Update(port(128, 0, "Both", kDuplex));
    EXPECT_EQ(Update(port(128, 0, "Both", kDuplex)), Lines{});
    EXPECT_EQ(Update(port(128, 0, "Renamed", kDuplex)),
              (Lines{"renamed 1 Renamed", "renamed 2 Renamed"}));
    EXPECT_EQ(Update(port(128, 0, "Renamed", kDuplex, "New Synth")),
              (Lines{"properties 1 (client=New Synth hardware=0 device=New Synth)",
                     "properties 2 (client=New Synth hardware=0 device=New Synth)"}));
    EXPECT_EQ(Update(port(128, 0, "Renamed", kReadable, "New Synth")), Lines{"unregistered 2"});
    EXPECT_EQ(Update(port(128, 0, "Renamed", kDuplex, "New Synth")),
              Lines{"registered 3 consumer Renamed (client=New Synth hardware=0 device=New "
                    "Synth)"});
}

TEST_F(AlsaAnnounceTranslatorTest, AGonePortKeepsItsCapabilities)
{
    Update(port(128, 0, "Both", kDuplex));
    Update(port(128, 1, "Out", kReadable));
    Update(port(129, 0, "Other", kWritable));
    fTranslator.Remove(AlsaAddress(128, 0), fOut);
    EXPECT_EQ(Take(), (Lines{"unregistered 1", "unregistered 2"}));
    fTranslator.Remove(AlsaAddress(128, 0), fOut);
    EXPECT_EQ(Take(), Lines{});
    fTranslator.RemoveClient(128, fOut);
    EXPECT_EQ(Take(), Lines{"unregistered 3"});
    EXPECT_EQ(fTranslator.PortsOf(129), std::vector<AlsaAddress>{AlsaAddress(129, 0)});
    // A port that comes again at the same address is a new endpoint.
    EXPECT_EQ(Update(port(128, 0, "Both", kReadable)),
              Lines{"registered 5 producer Both (client=Synth hardware=0 device=Synth)"});
}

TEST_F(AlsaAnnounceTranslatorTest, SubscriptionsBecomeConnections)
{
    Update(port(128, 0, "Both", kDuplex)); // 1 producer, 2 consumer
    fTranslator.AddLocal(3, 10, true);     // this client's producer
    fTranslator.AddLocal(4, 11, false);    // and consumer
    fTranslator.Subscription(AlsaAddress(128, 0), AlsaAddress(kOwnClient, 4), true, fOut);
    fTranslator.Subscription(AlsaAddress(kOwnClient, 3), AlsaAddress(128, 0), true, fOut);
    fTranslator.Subscription(AlsaAddress(kOwnClient, 3), AlsaAddress(kOwnClient, 4), true, fOut);
    fTranslator.Subscription(AlsaAddress(128, 0), AlsaAddress(128, 0), false, fOut);
    EXPECT_EQ(Take(),
              (Lines{"connected 1 11", "connected 10 2", "connected 10 11", "disconnected 1 2"}));

    // Ports nobody knows, or the wrong way round.
    fTranslator.Subscription(AlsaAddress(SND_SEQ_CLIENT_SYSTEM, 1), AlsaAddress(kOwnClient, 4),
                             true, fOut);
    fTranslator.Subscription(AlsaAddress(kOwnClient, 4), AlsaAddress(kOwnClient, 3), true, fOut);
    fTranslator.Subscription(AlsaAddress(128, 9), AlsaAddress(128, 0), true, fOut);
    fTranslator.RemoveLocal(11);
    fTranslator.Subscription(AlsaAddress(128, 0), AlsaAddress(kOwnClient, 4), false, fOut);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(AlsaAnnounceTranslatorTest, AddressesOfTheEndpointsItCarries)
{
    Update(port(128, 0, "Both", kDuplex));
    Update(port(128, 1, "Out", kReadable));
    fTranslator.AddLocal(5, 20, false);
    AlsaAddress address;
    EXPECT_TRUE(fTranslator.ProducerAddress(1, &address));
    EXPECT_EQ(address, AlsaAddress(128, 0));
    EXPECT_TRUE(fTranslator.ConsumerAddress(2, &address));
    EXPECT_EQ(address, AlsaAddress(128, 0));
    EXPECT_FALSE(fTranslator.ConsumerAddress(3, &address));
    EXPECT_FALSE(fTranslator.ProducerAddress(2, &address));
    EXPECT_TRUE(fTranslator.ConsumerAddress(20, &address));
    EXPECT_EQ(address, AlsaAddress(kOwnClient, 5));
    EXPECT_FALSE(fTranslator.ProducerAddress(20, &address));
    fTranslator.RemoveLocal(20);
    EXPECT_FALSE(fTranslator.ConsumerAddress(20, &address));
    fTranslator.Remove(AlsaAddress(128, 0), fOut);
    EXPECT_FALSE(fTranslator.ProducerAddress(1, &address));
    EXPECT_FALSE(fTranslator.ProducerAddress(99, &address));
}

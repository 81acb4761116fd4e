#include <cstring>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <Message.h>

#include <ZMidiEndpointInfo.h>

#include "MidiTestApp.h"

namespace {

BMessage IconProperties(uint8 large, uint8 mini)
{
    BMessage properties;
    std::vector<uint8> largeBytes = IconBytes(32, large);
    std::vector<uint8> miniBytes = IconBytes(16, mini);
    properties.AddData("be:large_icon", B_LARGE_ICON_TYPE, largeBytes.data(), largeBytes.size());
    properties.AddData("be:mini_icon", B_MINI_ICON_TYPE, miniBytes.data(), miniBytes.size());
    return properties;
}

uint8 FirstPixel(const BBitmap* icon)
{
    return ((const uint8*)icon->Bits())[0];
}

} // namespace

TEST(ZMidiEndpointInfoTest, UnknownIdKeepsOnlyTheId)
{
    ZMidiEndpointInfo record(987654);
    EXPECT_EQ(record.ID(), 987654);
    EXPECT_TRUE(record.Name().IsEmpty());
    EXPECT_TRUE(record.Type().IsEmpty());
    EXPECT_EQ(record.Latency(), 0);
    EXPECT_TRUE(record.Properties()->IsEmpty());
    EXPECT_EQ(record.Icon(B_LARGE_ICON), nullptr);
    EXPECT_EQ(record.Icon(B_MINI_ICON), nullptr);
    EXPECT_FALSE(record.IsSystemDevice());
    EXPECT_FALSE(record.IsLocal());
    EXPECT_FALSE(record.IsRemote());

    ZMidiEndpointInfo copy(record);
    EXPECT_TRUE(copy.IsLocal());
    EXPECT_EQ(copy.ID(), 987654);
}

TEST(ZMidiEndpointInfoTest, DefaultRecordIsAPlaceholder)
{
    ZMidiEndpointInfo record;
    EXPECT_EQ(record.ID(), -1);
    EXPECT_NE(record.Properties(), nullptr);
    EXPECT_TRUE(record.Group().IsEmpty());
}

TEST(ZMidiEndpointInfoTest, ReadsAnEndpointFromTheRoster)
{
    BMessage properties = IconProperties(0x3F, 0x00);
    properties.AddString("marrowfern:group_name", "Synths");
    ConsumerRef consumer = MakeConsumer("Piano", properties);
    consumer->SetLatency(2500);

    ZMidiEndpointInfo record(consumer->ID());
    EXPECT_EQ(record.Name(), "Piano");
    EXPECT_TRUE(record.IsConsumer());
    EXPECT_FALSE(record.IsProducer());
    EXPECT_TRUE(record.IsLocal());
    EXPECT_EQ(record.Latency(), 2500);
    EXPECT_EQ(record.Group(), "Synths");
    ASSERT_NE(record.Icon(B_LARGE_ICON), nullptr);
    ASSERT_NE(record.Icon(B_MINI_ICON), nullptr);
    EXPECT_EQ(record.Icon(B_LARGE_ICON)->Bounds(), kMidiLargeIconBounds);
    EXPECT_EQ(record.Icon(B_MINI_ICON)->Bounds(), kMidiMiniIconBounds);
    EXPECT_EQ(FirstPixel(record.Icon(B_LARGE_ICON)), 0x3F);
    EXPECT_EQ(FirstPixel(record.Icon(B_MINI_ICON)), 0x00);
    EXPECT_EQ(record.Icon((icon_size)24), nullptr);
}

TEST(ZMidiEndpointInfoTest, ShortIconDataIsNoIcon)
{
    BMessage properties;
    uint8 bytes[100] = {};
    properties.AddData("be:mini_icon", B_MINI_ICON_TYPE, bytes, sizeof(bytes));
    ZMidiEndpointInfo record;
    record.SetProperties(properties);
    EXPECT_EQ(record.Icon(B_MINI_ICON), nullptr);
}

struct GroupCase
{
    const char* name;
    std::function<void(BMessage&)> fill;
    const char* expectedName;
    const char* expectedGroup;
    bool systemDevice;
};

class ZMidiEndpointInfoGroupTest : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P(ZMidiEndpointInfoGroupTest, GroupsLikeAPatchbay)
{
    const GroupCase& test = GetParam();
    BMessage properties;
    test.fill(properties);
    ProducerRef producer = MakeProducer(test.name, properties);
    ZMidiEndpointInfo record(producer->ID());
    EXPECT_EQ(record.Name(), test.expectedName);
    EXPECT_EQ(record.Group(), test.expectedGroup);
    EXPECT_EQ(record.IsSystemDevice(), test.systemDevice);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZMidiEndpointInfoGroupTest,
    ::testing::Values(GroupCase{"Out", [](BMessage&) {}, "Out", "Out", false},
                      GroupCase{"Out",
                                [](BMessage& m) { m.AddString("marrowfern:group_name", "Synths"); },
                                "Out", "Synths", false},
                      GroupCase{"Out", [](BMessage& m) { m.AddString("kit:client", "Ardour"); },
                                "Out", "Ardour", false},
                      GroupCase{"Out",
                                [](BMessage& m) {
                                    m.AddString("kit:client", "Ardour");
                                    m.AddString("kit:port_group", "Bus 1");
                                },
                                "Out", "Bus 1", false},
                      GroupCase{"Out",
                                [](BMessage& m) {
                                    m.AddString("kit:client", "Ardour");
                                    m.AddString("kit:port_group", "Bus 1");
                                    m.AddString("marrowfern:group_name", "Mine");
                                },
                                "Out", "Mine", false},
                      GroupCase{"SB Live MIDI 1",
                                [](BMessage& m) {
                                    m.AddBool("kit:hardware", true);
                                    m.AddString("kit:device", "SB Live");
                                    m.AddString("kit:client", "System");
                                    m.AddString("marrowfern:group_name", "Ignored");
                                },
                                "SB Live MIDI 1", "SB Live", true},
                      GroupCase{"Port 1", [](BMessage& m) { m.AddBool("kit:hardware", true); },
                                "Port 1", "Port 1", true},
                      GroupCase{"Out",
                                [](BMessage& m) {
                                    m.AddBool("kit:hardware", false);
                                    m.AddString("kit:client", "Qsynth");
                                },
                                "Out", "Qsynth", false},
                      GroupCase{"/dev/midi/no-such-card/1", [](BMessage&) {},
                                "/dev/midi/no-such-card/1", "/dev/midi/no-such-card/1", false}));

TEST(ZMidiEndpointInfoTest, SetPropertiesKeepsIconsAndLeavesGroupEmpty)
{
    ProducerRef producer = MakeProducer("Keys", IconProperties(0x3F, 0x3F));
    ZMidiEndpointInfo record(producer->ID());
    ASSERT_EQ(record.Group(), "Keys");

    BMessage plain;
    plain.AddInt32("other", 1);
    record.SetProperties(plain);
    EXPECT_TRUE(record.Group().IsEmpty());
    ASSERT_NE(record.Icon(B_MINI_ICON), nullptr);
    EXPECT_EQ(FirstPixel(record.Icon(B_MINI_ICON)), 0x3F);
    EXPECT_TRUE(record.Properties()->HasInt32("other"));
    EXPECT_FALSE(record.Properties()->HasData("be:mini_icon", B_MINI_ICON_TYPE));

    BMessage grouped = IconProperties(0x00, 0x00);
    grouped.AddString("marrowfern:group_name", "Studio");
    record.SetProperties(grouped);
    EXPECT_EQ(record.Group(), "Studio");
    EXPECT_EQ(FirstPixel(record.Icon(B_MINI_ICON)), 0x00);
}

TEST(ZMidiEndpointInfoTest, SetPropertiesKeepsTheServicesClientAndDeviceGroups)
{
    ZMidiEndpointInfo record;
    BMessage client;
    client.AddString("kit:client", "Qsynth");
    record.SetProperties(client);
    EXPECT_EQ(record.Group(), "Qsynth");

    BMessage device;
    device.AddBool("kit:hardware", true);
    device.AddString("kit:device", "USB Keystation");
    device.AddString("marrowfern:group_name", "Ignored for hardware");
    record.SetProperties(device);
    EXPECT_EQ(record.Group(), "USB Keystation");
}

TEST(ZMidiEndpointInfoTest, UpdatePropertiesRereadsOnlyTheMessage)
{
    ProducerRef producer = MakeProducer("Keys");
    ZMidiEndpointInfo record(producer->ID());
    BMessage changed = IconProperties(0x3F, 0x3F);
    changed.AddString("marrowfern:group_name", "Later");
    producer->SetProperties(&changed);

    record.UpdateProperties();
    EXPECT_TRUE(record.Properties()->HasString("marrowfern:group_name"));
    EXPECT_EQ(record.Group(), "Keys");
    EXPECT_EQ(record.Icon(B_MINI_ICON), nullptr);

    ZMidiEndpointInfo gone(987655);
    gone.UpdateProperties();
    EXPECT_TRUE(gone.Properties()->IsEmpty());
}

TEST(ZMidiEndpointInfoTest, CopiesOwnTheirIconsAndProperties)
{
    ProducerRef producer = MakeProducer("Keys", IconProperties(0x3F, 0x3F));
    ConsumerRef consumer = MakeConsumer("Synth");
    consumer->SetLatency(1000);
    ZMidiEndpointInfo withIcons(producer->ID());
    ZMidiEndpointInfo withoutIcons(consumer->ID());
    withIcons.Connect(5);

    ZMidiEndpointInfo target(withoutIcons);
    target = withIcons;
    ASSERT_NE(target.Icon(B_MINI_ICON), nullptr);
    EXPECT_NE(target.Icon(B_MINI_ICON), withIcons.Icon(B_MINI_ICON));
    EXPECT_NE(target.Properties(), withIcons.Properties());
    EXPECT_EQ(memcmp(target.Icon(B_LARGE_ICON)->Bits(), withIcons.Icon(B_LARGE_ICON)->Bits(), 1024),
              0);
    EXPECT_EQ(target.Latency(), 0);
    EXPECT_TRUE(target.IsConnected(5));
    EXPECT_EQ(target.Name(), "Keys");

    target = withoutIcons;
    EXPECT_EQ(target.Icon(B_LARGE_ICON), nullptr);
    EXPECT_EQ(target.Icon(B_MINI_ICON), nullptr);
    EXPECT_EQ(target.Latency(), 1000);
    EXPECT_FALSE(target.IsConnected(5));
}

TEST(ZMidiEndpointInfoTest, SelfAssignmentChangesNothing)
{
    ProducerRef producer = MakeProducer("Keys", IconProperties(0x3F, 0x00));
    ZMidiEndpointInfo record(producer->ID());
    BBitmap* large = record.Icon(B_LARGE_ICON);
    BMessage* properties = record.Properties();

    ZMidiEndpointInfo& alias = record;
    record = alias;
    EXPECT_EQ(record.Icon(B_LARGE_ICON), large);
    EXPECT_EQ(FirstPixel(record.Icon(B_LARGE_ICON)), 0x3F);
    EXPECT_EQ(record.Properties(), properties);
    EXPECT_TRUE(record.Properties()->HasData("be:large_icon", B_LARGE_ICON_TYPE));
    EXPECT_EQ(record.Name(), "Keys");

    ZMidiEndpointInfo unknown(987656);
    ZMidiEndpointInfo& unknownAlias = unknown;
    unknown = unknownAlias;
    EXPECT_FALSE(unknown.IsLocal());
}

TEST(ZMidiEndpointInfoTest, OrdersByGroupThenNameInByteOrder)
{
    ZMidiEndpointInfo lowerB;
    lowerB.SetGroup("b");
    lowerB.SetName("x");
    ZMidiEndpointInfo upperB;
    upperB.SetGroup("B");
    upperB.SetName("x");
    EXPECT_TRUE(upperB < lowerB);
    EXPECT_FALSE(lowerB < upperB);

    ZMidiEndpointInfo first;
    first.SetGroup("g");
    first.SetName("A");
    ZMidiEndpointInfo second;
    second.SetGroup("g");
    second.SetName("a");
    EXPECT_TRUE(first < second);
    EXPECT_FALSE(second < first);
    EXPECT_FALSE(first < first);
}

TEST(ZMidiEndpointInfoTest, ConnectionsAreASet)
{
    ZMidiEndpointInfo record(42);
    record.Connect(5);
    record.Connect(5);
    record.Disconnect(7);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(record.CountConnections(), 1);
    EXPECT_EQ(record.CountConnections(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DEBUG: ID() = 42\nDEBUG: ID() = 42\n");
    record.Disconnect(5);
    EXPECT_FALSE(record.IsConnected(5));
}

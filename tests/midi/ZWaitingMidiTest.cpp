#include <gtest/gtest.h>

#include <cstring>

#include <Menu.h>
#include <MenuItem.h>
#include <MidiRoster.h>

#include <ZMidiRosterAgent.h>

#include "MidiTestApp.h"

// These run while the roster waits for its MIDI service (VELVANE_MIDI=jack, no server).
class ZWaitingMidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (BMidiRoster::MidiRoster() == NULL || BMidiRoster::ServiceReachable())
            GTEST_SKIP() << "the MIDI service is there, or there is none to wait for";
    }
};

TEST_F(ZWaitingMidiTest, PortsMenusSayWhatTheyWaitFor)
{
    BString awaited;
    EXPECT_FALSE(BMidiRoster::ServiceReachable(&awaited));
    EXPECT_STREQ(awaited.String(), "JACK");
    // The endpoints of the process are registered meanwhile, and get their ports later.
    ConsumerRef consumer(new BMidiLocalConsumer("Waiting IN"));
    EXPECT_EQ(consumer->Register(), B_OK);
    EXPECT_TRUE(consumer->IsRegistered());

    ZMidiRosterAgent* agent = StartAgent();
    ASSERT_NE(agent, nullptr);
    BMenu input("Input");
    agent->CreateProducerMenu(input, consumer->ID(), kRemotePorts);
    ASSERT_EQ(input.CountItems(), 1);
    EXPECT_STREQ(input.ItemAt(0)->Label(), "No MIDI service: waiting for JACK");
    EXPECT_FALSE(input.ItemAt(0)->IsEnabled());
    EXPECT_EQ(input.ItemAt(0)->Message(), nullptr);
    // A menu of this program's own ports waits for nothing: it lists them.
    BMenu local("Local");
    agent->CreateConsumerMenu(local, -1, kLocalPorts);
    ASSERT_EQ(local.CountItems(), 1);
    EXPECT_STREQ(local.ItemAt(0)->Label(), "Waiting IN");
    StopAgent();
}

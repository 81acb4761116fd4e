/*
 * Checks that the agent and its records stay harmless when the roster is NULL, and skips each test
 * otherwise. The agent is created and ended on the application's thread, and calls in between must
 * fail or find nothing.
 */
#include <gtest/gtest.h>

#include <Menu.h>
#include <Message.h>
#include <MidiRoster.h>

#include <ZMidiEndpointInfo.h>
#include <ZMidiRosterAgent.h>
#include <ZMidiUtils.h>

#include "MidiTestApp.h"

// These run when the process has no MIDI service (VELVANE_MIDI=none).
class ZNoMidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (BMidiRoster::MidiRoster() != NULL)
            GTEST_SKIP() << "a MIDI service is running";
    }
};

TEST_F(ZNoMidiTest, TheAgentStaysIdle)
{
    status_t status = B_ERROR;
    RunOnAppThread([&] { status = ZMidiRosterAgent::InitMidiRosterAgent(); });
    EXPECT_EQ(status, B_OK);
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    ASSERT_NE(agent, nullptr);
    // A looper that was not started has no thread, so its thread id is negative.
    EXPECT_LT(agent->Thread(), 0);
    EXPECT_EQ(agent->Connect(1, 2), B_ERROR);
    EXPECT_EQ(agent->Disconnect(1, 2), B_ERROR);
    EXPECT_EQ(agent->FindProducer(""), nullptr);
    EXPECT_EQ(agent->FindConsumer(""), nullptr);
    BMenu menu("Input");
    agent->CreateProducerMenu(menu, -1, kLocalPorts | kRemotePorts);
    EXPECT_EQ(menu.CountItems(), 0);
    EXPECT_TRUE(ZMidiEndpointInfosSnapshot().empty());

    // The quit request ends the agent that never ran, on the thread that made it.
    be_app->PostMessage(B_QUIT_REQUESTED);
    // The empty job queues behind the quit request, so its return means that the request has been
    // handled.
    RunOnAppThread([] {});
    EXPECT_EQ(ZMidiRosterAgent::MidiRosterAgent(), nullptr);
}

TEST_F(ZNoMidiTest, RecordsAndUtilitiesDoNothing)
{
    ZMidiEndpointInfo record(5);
    EXPECT_EQ(record.ID(), 5);
    EXPECT_TRUE(record.Name().IsEmpty());
    // With no roster to ask, the record keeps the empty properties it began with.
    record.UpdateProperties();
    EXPECT_TRUE(record.Properties()->IsEmpty());
    ZMidiUtils::Prelude(5);
    ZMidiUtils::Postlude(5);
}

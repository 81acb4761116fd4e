#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PipeWireSession.h"
#include "Velvane.h"

// A test with a PipeWire of its own, started before the test body runs, and the mixer as a
// user starts it against that PipeWire, without a screen.
class PipeWireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason = PipeWireSession::MissingTool();
        if (!reason.empty()) {
            if (in_ci())
                FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(fSession.Start(&reason)) << reason;
    }

    // `midi` as VELVANE_MIDI ("" for none named); more variables may follow ("NAME=value").
    std::unique_ptr<Velvane> LaunchMixer(const std::string& midi,
                                         const std::vector<std::string>& variables = {})
    {
        auto mixer = std::make_unique<Velvane>("", midi);
        mixer->SetVariable("VELVANE_DISPLAY=headless");
        for (const std::string& variable : fSession.Environment())
            mixer->SetVariable(variable);
        for (const std::string& variable : variables)
            mixer->SetVariable(variable);
        EXPECT_TRUE(mixer->Launch());
        return mixer;
    }

    PipeWireSession fSession;
};

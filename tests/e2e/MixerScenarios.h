#pragma once

// The end-to-end scenarios that are the same on every MIDI service, for a rig (MixerRig.h):
// each service's suite includes this once and instantiates it with its fixture,
//   INSTANTIATE_TYPED_TEST_SUITE_P(Jack, MixerScenarios, JackMixerTest);

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "MixerRig.h"

template <typename Rig> class MixerScenarios : public Rig
{
};

TYPED_TEST_SUITE_P(MixerScenarios);

// Every reset puts the faders back to the defaults and the master to 127, whatever they
// showed; an incoming Volume moves its channel's fader and a Master Volume the master.
TYPED_TEST_P(MixerScenarios, ResetsAndMasterVolumeMoveTheFaders)
{
    ASSERT_NO_FATAL_FAILURE(this->Fresh()); // the thumbs where a fresh start has them
    struct Case
    {
        const char* name;
        typename TypeParam::Bytes reset;
    };
    const Case cases[] = {
        {"GM System On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"GM2 System On", {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7}},
        {"GS Reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
        {"SC-88 single", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7}},
        {"SC-88 double", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00, 0xF7}},
        {"XG System On", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
    };
    Screenshot reference;
    ASSERT_TRUE(this->Window().Shoot(&reference));
    Screenshot shot;
    for (const Case& c : cases) {
        typename TypeParam::Events away;
        for (uint8_t channel = 0; channel < 16; channel++)
            away.push_back({uint8_t(0xB0 | channel), 0x07, 20});
        away.push_back({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x30, 0xF7});
        ASSERT_EQ(this->Through(away), away);
        EXPECT_TRUE(this->ShotUntil(
            &shot, [&](const Screenshot& s) { return this->ThumbsAt(s, reference, 20, 0x30); }))
            << "before " << c.name;
        ASSERT_EQ(this->Through({c.reset}), typename TypeParam::Events({c.reset}));
        EXPECT_TRUE(this->ShotUntil(
            &shot, [&](const Screenshot& s) { return this->ThumbsAt(s, reference, 100, 127); }))
            << c.name << " did not move the faders to the defaults";
    }
}

TYPED_TEST_P(MixerScenarios, PassesEveryKindOfEventByteForByte)
{
    typename TypeParam::Events played = {
        {0x90, 0x3C, 0x64},                               // Note On
        {0x80, 0x3C, 0x40},                               // Note Off
        {0x9F, 0x7F, 0x01},                               // Note On, channel 16
        {0x90, 0x3C, 0x00},                               // Note On with velocity 0
        {0xA1, 0x3C, 0x10},                               // Key Pressure
        {0xB3, 0x0A, 0x20},                               // Pan
        {0xB0, 0x07, 0x55},                               // Volume
        {0xC5, 0x11},                                     // Program Change
        {0xD2, 0x30},                                     // Channel Pressure
        {0xE0, 0x00, 0x40},                               // Pitch Bend
        {0xE7, 0x7F, 0x7F},                               // Pitch Bend, highest
        {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x50, 0xF7}, // Master Volume
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0xF7}, // XG System On
        {0xF1, 0x23},                                     // Time Code Quarter Frame
        {0xF2, 0x10, 0x20},                               // Song Position
        {0xF3, 0x05},                                     // Song Select
        {0xF8},                                           // Timing Clock
        {0xFA},                                           // Start
        {0xFB},                                           // Continue
        {0xFC},                                           // Stop
        {0xFE},                                           // Active Sensing
    };
    EXPECT_EQ(this->Through(played), played);
}

// A plain click mutes one channel and a second one gives it back; with Alt it solos the
// channel; with Ctrl it mutes that channel only. A muted channel's Note On (velocity above
// 0) is all that is held back: its Note Offs and controllers pass.
TYPED_TEST_P(MixerScenarios, MuteSoloAndMuteOnlyWithRealClicks)
{
    this->Restarts(); // channels stay muted
    using Events = typename TypeParam::Events;
    // A first click on the panel gives the window the pointer.
    this->Window().Click(4, this->Window().Geometry().height - 4);
    auto notes = [](std::vector<int> channels) {
        Events played;
        for (int channel : channels)
            played.push_back({uint8_t(0x90 | channel), 0x3C, 0x64});
        return played;
    };
    std::vector<int> all(16);
    for (int channel = 0; channel < 16; channel++)
        all[channel] = channel;
    ASSERT_TRUE(this->BoxesTicked(all));

    this->ClickBox(2);
    std::vector<int> but3 = all;
    but3.erase(but3.begin() + 2);
    ASSERT_TRUE(this->BoxesTicked(but3)) << "a click on box 3 did not untick it alone";
    Events passing = {{0x92, 0x3C, 0x00}, {0x82, 0x3C, 0x40}, {0xB2, 0x07, 0x10}};
    Events expected = notes(but3);
    expected.insert(expected.end(), passing.begin(), passing.end());
    Events played = notes(all);
    played.insert(played.end(), passing.begin(), passing.end());
    EXPECT_EQ(this->Through(played), expected);

    this->ClickBox(2);
    ASSERT_TRUE(this->BoxesTicked(all)) << "a second click on box 3 did not tick it again";
    EXPECT_EQ(this->Through(notes(all)), notes(all));

    this->ClickBox(5, "alt");
    ASSERT_TRUE(this->BoxesTicked({5})) << "Alt+click on box 6 did not solo it";
    EXPECT_EQ(this->Through(notes(all)), notes({5}));

    this->ClickBox(9, "ctrl");
    std::vector<int> but10 = all;
    but10.erase(but10.begin() + 9);
    ASSERT_TRUE(this->BoxesTicked(but10)) << "Ctrl+click on box 10 did not mute it alone";
    EXPECT_EQ(this->Through(notes(all)), notes(but10));
}

// The thumb follows the pointer, and what the fader sends on its way up is its channel's
// controller (Volume, shown at start), never lower than before, ending on the value shown.
TYPED_TEST_P(MixerScenarios, DraggedFaderSendsTheControllerOnItsChannel)
{
    ASSERT_NO_FATAL_FAILURE(this->Fresh()); // the thumb where a fresh start has it
    MixerWindow& window = this->Window();
    Screenshot before;
    ASSERT_TRUE(window.Shoot(&before));
    int x = MixerWindow::FaderLeft(4) + 14;
    int from = int(std::lround(window.ThumbTop(0))) + 12;
    window.Click(4, window.Geometry().height - 4);
    this->ClearHeard();
    window.Drag(x, from, from - 60);

    // Where the thumb came to rest, then what the fader sent until it sent that position.
    Screenshot shot;
    int row = -1;
    ASSERT_TRUE(this->ShotUntil(&shot, [&](const Screenshot& s) {
        int now = window.FindThumb(s, before, 0, 4);
        bool resting = now == row && now < from - 12 - 30;
        row = now;
        return resting;
    })) << "the thumb did not follow the pointer";
    typename TypeParam::Events received;
    for (size_t count = 1; count < 1000; count = received.size() + 1) {
        received = this->Heard(count, 5000);
        if (received.size() < count || std::abs(window.ThumbTop(received.back().back()) - row) <= 1)
            break;
    }
    ASSERT_FALSE(received.empty()) << "the drag sent nothing";
    int last = -1;
    for (const typename TypeParam::Bytes& event : received) {
        ASSERT_EQ(event.size(), 3u);
        EXPECT_EQ(event[0], 0xB4);
        EXPECT_EQ(event[1], 0x07);
        EXPECT_GE(int(event[2]), last) << "the fader went down while dragged up";
        last = event[2];
    }
    EXPECT_NEAR(window.ThumbTop(last), row, 1.0) << "the last value sent is not the one shown";
    // 60 pixels of the thumb's 143 pixel travel.
    EXPECT_NEAR(last, 60 * 127 / 143, 3);
}

// In this order, a rig that shares one program between cases restarts it least often.
REGISTER_TYPED_TEST_SUITE_P(MixerScenarios, ResetsAndMasterVolumeMoveTheFaders,
                            PassesEveryKindOfEventByteForByte, MuteSoloAndMuteOnlyWithRealClicks,
                            DraggedFaderSendsTheControllerOnItsChannel);

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MixerWindow.h"
#include "Screenshot.h"
#include "Waiting.h"
#include "XServer.h"

// The mixer running on one MIDI service, its window on a private X server, and a peer on
// that service that plays into it and listens to what comes out. The scenarios that are the
// same on every service (MixerScenarios.h) are written against this; each service's suite
// is one of these, with its own cases besides.
class MixerRig : public ::testing::Test
{
protected:
    using Bytes = std::vector<uint8_t>;
    using Events = std::vector<Bytes>;

    // Plays the messages into the mixer, then a marker, and returns what came out before the
    // marker; a failure is added when the marker never comes.
    virtual Events Through(const Events& messages) = 0;
    // What the peer heard since the last Through() or ClearHeard(), waiting up to `ms` until it
    // is at least `count` events.
    virtual Events Heard(size_t count, int ms) = 0;
    virtual void ClearHeard() = 0;
    virtual MixerWindow& Window() = 0;
    // The thumbs where a fresh start shows them (a program may serve several cases).
    virtual void Fresh() = 0;
    // After this case, the next one starts a fresh program.
    virtual void Restarts() = 0;
    // How long to wait for what should come at once: a limit for a hang only.
    virtual int Patience() const = 0;

    static XServer& X() { return XServer::Shared(); }

    // Takes screenshots until `done` holds for one.
    template <typename Condition> bool ShotUntil(Screenshot* shot, Condition done)
    {
        return Eventually([&] { return Window().Shoot(shot) && done(*shot); }, Patience());
    }

    // Whether every channel's thumb shows `channels` and the master's `master`.
    bool ThumbsAt(const Screenshot& shot, const Screenshot& reference, int channels, int master);
    // Whether exactly the mute boxes of these channels are ticked, waiting for it.
    bool BoxesTicked(const std::vector<int>& channels);
    // A click on a mute box, with a modifier key held, as xdotool's user would make it.
    void ClickBox(int channel, const std::string& key = "");
};

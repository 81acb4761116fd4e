#pragma once

#include <SupportDefs.h>

// What the mixer engine posts to its window, and the channel field the window's own strip
// messages carry as well.

// A channel's value of the shown controller changed (read it from the mixer state), or with
// channel kMasterChannel the master volume, whose value comes along.
//   kChannelField: int8, 0..15 or kMasterChannel
//   kValueField: int8, 0..127, with kMasterChannel only
constexpr uint32 kMixerChanged = 'nyan';
// Strips carried events: look at the activity marks (no fields).
constexpr uint32 kMixerActivity = 'Mact';

// A control surface's message arrived on the control input (TarvoControlConsumer), for the
// window's controls: a Control Change, Note On or Note Off.
//   kControlStatusField, kControlData1Field, kControlData2Field: int32, the message's bytes
constexpr uint32 kControlEvent = 'Mctl';

constexpr int8 kMasterChannel = -1;

constexpr const char* kChannelField = "marrowfern:channel";
constexpr const char* kValueField = "marrowfern:value";

constexpr const char* kControlStatusField = "marrowfern:status";
constexpr const char* kControlData1Field = "marrowfern:data1";
constexpr const char* kControlData2Field = "marrowfern:data2";

#pragma once

#include <SupportDefs.h>

// What the window's mixes handler (TarvoMixes) takes: from the Mix menu, the name prompt,
// a dropped mix file and its own sender.
constexpr uint32 kSendMix = 'Msnd';
// With kMixNameField: saves under that name; without: asks for one. A mix of that name is
// replaced only when kMixReplaceField is true. The sender, when it gave a reply address, is
// answered with kMixSaved, kMixExists (nothing written) or kMixNotSaved (kMixErrorField says
// why); without one, whatever went wrong is a line on the standard error stream.
constexpr uint32 kSaveMix = 'Msav';
constexpr uint32 kMixSaved = 'Msvd';
constexpr uint32 kMixExists = 'Mexi';
constexpr uint32 kMixNotSaved = 'Mnsv';
constexpr uint32 kRecallMix = 'Mrcl';  // kMixNameField: a saved mix
constexpr uint32 kRecallFile = 'Mfil'; // kMixPathField: a mix file dropped on the window
constexpr uint32 kStoreSlot = 'Msto';  // kMixSlotField: 0 for A, 1 for B
constexpr uint32 kRecallSlot = 'Mslt'; // kMixSlotField
constexpr uint32 kSendOnConnect = 'Mcnx';
// The output was connected to another application (the device posts it): the mix goes out
// when kSendOnConnect has checked its item.
constexpr uint32 kOutputConnected = 'Mcon';
// The sender's pace: the next messages of the mix being sent.
constexpr uint32 kMixSenderTick = 'Mtik';

constexpr const char* kMixNameField = "name";
constexpr const char* kMixPathField = "path";
constexpr const char* kMixSlotField = "slot";       // int32
constexpr const char* kMixReplaceField = "replace"; // bool
constexpr const char* kMixErrorField = "error";     // string

// Not a mix message, though the Mix menu offers it: the window stops every sound.
constexpr uint32 kPanic = 'Mpnc';

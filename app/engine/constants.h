#pragma once

#include <SupportDefs.h>

extern const char* kSignature;
extern const char* kAppName;
extern const char* kVersion;

// System Exclusive bodies of the resets the mixer recognises, without F0 and F7.
extern const uchar kGMSystemON[];
extern const size_t kGMSystemONLength;
extern const uchar kGM2SystemON[];
extern const size_t kGM2SystemONLength;
extern const uchar kGSReset[];
extern const size_t kGSResetLength;
extern const uchar k88SingleMode[];
extern const size_t k88SingleModeLength;
extern const uchar k88DoubleMode[];
extern const size_t k88DoubleModeLength;
extern const uchar kXGSystemON[];
extern const size_t kXGSystemONLength;

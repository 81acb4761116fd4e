#include "constants.h"

const char* kSignature = "application/x-vnd.marrowfern-velvane";
const char* kAppName = "Velvane";
const char* kVersion = VELVANE_VERSION;

const uchar kGMSystemON[] = {0x7E, 0x7F, 0x09, 0x01};
const size_t kGMSystemONLength = sizeof(kGMSystemON);
const uchar kGM2SystemON[] = {0x7E, 0x7F, 0x09, 0x03};
const size_t kGM2SystemONLength = sizeof(kGM2SystemON);
const uchar kGSReset[] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
const size_t kGSResetLength = sizeof(kGSReset);
const uchar k88SingleMode[] = {0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01};
const size_t k88SingleModeLength = sizeof(k88SingleMode);
const uchar k88DoubleMode[] = {0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00};
const size_t k88DoubleModeLength = sizeof(k88DoubleMode);
const uchar kXGSystemON[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
const size_t kXGSystemONLength = sizeof(kXGSystemON);

#pragma once

#include <string>

#include <Message.h>

// The roster's notifications and endpoint ids as the tests compare them.
namespace midi_test {

// "registered 12 consumer", "connected 3 4", "name 12 New", "latency 12 100", "properties 12"
std::string describe_notification(const BMessage& message);

std::string id_text(const char* prefix, int32 a, int32 b = -1);

} // namespace midi_test

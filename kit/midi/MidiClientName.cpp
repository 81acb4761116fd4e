#include "MidiClientName.h"

#include <errno.h>

#include <mutex>
#include <string>

namespace BPrivate {

namespace {

std::mutex sLock;
std::string sName;
bool sTaken = false;

} // namespace

const char* midi_client_name()
{
    std::lock_guard<std::mutex> lock(sLock);
    sTaken = true;
    if (!sName.empty())
        return sName.c_str();
    const char* name = program_invocation_short_name;
    return name != nullptr && name[0] != '\0' ? name : "velvane";
}

bool set_midi_client_name(const char* name)
{
    std::lock_guard<std::mutex> lock(sLock);
    if (sTaken || name == nullptr || name[0] == '\0')
        return false;
    sName = name;
    return true;
}

} // namespace BPrivate

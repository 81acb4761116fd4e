// The file of remembered connections, read at every start. What it accepts formats to a
// text that parses back to the same connections; what it refuses leaves them as they were
// and says why.
#include <ZMidiConnectionFile.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    ZRememberedConnections connections;
    connections[1].push_back({true, "untouched:port", "Untouched"});
    const ZRememberedConnections before = connections;
    std::string reason;
    if (ZMidiConnectionFile::Parse(text, &connections, &reason) != B_OK) {
        if (connections != before || reason.empty())
            abort();
        return 0;
    }
    std::string formatted = ZMidiConnectionFile::Format(connections);
    ZRememberedConnections again;
    std::string againReason;
    if (ZMidiConnectionFile::Parse(formatted, &again, &againReason) != B_OK ||
        again != connections || ZMidiConnectionFile::Format(again) != formatted)
        abort();
    return 0;
}

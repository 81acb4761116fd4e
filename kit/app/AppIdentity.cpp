/*
 * Opens the running executable, loads the desktop entry text from its resources and picks two keys
 * out of it. app_identity() does this on its first call and keeps the result for later ones. A
 * step that fails gives empty fields, and these are kept as well.
 */
#include "AppIdentity.h"

#include <sstream>

#include <File.h>
#include <Resources.h>

namespace BPrivate {

namespace {

const char* const kDesktopEntryResource = "kit:desktop_entry";

AppIdentity read_identity()
{
    BFile executable("/proc/self/exe", B_READ_ONLY);
    if (executable.InitCheck() != B_OK)
        return AppIdentity();
    BResources resources;
    if (resources.SetTo(&executable) != B_OK)
        return AppIdentity();
    size_t size = 0;
    const void* data = resources.LoadResource('TEXT', kDesktopEntryResource, &size);
    if (data == nullptr)
        return AppIdentity();
    return parse_desktop_entry(std::string(static_cast<const char*>(data), size));
}

} // namespace

const AppIdentity& app_identity()
{
    static const AppIdentity sIdentity = read_identity();
    return sIdentity;
}

AppIdentity parse_desktop_entry(const std::string& text)
{
    AppIdentity identity;
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        // rfind() from position 0 matches only at the start of the line, so a translated key such
        // as Name[de]= is passed over. If a key is repeated, the last one counts.
        if (line.rfind("Name=", 0) == 0)
            identity.name = line.substr(5);
        else if (line.rfind("Icon=", 0) == 0)
            identity.iconName = line.substr(5);
    }
    return identity;
}

} // namespace BPrivate

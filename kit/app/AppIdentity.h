#pragma once

#include <string>

namespace BPrivate {

// How the desktop knows the running application: the name and the icon name of its desktop
// entry. The executable carries that entry (the same file that is installed as its
// launcher) as the resource 'TEXT' "kit:desktop_entry"; services that show the application
// to other programs (a patchbay's client box) use these.
struct AppIdentity
{
    std::string name;
    std::string iconName;
};

// The running executable's identity, read once; empty fields when it carries no entry.
const AppIdentity& app_identity();
// Name= and Icon= of the [Desktop Entry] group (the untranslated keys).
AppIdentity parse_desktop_entry(const std::string& text);

} // namespace BPrivate

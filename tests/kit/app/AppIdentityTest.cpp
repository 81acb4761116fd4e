/*
 * Checks that parsing desktop entry text yields the expected name and icon, and that a program
 * without such an entry gets two empty strings. The first test walks a table; the second asks
 * about the running test program itself.
 */
#include <gtest/gtest.h>

#include <AppIdentity.h>

namespace {

// One input text with the name and icon expected from it; "" stands for a key that must not be
// found.
struct EntryCase
{
    const char* text;
    const char* name;
    const char* icon;
};

// Only the untranslated keys of the [Desktop Entry] group count.
const EntryCase kEntries[] = {
    {"[Desktop Entry]\nType=Application\nName=Velvane\nIcon=velvane\n", "Velvane", "velvane"},
    {"[Desktop Entry]\r\nName=Velvane\r\nIcon=velvane\r\n", "Velvane", "velvane"},
    {"[Desktop Entry]\nName[de]=Mischer\nName=Velvane\nGenericName=MIDI Mixer\n", "Velvane", ""},
    {"# comment\n[Desktop Action New]\nName=New Window\nIcon=other\n", "", ""},
    {"[Desktop Entry]\nName=Velvane\n[Desktop Action New]\nName=New Window\n", "Velvane", ""},
    {"Name=outside any group\n", "", ""},
    {"", "", ""},
};

} // namespace

TEST(AppIdentity, DesktopEntryGivesNameAndIcon)
{
    for (const EntryCase& entry : kEntries) {
        BPrivate::AppIdentity identity = BPrivate::parse_desktop_entry(entry.text);
        // The text is added to the failure message, since the loop has no other mark for the case.
        EXPECT_EQ(identity.name, entry.name) << entry.text;
        EXPECT_EQ(identity.iconName, entry.icon) << entry.text;
    }
}

// A program that carries no desktop entry has no identity to show.
TEST(AppIdentity, ExecutableWithoutEntryHasNone)
{
    EXPECT_EQ(BPrivate::app_identity().name, "");
    EXPECT_EQ(BPrivate::app_identity().iconName, "");
}

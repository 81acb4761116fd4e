#include "TarvoBindingTable.h"

#include <algorithm>
#include <sstream>

#include <Errors.h>
#include <SettingsFolder.h>

namespace {

const char kHeader[] = "velvane-bindings 1";
const char kLeaf[] = "bindings";
const size_t kMaxFileSize = 256 * 1024;
const int32 kMaxWindow = 9999;

const char* const kKindNames[] = {"cc", "cc14", "note"};
const char* const kTargetNames[] = {"fader", "mute", "master"};

// A whole decimal number in min..max, without sign or leading zero.
bool parse_number(const std::string& text, int32 min, int32 max, int32* number)
{
    if (text.empty() || text.size() > 4 || (text[0] == '0' && text.size() > 1) ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::stoi(text);
    return *number >= min && *number <= max;
}

template <size_t N> int32 index_of(const char* const (&names)[N], const std::string& name)
{
    for (size_t i = 0; i < N; i++) {
        if (name == names[i])
            return static_cast<int32>(i);
    }
    return -1;
}

bool parse_line(const std::string& line, int32* window, TarvoBinding* binding, std::string* reason)
{
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word && fields.size() < 8;)
        fields.push_back(word);
    int32 kind = fields.size() >= 5 ? index_of(kKindNames, fields[1]) : -1;
    int32 target = fields.size() >= 5 ? index_of(kTargetNames, fields[4]) : -1;
    int32 channel, number, strip = 1;
    size_t wanted = target == TarvoBinding::kMaster ? 5 : 6;
    if (fields.size() != wanted || kind < 0 || target < 0)
        *reason = "not a window, a control and what it moves";
    else if (!parse_number(fields[0], 1, kMaxWindow, window))
        *reason = "no window number";
    else if (!parse_number(fields[2], 1, 16, &channel))
        *reason = "the channel is not 1..16";
    else if (!parse_number(fields[3], 0, kind == TarvoBinding::kController14 ? 31 : 127, &number))
        *reason = kind == TarvoBinding::kController14 ? "a 14-bit pair starts at 0..31"
                                                      : "the number is not 0..127";
    else if (wanted == 6 && !parse_number(fields[5], 1, 16, &strip))
        *reason = "the strip is not 1..16";
    else if (kind == TarvoBinding::kNote && target != TarvoBinding::kMute)
        *reason = "a note can only toggle a mute box";
    else {
        binding->kind = static_cast<TarvoBinding::Kind>(kind);
        binding->channel = static_cast<uint8>(channel - 1);
        binding->number = static_cast<uint8>(number);
        binding->target = static_cast<TarvoBinding::Target>(target);
        binding->strip = static_cast<uint8>(strip - 1);
        return true;
    }
    return false;
}

BPrivate::SettingsFolder bindings_folder()
{
    return BPrivate::SettingsFolder();
}

} // namespace

void TarvoBindingFile::Bind(std::vector<TarvoBinding>* bindings, const TarvoBinding& binding)
{
    auto same = std::find_if(bindings->begin(), bindings->end(),
                             [&](const TarvoBinding& b) { return b.SameControl(binding); });
    if (same != bindings->end())
        *same = binding;
    else
        bindings->push_back(binding);
}

status_t TarvoBindingFile::Parse(const std::string& text, TarvoBindingTable* table, int32* damaged,
                                 std::string* reason)
{
    TarvoBindingTable parsed;
    *damaged = 0;
    std::istringstream lines(text);
    std::string line;
    bool headerSeen = false;
    for (int number = 1; std::getline(lines, line); number++) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!headerSeen) {
            if (line != kHeader) {
                *reason = "it is not a file of control bindings";
                return B_BAD_DATA;
            }
            headerSeen = true;
            continue;
        }
        int32 window;
        TarvoBinding binding;
        std::string why;
        if (parse_line(line, &window, &binding, &why)) {
            Bind(&parsed[window], binding);
        } else if ((*damaged)++ == 0) {
            *reason = "line " + std::to_string(number) + ": " + why;
        }
    }
    if (!headerSeen) {
        *reason = "it is not a file of control bindings";
        return B_BAD_DATA;
    }
    *table = std::move(parsed);
    return B_OK;
}

std::string TarvoBindingFile::Format(const TarvoBindingTable& table)
{
    std::string text = "# The controls of surfaces bound to Velvane's faders and mute boxes.\n"
                       "# One a line: window, cc/cc14/note, channel, number, then fader n, "
                       "mute n or master.\n";
    text += kHeader;
    text += '\n';
    for (const auto& [window, bindings] : table) {
        for (const TarvoBinding& b : bindings) {
            text += std::to_string(window) + ' ' + kKindNames[b.kind] + ' ' +
                    std::to_string(b.channel + 1) + ' ' + std::to_string(b.number) + ' ' +
                    kTargetNames[b.target];
            if (b.target != TarvoBinding::kMaster)
                text += ' ' + std::to_string(b.strip + 1);
            text += '\n';
        }
    }
    return text;
}

status_t TarvoBindingFile::Load(TarvoBindingTable* table, int32* damaged, std::string* reason)
{
    *damaged = 0;
    std::string text;
    status_t status = bindings_folder().ReadFile(kLeaf, kMaxFileSize, &text, reason);
    if (status == B_ENTRY_NOT_FOUND) {
        table->clear();
        return B_OK;
    }
    if (status != B_OK)
        return B_BAD_DATA;
    return Parse(text, table, damaged, reason);
}

status_t TarvoBindingFile::Save(const TarvoBindingTable& table)
{
    return bindings_folder().WriteFile(kLeaf, Format(table));
}

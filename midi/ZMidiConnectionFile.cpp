#include "ZMidiConnectionFile.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include <Errors.h>
#include <FileContents.h>
#include <SettingsFolder.h>

namespace {

const char kHeader[] = "velvane-connections 1";
const char kLeaf[] = "connections";
const char kFormerTemporary[] = "connections.new-";
const size_t kMaxFileSize = 1 << 20;
const int32 kMaxWindow = 9999;

bool printable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::vector<std::string> split_tabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool parse_window(const std::string& text, int32* window)
{
    if (text.empty() || text.size() > 4 || text[0] == '0')
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *window = atoi(text.c_str());
    return *window >= 1 && *window <= kMaxWindow;
}

// Whether one line is a remembered connection; the reason when it is not.
bool parse_line(const std::string& line, ZRememberedConnection* connection, int32* window,
                std::string* reason)
{
    std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != 4)
        *reason = "not four tab-separated fields";
    else if (!parse_window(fields[0], window))
        *reason = "no window number";
    else if (fields[1] != "in" && fields[1] != "out")
        *reason = "neither \"in\" nor \"out\"";
    else if (fields[2].empty() || !printable(fields[2]) || !printable(fields[3]))
        *reason = "no port address";
    else {
        connection->input = fields[1] == "in";
        connection->address = fields[2];
        connection->name = fields[3];
        return true;
    }
    return false;
}

// The temporaries that the writer before BPrivate::AtomicFileWriter left when killed.
bool is_former_temporary(const char* name, pid_t* writer)
{
    size_t prefix = strlen(kFormerTemporary);
    if (strncmp(name, kFormerTemporary, prefix) != 0 || name[prefix] == '\0' ||
        strlen(name + prefix) > 9 || strspn(name + prefix, "0123456789") != strlen(name + prefix))
        return false;
    *writer = atoi(name + prefix);
    return *writer > 0;
}

BPrivate::SettingsFolder connections_folder()
{
    return BPrivate::SettingsFolder(NULL, is_former_temporary);
}

} // namespace

std::string ZMidiConnectionFile::DefaultPath()
{
    return connections_folder().PathOf(kLeaf);
}

status_t ZMidiConnectionFile::Save(const ZRememberedConnections& connections)
{
    return connections_folder().WriteFile(kLeaf, Format(connections));
}

status_t ZMidiConnectionFile::Read(const std::string& path, ZRememberedConnections* connections,
                                   std::string* reason)
{
    std::string text;
    status_t status = BPrivate::read_file_contents(path.c_str(), kMaxFileSize, &text, reason);
    if (status == B_ENTRY_NOT_FOUND)
        return status;
    if (status != B_OK)
        return B_BAD_DATA;
    return Parse(text, connections, reason);
}

status_t ZMidiConnectionFile::Parse(const std::string& text, ZRememberedConnections* connections,
                                    std::string* reason)
{
    ZRememberedConnections parsed;
    // A valid line spells its connection one way only, so the line itself tells a repeat.
    std::unordered_set<std::string> seen;
    std::istringstream lines(text);
    std::string line;
    bool headerSeen = false;
    for (int number = 1; std::getline(lines, line); number++) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!headerSeen) {
            if (line != kHeader) {
                *reason = "it is not a file of remembered connections";
                return B_BAD_DATA;
            }
            headerSeen = true;
            continue;
        }
        std::string why;
        ZRememberedConnection connection;
        int32 window = 0;
        if (!parse_line(line, &connection, &window, &why)) {
            *reason = "line " + std::to_string(number) + ": " + why;
            return B_BAD_DATA;
        }
        if (seen.insert(line).second)
            parsed[window].push_back(std::move(connection));
    }
    if (!headerSeen) {
        *reason = "it is not a file of remembered connections";
        return B_BAD_DATA;
    }
    *connections = std::move(parsed);
    return B_OK;
}

std::string ZMidiConnectionFile::Format(const ZRememberedConnections& connections)
{
    std::string text = "# The connections of Velvane's windows to other programs' ports, "
                       "restored when the ports appear.\n"
                       "# One a line: window, in or out, the port's address, its name "
                       "(separated by tabs).\n";
    text += kHeader;
    text += '\n';
    for (const auto& [window, list] : connections) {
        for (const ZRememberedConnection& connection : list) {
            // A name that the format cannot hold is not remembered across runs.
            if (connection.address.empty() || !printable(connection.address) ||
                !printable(connection.name) || connection.address.find('\t') != std::string::npos)
                continue;
            text += std::to_string(window) + '\t' + (connection.input ? "in" : "out") + '\t' +
                    connection.address + '\t' + connection.name + '\n';
        }
    }
    return text;
}

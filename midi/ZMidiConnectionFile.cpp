#include "ZMidiConnectionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <Errors.h>

namespace {

const char kHeader[] = "velvane-connections 1";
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
bool parse_line(const std::string& line, ZRememberedConnections* connections, std::string* reason)
{
    std::vector<std::string> fields = split_tabs(line);
    ZRememberedConnection connection;
    int32 window;
    if (fields.size() != 4)
        *reason = "not four tab-separated fields";
    else if (!parse_window(fields[0], &window))
        *reason = "no window number";
    else if (fields[1] != "in" && fields[1] != "out")
        *reason = "neither \"in\" nor \"out\"";
    else if (fields[2].empty() || !printable(fields[2]) || !printable(fields[3]))
        *reason = "no port address";
    else {
        connection.input = fields[1] == "in";
        connection.address = fields[2];
        connection.name = fields[3];
        std::vector<ZRememberedConnection>& list = (*connections)[window];
        for (const ZRememberedConnection& known : list) {
            if (known == connection)
                return true;
        }
        list.push_back(connection);
        return true;
    }
    return false;
}

} // namespace

std::string ZMidiConnectionFile::DefaultPath()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != NULL && config[0] == '/') {
        folder = config;
    } else {
        const char* home = getenv("HOME");
        if (home == NULL || home[0] != '/')
            return "";
        folder = std::string(home) + "/.config";
    }
    return folder + "/velvane/connections";
}

status_t ZMidiConnectionFile::Read(const std::string& path, ZRememberedConnections* connections,
                                   std::string* reason)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (errno == ENOENT)
            return B_ENTRY_NOT_FOUND;
        *reason = "it cannot be read";
        return B_BAD_DATA;
    }
    std::string text;
    text.resize(kMaxFileSize + 1);
    file.read(text.data(), text.size());
    text.resize(file.gcount());
    if (text.size() > kMaxFileSize) {
        *reason = "it is larger than any such file";
        return B_BAD_DATA;
    }
    return Parse(text, connections, reason);
}

status_t ZMidiConnectionFile::Parse(const std::string& text, ZRememberedConnections* connections,
                                    std::string* reason)
{
    ZRememberedConnections parsed;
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
        if (!parse_line(line, &parsed, &why)) {
            *reason = "line " + std::to_string(number) + ": " + why;
            return B_BAD_DATA;
        }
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

static status_t make_folders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return status_from_errno(errno);
    }
    return B_OK;
}

status_t ZMidiConnectionFile::Write(const std::string& path,
                                    const ZRememberedConnections& connections)
{
    if (path.empty())
        return B_BAD_VALUE;
    status_t status = make_folders(path);
    if (status != B_OK)
        return status;
    std::string text = Format(connections);
    std::string temporary = path + ".new-" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return status_from_errno(errno);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    bool complete = done == text.size() && fsync(fd) == 0;
    if (close(fd) != 0)
        complete = false;
    if (!complete || rename(temporary.c_str(), path.c_str()) != 0) {
        status = status_from_errno(errno != 0 ? errno : EIO);
        unlink(temporary.c_str());
        return status;
    }
    return B_OK;
}

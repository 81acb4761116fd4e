#include "PipeWireSession.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

bool in_ci()
{
    const char* ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

PipeWireSession::~PipeWireSession()
{
    fManager.Stop();
    fServer.Stop();
    fBus.Stop();
    if (!fDir.empty() && getenv("VELVANE_E2E_KEEP") == nullptr)
        ChildProcess::Shell("rm -rf '" + fDir + "'");
}

std::string PipeWireSession::MissingTool()
{
    for (const char* tool :
         {"dbus-daemon", "pipewire", "wireplumber", "pw-jack", "pw-link", "pw-metadata"}) {
        if (ChildProcess::Find(tool).empty())
            return std::string(tool) + " is not installed";
    }
    return "";
}

bool PipeWireSession::Start(std::string* reason)
{
    char dir[] = "/tmp/velvane-pipewire-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        *reason = "no runtime folder";
        return false;
    }
    fDir = dir;
    std::string manager = fDir + "/config/wireplumber/bluetooth.lua.d";
    std::string server = fDir + "/config/pipewire/pipewire.conf.d";
    ChildProcess::Shell("mkdir -p '" + manager + "' '" + server + "'");
    std::ofstream(manager + "/51-no-logind.lua")
        << "bluez_monitor.properties[\"with-logind\"] = false\n";
    // The graph runs only with a driver; this one outranks any the system's settings bring.
    std::ofstream(server + "/50-velvane-test-driver.conf")
        << "context.objects = [\n"
           "  { factory = spa-node-factory\n"
           "    args = { factory.name = support.node.driver node.name = Velvane-Test-Driver\n"
           "             node.group = pipewire.dummy priority.driver = 30000 } }\n"
           "]\n";
    std::string bus = "unix:path=" + fDir + "/bus";
    fEnvironment = {"XDG_RUNTIME_DIR=" + fDir, "XDG_CONFIG_HOME=" + fDir + "/config",
                    "DBUS_SESSION_BUS_ADDRESS=" + bus,
                    // A desktop's own PipeWire, named in the test's environment, is not ours.
                    "PIPEWIRE_RUNTIME_DIR=" + fDir, "PIPEWIRE_REMOTE=pipewire-0"};
    if (!fBus.Start(
            {ChildProcess::Find("dbus-daemon"), "--session", "--nofork", "--address=" + bus},
            fEnvironment, fDir + "/dbus.log") ||
        !eventually([&] { return access((fDir + "/bus").c_str(), F_OK) == 0; })) {
        *reason = "the session bus did not start: " + read_file(fDir + "/dbus.log");
        return false;
    }
    fServer.Start({ChildProcess::Find("pipewire")}, fEnvironment, fDir + "/pipewire.log");
    if (!eventually([&] { return access((fDir + "/pipewire-0").c_str(), F_OK) == 0; })) {
        *reason = "PipeWire did not start: " + read_file(fDir + "/pipewire.log");
        return false;
    }
    fManager.Start({ChildProcess::Find("wireplumber")}, fEnvironment, fDir + "/wireplumber.log");
    return true;
}

std::string PipeWireSession::Run(const std::string& command) const
{
    std::string words;
    for (const std::string& variable : fEnvironment)
        words += "'" + variable + "' ";
    return ChildProcess::Shell("env " + words + command);
}

bool PipeWireSession::HasPort(const std::string& name, bool output) const
{
    std::istringstream lines(Run(output ? "pw-link -o" : "pw-link -i"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line == name)
            return true;
    }
    return false;
}

std::string PipeWireSession::Log() const
{
    return "--- pipewire\n" + read_file(fDir + "/pipewire.log") + "--- wireplumber\n" +
           read_file(fDir + "/wireplumber.log");
}

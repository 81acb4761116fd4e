#include "Velvane.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Tools.h"

Velvane::Velvane(const std::string& display, const std::string& midi)
    : fDisplay(display), fMidi(midi)
{
    char runtime[] = "/tmp/velvane-e2e-XXXXXX";
    if (mkdtemp(runtime) != nullptr)
        fRuntimeDir = runtime;
}

Velvane::~Velvane()
{
    fProcess.Stop();
    // VELVANE_E2E_KEEP keeps the logs and screenshots, for debugging.
    if (!fRuntimeDir.empty() && getenv("VELVANE_E2E_KEEP") == nullptr)
        ChildProcess::Shell("rm -rf '" + fRuntimeDir + "'");
}

std::vector<std::string> Velvane::Environment() const
{
    std::vector<std::string> environment = {"DISPLAY=" + fDisplay, "VELVANE_DISPLAY=sdl",
                                            "SDL_VIDEODRIVER=x11", "VELVANE_MIDI=" + fMidi,
                                            // The layout the tests measure is scale 1's,
                                            // whatever the machine's desktop says.
                                            "VELVANE_SCALE=1", "XDG_RUNTIME_DIR=" + fRuntimeDir,
                                            "XDG_CONFIG_HOME=" + fRuntimeDir + "/config"};
    for (const std::string& assignment : fVariables) {
        std::string name = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(environment,
                      [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
        environment.push_back(assignment);
    }
    return environment;
}

void Velvane::SetVariable(const std::string& assignment)
{
    fVariables.push_back(assignment);
}

bool Velvane::Launch(ChildProcess& process, const std::string& log,
                     const std::vector<std::string>& arguments)
{
    if (fRuntimeDir.empty()) {
        fprintf(stderr, "no runtime folder for the mixer\n");
        return false;
    }
    std::vector<std::string> command = {VELVANE_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (process.Start(command, Environment(), fRuntimeDir + "/" + log))
        return true;
    // Not there, not executable: said as such, not as a window that never showed.
    fprintf(stderr, "%s\n", process.Error().c_str());
    return false;
}

int Velvane::SendNew()
{
    ChildProcess sender;
    int status = -1;
    if (!sender.Start({KIT_SEND_PROGRAM, "application/x-vnd.marrowfern-velvane", "New "},
                      Environment(), fRuntimeDir + "/kit-send.log")) {
        fprintf(stderr, "%s\n", sender.Error().c_str());
        return -1;
    }
    if (!sender.Wait(10000, &status))
        return -1;
    // What the tool said is all that tells a failure's cause.
    if (status != 0)
        fprintf(stderr, "kit-send exited %d: %sthe mixer's log:\n%s", status,
                Log("kit-send.log").c_str(), Log().c_str());
    return status;
}

std::string Velvane::Report()
{
    std::string report = Log();
    if (fProcess.Running() && !find_program("gdb").empty()) {
        report += "\nthe mixer's threads:\n" +
                  ChildProcess::Run({"gdb", "-p", std::to_string(fProcess.Pid()), "-batch", "-ex",
                                     "thread apply all bt"},
                                    60000);
    }
    return report;
}

std::string Velvane::Log(const std::string& name) const
{
    std::ifstream file(fRuntimeDir + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

#include "NetNamespaces.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// The namespace a process is in, as the kernel names it.
std::string namespace_of(pid_t pid)
{
    char link[256] = {};
    ssize_t length =
        readlink(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), link, sizeof(link) - 1);
    return length > 0 ? std::string(link, static_cast<size_t>(length)) : "";
}

} // namespace

bool NetNamespaces::Start(std::string* reason)
{
    std::string unshare = ChildProcess::Find("unshare");
    std::string sleep = ChildProcess::Find("sleep");
    if (unshare.empty() || ChildProcess::Find("nsenter").empty() ||
        ChildProcess::Find("ip").empty()) {
        *reason = "unshare, nsenter or ip (util-linux, iproute2) is not installed";
        return false;
    }
    std::string own = namespace_of(getpid());
    for (ChildProcess& holder : fHolders) {
        if (!holder.Start({unshare, "--net", sleep, "infinity"})) {
            *reason = "cannot start unshare";
            return false;
        }
    }
    // unshare has made the namespace once the sleeping process is in another one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (ChildProcess& holder : fHolders) {
        while (holder.Running() && namespace_of(holder.Pid()) == own &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!holder.Running() || namespace_of(holder.Pid()) == own) {
            *reason = "unshare --net failed (the tests need to run as root)";
            return false;
        }
    }
    // Named after this process, so that tests of other folders beside it never meet; both
    // ends are made inside the namespaces, never in the caller's.
    std::string pid = std::to_string(getpid());
    std::string a = "vvn" + pid + "a", b = "vvn" + pid + "b";
    std::string made =
        ChildProcess::Shell("ip link add name " + a + " netns " +
                            std::to_string(fHolders[0].Pid()) + " type veth peer name " + b +
                            " netns " + std::to_string(fHolders[1].Pid()) + " && echo made");
    if (made != "made\n") {
        *reason = "cannot make a veth pair between the namespaces";
        return false;
    }
    return _Configure(0, a, "192.0.2.1", reason) && _Configure(1, b, "192.0.2.2", reason);
}

bool NetNamespaces::_Configure(int which, const std::string& interface, const std::string& address,
                               std::string* reason)
{
    std::string commands = "ip link set lo up && ip addr add " + address + "/24 dev " + interface +
                           " && ip link set " + interface + " up && ip route add 224.0.0.0/4 dev " +
                           interface + " && echo up";
    std::string command;
    for (const std::string& argument : Inside(which, {"sh", "-c", commands}))
        command += "'" + argument + "' ";
    if (ChildProcess::Shell(command) != "up\n") {
        *reason = "cannot configure " + interface + " in its namespace";
        return false;
    }
    return true;
}

void NetNamespaces::Stop()
{
    // The veth pair goes with the namespaces, and they with the last process inside.
    for (ChildProcess& holder : fHolders)
        holder.Kill();
}

std::vector<std::string> NetNamespaces::Inside(int which,
                                               const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command = {ChildProcess::Find("nsenter"), "-t",
                                        std::to_string(fHolders[which].Pid()), "-n", "--"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

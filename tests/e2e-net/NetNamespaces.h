#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// Two computers on one network, as far as the programs inside are concerned: two network
// namespaces of their own, joined by a veth pair, with documentation addresses (192.0.2.1 and
// .2) that exist only inside them and a route for the multicast that netjack2 finds its peers
// with. Each namespace lives as long as the process that holds it; both go with the test
// process, whatever ends it. Nothing of the caller's own network changes.
class NetNamespaces
{
public:
    ~NetNamespaces() { Stop(); }

    // False, with the reason, when the namespaces cannot be made (not root, no veth).
    bool Start(std::string* reason);
    void Stop();

    // The arguments that run `arguments` inside namespace 0 or 1.
    std::vector<std::string> Inside(int which, const std::vector<std::string>& arguments) const;

private:
    bool _Configure(int which, const std::string& interface, const std::string& address,
                    std::string* reason);

    ChildProcess fHolders[2];
};

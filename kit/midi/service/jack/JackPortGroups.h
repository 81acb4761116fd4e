#pragma once

#include <SupportDefs.h>

#include <map>
#include <string>
#include <thread>

namespace BPrivate {

// An application's input and output that belong together (a window's pair of endpoints) are
// a producer and a consumer that one thread registers one right after the other. They share
// a JACK port group, which patchbays draw as one box; its name is what their names have in
// common ("Velvane" for "Velvane IN" and "Velvane OUT"), made unique in this client.
class JackPortGroups
{
public:
    // The group of a port just registered, and through `partner` the id of the port it pairs
    // with; "" (and -1) when it pairs with none.
    std::string Join(int32 id, bool isOutput, const char* name, int32* partner);
    void Leave(int32 id);
    // A port's group, or "".
    std::string GroupOf(int32 id) const;

private:
    std::string _UniqueName(std::string base) const;

    int32 fLastId = -1;
    bool fLastIsOutput = false;
    std::thread::id fLastThread;
    std::string fLastName;
    std::map<int32, std::string> fGroups; // by endpoint id
};

} // namespace BPrivate

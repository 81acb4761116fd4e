#pragma once

#include <jack/jack.h>
#include <jack/metadata.h>

#include <mutex>
#include <string>

class BMessage;

namespace BPrivate {

// What JACK's metadata says about ports, and what this client publishes about its own: the
// names users know the ports by, their icons as PNG, and the owner fields menus group by.
class JackMetadata
{
public:
    // libjack's metadata functions share state without a lock of their own (and its database
    // is shared by every JACK program of the user): every call in this process, by this
    // service or by anyone else, must hold this lock.
    static std::mutex& Lock();

    // A metadata value of a port, or "" when it has none.
    static std::string PortProperty(jack_uuid_t uuid, const char* key);

    // The name another program's port goes by in the roster.
    static std::string RemoteName(jack_port_t* port);
    // "kit:client", "kit:hardware", "kit:device" and "kit:port_group" of a foreign port.
    static void OwnerProperties(jack_port_t* port, BMessage* properties);
    // The icons a port's owner published, decoded; false when it has none.
    static bool RemoteProperties(jack_uuid_t uuid, BMessage* properties);

    // Whether a change of this key (an empty one: of every key) changes a port's name or its
    // properties.
    static bool ChangesName(const std::string& key);
    static bool ChangesProperties(const std::string& key);

    // Publishes an own port's pretty name (none for an empty one); whether it has one now.
    static bool PublishPrettyName(jack_client_t* client, jack_port_t* port, const char* name,
                                  bool hadPrettyName);
    static void PublishIcons(jack_client_t* client, jack_port_t* port, const BMessage& properties);
    static void RemoveAll(jack_client_t* client, jack_port_t* port);
    // Puts an own port into a port group.
    static void PublishPortGroup(jack_client_t* client, jack_port_t* port,
                                 const std::string& group);

    // The client's own pretty name and icon name, which patchbays show on its box (the
    // application's name and the icon theme's name of its icon); empty ones are left out.
    static void PublishClientIdentity(jack_client_t* client, const std::string& prettyName,
                                      const std::string& iconName);
    static void RemoveClientIdentity(jack_client_t* client);
};

} // namespace BPrivate

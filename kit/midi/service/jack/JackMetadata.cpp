#include "JackMetadata.h"

#include <jack/uuid.h>

#include <cstring>
#include <vector>

#include <Message.h>

#include "../../MidiIconCodec.h"

#include "JackCalls.h"

namespace BPrivate {

namespace {

struct IconKey
{
    const char* field;
    type_code type;
    int32 size;
    int32 pngSize;
    const char* key;
};

// The two icon properties and the JACK metadata keys that publish them as PNG.
const IconKey kIconKeys[] = {
    {"be:large_icon", B_LARGE_ICON_TYPE, 32, 64, JACK_METADATA_ICON_LARGE},
    {"be:mini_icon", B_MINI_ICON_TYPE, 16, 16, JACK_METADATA_ICON_SMALL},
};

const char kPNGType[] = "image/png;base64";

// A physical port's first alias, which names the device as the system knows it (the
// backend's "system:midi_capture_1" says little), or "" when it has none.
std::string device_alias(jack_port_t* port)
{
    if ((jack_port_flags(port) & JackPortIsPhysical) == 0)
        return "";
    std::vector<char> first(jack_port_name_size()), second(jack_port_name_size());
    char* aliases[2] = {first.data(), second.data()};
    if (jack_port_get_aliases(port, aliases) < 1)
        return "";
    return aliases[0];
}

// "client:port" -> the part after the first colon ("" stays "").
std::string after_client(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string client_of(const char* portName)
{
    const char* colon = strchr(portName, ':');
    return colon == NULL ? std::string(portName) : std::string(portName, colon - portName);
}

} // namespace

std::mutex& JackMetadata::Lock()
{
    // Never destroyed: JACK's threads may still run while the program exits.
    static std::mutex* sLock = new std::mutex;
    return *sLock;
}

std::string JackMetadata::PortProperty(jack_uuid_t uuid, const char* key)
{
    char* value = NULL;
    char* type = NULL;
    std::string result;
    std::lock_guard<std::mutex> metadata(Lock());
    if (jack_get_property(uuid, key, &value, &type) == 0 && value != NULL)
        result = value;
    jack_free(value);
    jack_free(type);
    return result;
}

// Other programs' ports go by the names their users know: the pretty name when the owner
// set one, else for a device the alias that names it, else the port's own short name.
std::string JackMetadata::RemoteName(jack_port_t* port)
{
    std::string name = PortProperty(jack_port_uuid(port), JACK_METADATA_PRETTY_NAME);
    if (name.empty())
        name = after_client(device_alias(port));
    if (name.empty())
        name = jack_port_short_name(port);
    return name;
}

// The owner of a foreign port, in the fields the menus group by: the client that owns it,
// and for a physical port the device it belongs to; and the port's full name, by which it is
// known again when it comes back.
void JackMetadata::OwnerProperties(jack_port_t* port, BMessage* properties)
{
    std::string client = client_of(jack_port_name(port));
    bool physical = (jack_port_flags(port) & JackPortIsPhysical) != 0;
    properties->AddString("kit:port", jack_port_name(port));
    properties->AddString("kit:client", client.c_str());
    properties->AddBool("kit:hardware", physical);
    if (physical) {
        std::string device = PortProperty(jack_port_uuid(port), JACK_METADATA_HARDWARE);
        if (device.empty()) {
            std::string alias = after_client(device_alias(port));
            device = alias.substr(0, alias.find('/'));
        }
        properties->AddString("kit:device", device.empty() ? client.c_str() : device.c_str());
    }
    std::string group = PortProperty(jack_port_uuid(port), JACK_METADATA_PORT_GROUP);
    if (!group.empty())
        properties->AddString("kit:port_group", group.c_str());
}

bool JackMetadata::RemoteProperties(jack_uuid_t uuid, BMessage* properties)
{
    MidiIconCodec codec = midi_icon_codec();
    if (codec.decode == nullptr)
        return false;
    bool found = false;
    for (const IconKey& icon : kIconKeys) {
        char* value = NULL;
        char* type = NULL;
        std::string png;
        uint8 pixels[32 * 32];
        int result;
        {
            std::lock_guard<std::mutex> metadata(Lock());
            result = jack_get_property(uuid, icon.key, &value, &type);
        }
        if (result == 0 && value != NULL && decode_base64(value, &png) &&
            codec.decode(png.data(), png.size(), icon.size, pixels)) {
            properties->AddData(icon.field, icon.type, pixels, icon.size * icon.size);
            found = true;
        }
        jack_free(value);
        jack_free(type);
    }
    return found;
}

bool JackMetadata::ChangesName(const std::string& key)
{
    return key.empty() || key == JACK_METADATA_PRETTY_NAME;
}

bool JackMetadata::ChangesProperties(const std::string& key)
{
    return key.empty() || key == JACK_METADATA_ICON_LARGE || key == JACK_METADATA_ICON_SMALL ||
           key == JACK_METADATA_PORT_GROUP || key == JACK_METADATA_HARDWARE;
}

bool JackMetadata::PublishPrettyName(jack_client_t* client, jack_port_t* port, const char* name,
                                     bool hadPrettyName)
{
    std::lock_guard<std::mutex> metadata(Lock());
    jack_uuid_t uuid = jack_port_uuid(port);
    // JACK takes no empty values: an unnamed endpoint has no pretty name.
    if (name == NULL || name[0] == '\0') {
        if (hadPrettyName)
            jack_remove_property(client, uuid, JACK_METADATA_PRETTY_NAME);
        return false;
    }
    return jack_set_property(client, uuid, JACK_METADATA_PRETTY_NAME, name, "text/plain") == 0;
}

void JackMetadata::PublishIcons(jack_client_t* client, jack_port_t* port,
                                const BMessage& properties)
{
    // JACK's metadata carries names and icons; the other properties stay in the process.
    MidiIconCodec codec = midi_icon_codec();
    if (codec.encode == nullptr)
        return;
    jack_uuid_t uuid = jack_port_uuid(port);
    for (const IconKey& icon : kIconKeys) {
        const void* data;
        ssize_t length;
        std::string png;
        if (properties.FindData(icon.field, icon.type, &data, &length) != B_OK ||
            length < icon.size * icon.size ||
            !codec.encode(static_cast<const uint8*>(data), icon.size, icon.pngSize, &png))
            continue;
        std::lock_guard<std::mutex> metadata(Lock());
        jack_set_property(client, uuid, icon.key, encode_base64(png).c_str(), kPNGType);
    }
}

void JackMetadata::RemoveAll(jack_client_t* client, jack_port_t* port)
{
    std::lock_guard<std::mutex> metadata(Lock());
    jack_remove_properties(client, jack_port_uuid(port));
}

void JackMetadata::PublishPortGroup(jack_client_t* client, jack_port_t* port,
                                    const std::string& group)
{
    std::lock_guard<std::mutex> metadata(Lock());
    jack_set_property(client, jack_port_uuid(port), JACK_METADATA_PORT_GROUP, group.c_str(),
                      "text/plain");
}

namespace {

bool client_uuid(jack_client_t* client, jack_uuid_t* uuid)
{
    char* text = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
    bool parsed = text != NULL && jack_uuid_parse(text, uuid) == 0;
    jack_free(text);
    return parsed;
}

} // namespace

void JackMetadata::PublishClientIdentity(jack_client_t* client, const std::string& prettyName,
                                         const std::string& iconName)
{
    jack_uuid_t uuid;
    if (!client_uuid(client, &uuid))
        return;
    std::lock_guard<std::mutex> metadata(Lock());
    if (!prettyName.empty())
        jack_set_property(client, uuid, JACK_METADATA_PRETTY_NAME, prettyName.c_str(),
                          "text/plain");
    if (!iconName.empty())
        jack_set_property(client, uuid, JACK_METADATA_ICON_NAME, iconName.c_str(), "text/plain");
}

void JackMetadata::RemoveClientIdentity(jack_client_t* client)
{
    jack_uuid_t uuid;
    if (!client_uuid(client, &uuid))
        return;
    std::lock_guard<std::mutex> metadata(Lock());
    jack_remove_properties(client, uuid);
}

} // namespace BPrivate

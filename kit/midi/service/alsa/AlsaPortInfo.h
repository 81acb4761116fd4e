#pragma once

#include <alsa/asoundlib.h>
#include <string>
#include <utility>

namespace BPrivate {

// A sequencer port's address as a value that orders and compares.
typedef std::pair<int, int> AlsaAddress; // client, port

inline AlsaAddress alsa_address(const snd_seq_addr_t& address)
{
    return AlsaAddress(address.client, address.port);
}

// What the service reads of another client's port: enough to make its endpoints and their
// properties, kept so that the port can be compared when it changes and taken away when it
// is gone (its capabilities cannot be read any more then).
struct AlsaPortInfo
{
    AlsaAddress address;
    std::string name;
    std::string clientName;
    std::string cardName; // empty without a card
    int card = -1;        // the sound card the client belongs to, -1 for none
    unsigned int capability = 0;
    unsigned int type = 0;
    bool kernelClient = false;
};

} // namespace BPrivate

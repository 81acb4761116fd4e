#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

namespace BPrivate {

class MidiServiceListener;

// One report for the roster, collected under the service's lock and told to the listener after
// it has been released (the roster calls into the service under its own lock).
struct AlsaNotification
{
    enum Kind
    {
        kRegistered,
        kUnregistered,
        kRenamed,
        kPropertiesChanged,
        kConnected,
        kDisconnected
    };

    Kind kind;
    int32 id = -1; // for a connection: the producer
    int32 consumer = -1;
    bool isProducer = false;
    std::string name;
    BMessage properties;

    static void Tell(const std::vector<AlsaNotification>& notifications,
                     MidiServiceListener* listener);
};

typedef std::vector<AlsaNotification> AlsaNotifications;

} // namespace BPrivate

#include "AlsaNotification.h"

#include "../MidiService.h"

namespace BPrivate {

void AlsaNotification::Tell(const std::vector<AlsaNotification>& notifications,
                            MidiServiceListener* listener)
{
    for (const AlsaNotification& n : notifications) {
        switch (n.kind) {
        case kRegistered:
            listener->RemoteRegistered(n.id, n.isProducer, n.name.c_str(), &n.properties);
            break;
        case kUnregistered:
            listener->RemoteUnregistered(n.id);
            break;
        case kRenamed:
            listener->RemoteRenamed(n.id, n.name.c_str());
            break;
        case kPropertiesChanged:
            listener->RemotePropertiesChanged(n.id, n.properties);
            break;
        case kConnected:
        case kDisconnected:
            listener->ConnectionChanged(n.id, n.consumer, n.kind == kConnected);
            break;
        }
    }
}

} // namespace BPrivate

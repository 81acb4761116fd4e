#include "TarvoWindowPorts.h"

#include <cstring>

#include <Message.h>
#include <MidiEndpoint.h>
#include <MidiRoster.h>
#include <String.h>

#include "TarvoDevice.h"
#include "constants.h"

TarvoWindowPorts::TarvoWindowPorts(const TarvoDevice& device)
    : fMemory(device.ConsumerID(), device.ProducerID())
{
    if (Number() > 1) {
        ShowNumber(device.ConsumerID(), Number());
        ShowNumber(device.ProducerID(), Number());
    }
}

void TarvoWindowPorts::ShowNumber(int32 id, int32 number)
{
    BMidiEndpoint* endpoint = BMidiRoster::FindEndpoint(id, true);
    if (endpoint == NULL)
        return;
    BString name(endpoint->Name());
    size_t length = strlen(kAppName);
    if (name.Compare(kAppName, length) == 0) {
        BString shown(kAppName);
        shown << " " << number;
        shown << name.String() + length;
        BMessage properties;
        endpoint->GetProperties(&properties);
        properties.RemoveName("kit:pretty_name");
        properties.AddString("kit:pretty_name", shown.String());
        endpoint->SetProperties(&properties);
    }
    endpoint->Release();
}

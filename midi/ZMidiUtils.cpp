/*
 * Prepares endpoints for display and sends setup and silencing messages to consumers. Each send
 * goes through a temporary producer connected to that one consumer, so no other receiver hears it.
 * The variants taking an id look up the consumer, hold its reference during the send and then give
 * it back.
 */
#include "ZMidiUtils.h"

#include <cstring>

#include <AppFileInfo.h>
#include <Application.h>
#include <Bitmap.h>
#include <File.h>
#include <Message.h>
#include <MidiConsumer.h>
#include <MidiEndpoint.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <Mime.h>
#include <OS.h>

#include "ZMidiEndpointInfo.h"

namespace {

// Message bodies only: SpraySystemExclusive() supplies the framing F0 and F7 bytes.
uint8 kGMSystemOn[] = {0x7E, 0x7F, 0x09, 0x01};
uint8 kGM2SystemOn[] = {0x7E, 0x7F, 0x09, 0x03};

const bigtime_t kPreludePause = 100000;

const uchar kAllNotesOff = 123;
const uchar kAllSoundOff = 120;
const uchar kResetAllControllers = 121;

// The running application's own icons, from its executable; failing that, the icons the
// MIME database holds for applications. An icon that neither has stays transparent.
void GetAppIcons(BBitmap* largeIcon, BBitmap* miniIcon)
{
    memset(largeIcon->Bits(), B_TRANSPARENT_MAGIC_CMAP8, largeIcon->BitsLength());
    memset(miniIcon->Bits(), B_TRANSPARENT_MAGIC_CMAP8, miniIcon->BitsLength());
    // Tracked separately, so an executable with only a large icon keeps it and takes just the
    // small one from the MIME database.
    bool haveLarge = false;
    bool haveMini = false;
    app_info info;
    if (be_app != NULL && be_app->GetAppInfo(&info) == B_OK) {
        BFile file(&info.ref, B_READ_ONLY);
        BAppFileInfo appFileInfo(&file);
        haveLarge = appFileInfo.GetIcon(largeIcon, B_LARGE_ICON) == B_OK;
        haveMini = appFileInfo.GetIcon(miniIcon, B_MINI_ICON) == B_OK;
    }
    BMimeType appType(B_APP_MIME_TYPE);
    if (!haveLarge)
        appType.GetIcon(largeIcon, B_LARGE_ICON);
    if (!haveMini)
        appType.GetIcon(miniIcon, B_MINI_ICON);
}

// Replaces the field's data, or adds the field when there is none; a field of another type
// keeps its content.
void MergeIcon(BMessage& properties, const char* name, type_code type, const BBitmap& icon)
{
    // Replacing first keeps a single value when this runs again for the same endpoint; adding
    // alone would append a second one.
    if (properties.ReplaceData(name, type, icon.Bits(), icon.BitsLength()) != B_OK)
        properties.AddData(name, type, icon.Bits(), icon.BitsLength(), true, 1);
}

// A temporary, unregistered producer connected to the consumer.
BMidiLocalProducer* ConnectTemporaryProducer(BMidiConsumer* consumer)
{
    BMidiLocalProducer* producer = new BMidiLocalProducer(NULL);
    producer->Connect(consumer);
    return producer;
}

void DisconnectTemporaryProducer(BMidiLocalProducer* producer, BMidiConsumer* consumer)
{
    // Disconnecting comes first, while the producer is certainly alive; Release() then gives up
    // the reference held since its construction.
    producer->Disconnect(consumer);
    producer->Release();
}

// Runs `send` with the consumer of that roster id, when there is one.
template <typename Send> void WithConsumer(int32 id, Send send)
{
    if (BMidiRoster::MidiRoster() == NULL)
        return;
    // Passing false admits consumers of other applications too. The reference obtained here lasts
    // until `send` returns, so `send` must not keep the pointer.
    BMidiConsumer* consumer = BMidiRoster::FindConsumer(id, false);
    if (consumer == NULL)
        return;
    send(consumer);
    consumer->Release();
}

} // namespace

void ZMidiUtils::SetupDefaultProperties(BMidiEndpoint& endpoint)
{
    BMessage properties;
    BBitmap largeIcon(kMidiLargeIconBounds, B_CMAP8);
    BBitmap miniIcon(kMidiMiniIconBounds, B_CMAP8);
    GetAppIcons(&largeIcon, &miniIcon);
    // SetProperties() replaces the whole set, so the current properties are read before merging;
    // otherwise the endpoint's other fields would be lost.
    endpoint.GetProperties(&properties);
    MergeIcon(properties, "be:large_icon", B_LARGE_ICON_TYPE, largeIcon);
    MergeIcon(properties, "be:mini_icon", B_MINI_ICON_TYPE, miniIcon);
    endpoint.SetProperties(&properties);
}

// Blocks the calling thread for at least 200 ms. The second pause also keeps the connection open
// for a while after the last message.
void ZMidiUtils::Prelude(BMidiConsumer* consumer)
{
    BMidiLocalProducer* producer = ConnectTemporaryProducer(consumer);
    producer->SpraySystemExclusive(kGMSystemOn, sizeof(kGMSystemOn), system_time());
    snooze(kPreludePause);
    producer->SpraySystemExclusive(kGM2SystemOn, sizeof(kGM2SystemOn), system_time());
    snooze(kPreludePause);
    DisconnectTemporaryProducer(producer, consumer);
}

void ZMidiUtils::Prelude(int32 id)
{
    WithConsumer(id, [](BMidiConsumer* consumer) { Prelude(consumer); });
}

void ZMidiUtils::Postlude(BMidiConsumer* consumer)
{
    BMidiLocalProducer* producer = ConnectTemporaryProducer(consumer);
    // Channels count from 0 to 15 here; three messages on each make 48 in all, sent without
    // pauses.
    for (uchar channel = 0; channel < 16; channel++) {
        producer->SprayControlChange(channel, kAllNotesOff, 0, system_time());
        producer->SprayControlChange(channel, kAllSoundOff, 0, system_time());
        producer->SprayControlChange(channel, kResetAllControllers, 0, system_time());
    }
    DisconnectTemporaryProducer(producer, consumer);
}

void ZMidiUtils::Postlude(int32 id)
{
    WithConsumer(id, [](BMidiConsumer* consumer) { Postlude(consumer); });
}

#include "MidiService.h"

#include "local/LocalMidiService.h"
#ifdef VELVANE_MIDI_ALSA
#include "alsa/AlsaMidiService.h"
#endif
#ifdef VELVANE_MIDI_JACK
#include "jack/JackMidiService.h"
#endif

namespace BPrivate {

const MidiServiceEntry* midi_services()
{
    static const MidiServiceEntry sServices[] = {
#ifdef VELVANE_MIDI_ALSA
        {"alsa", AlsaMidiService::Available, AlsaMidiService::Create, "ALSA", "the ALSA sequencer"},
#endif
#ifdef VELVANE_MIDI_JACK
        {"jack", JackMidiService::Available, JackMidiService::Create, "JACK", "the JACK server"},
        // Where neither answers, PipeWire's JACK library, which pw-jack would have put first.
        {"pipewire", JackMidiService::PipeWireAvailable, JackMidiService::CreateForPipeWire,
         "PipeWire", "PipeWire's JACK server"},
#endif
        {"local", LocalMidiService::Available, LocalMidiService::Create, "in-process",
         "this process"},
        {NULL, NULL, NULL, NULL, NULL},
    };
    return sServices;
}

} // namespace BPrivate

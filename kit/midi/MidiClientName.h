#pragma once

namespace BPrivate {

// The name this process' client takes on its MIDI service (the JACK client, the ALSA
// sequencer client): the one given to BMidiRoster::SetClientName(), else the program's.
// Services call it as they open; from then on the name stays, as it does on a live client.
const char* midi_client_name();
// False once a service has taken the name, or for an empty one.
bool set_midi_client_name(const char* name);

} // namespace BPrivate

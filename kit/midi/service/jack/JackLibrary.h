#pragma once

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/uuid.h>

#include <atomic>

// Every libjack function the JACK service calls. The service reaches them through the library
// it loaded (see JackLibrary), not through the link, so that one build runs on a JACK server's
// own library or on PipeWire's, whichever the machine offers.
#define VELVANE_JACK_FUNCTIONS(F)                                                                  \
    F(jack_activate)                                                                               \
    F(jack_client_close)                                                                           \
    F(jack_client_open)                                                                            \
    F(jack_connect)                                                                                \
    F(jack_deactivate)                                                                             \
    F(jack_disconnect)                                                                             \
    F(jack_frames_to_time)                                                                         \
    F(jack_free)                                                                                   \
    F(jack_get_buffer_size)                                                                        \
    F(jack_get_client_name)                                                                        \
    F(jack_get_cycle_times)                                                                        \
    F(jack_get_ports)                                                                              \
    F(jack_get_property)                                                                           \
    F(jack_get_sample_rate)                                                                        \
    F(jack_get_time)                                                                               \
    F(jack_get_uuid_for_client_name)                                                               \
    F(jack_last_frame_time)                                                                        \
    F(jack_midi_clear_buffer)                                                                      \
    F(jack_midi_event_get)                                                                         \
    F(jack_midi_event_reserve)                                                                     \
    F(jack_midi_get_event_count)                                                                   \
    F(jack_midi_max_event_size)                                                                    \
    F(jack_on_shutdown)                                                                            \
    F(jack_port_by_id)                                                                             \
    F(jack_port_by_name)                                                                           \
    F(jack_port_flags)                                                                             \
    F(jack_port_get_aliases)                                                                       \
    F(jack_port_get_all_connections)                                                               \
    F(jack_port_get_buffer)                                                                        \
    F(jack_port_get_latency_range)                                                                 \
    F(jack_port_is_mine)                                                                           \
    F(jack_port_name)                                                                              \
    F(jack_port_name_size)                                                                         \
    F(jack_port_register)                                                                          \
    F(jack_port_rename)                                                                            \
    F(jack_port_short_name)                                                                        \
    F(jack_port_type)                                                                              \
    F(jack_port_unregister)                                                                        \
    F(jack_port_uuid)                                                                              \
    F(jack_remove_properties)                                                                      \
    F(jack_remove_property)                                                                        \
    F(jack_set_error_function)                                                                     \
    F(jack_set_graph_order_callback)                                                               \
    F(jack_set_info_function)                                                                      \
    F(jack_set_port_connect_callback)                                                              \
    F(jack_set_port_registration_callback)                                                         \
    F(jack_set_port_rename_callback)                                                               \
    F(jack_set_process_callback)                                                                   \
    F(jack_set_property)                                                                           \
    F(jack_set_property_change_callback)                                                           \
    F(jack_uuid_parse)                                                                             \
    F(jack_uuid_to_index)

namespace BPrivate {

struct JackApi
{
#define VELVANE_JACK_POINTER(name) decltype(&::name) name = nullptr;
    VELVANE_JACK_FUNCTIONS(VELVANE_JACK_POINTER)
#undef VELVANE_JACK_POINTER
};

// The libjack that the JACK service talks through: the one the dynamic linker finds
// ("libjack.so.0": a JACK server's, or PipeWire's where pw-jack put it first on the path), or
// PipeWire's own, installed beside PipeWire (Debian's pipewire-jack) but off the path. A
// library, once loaded, stays: libjack keeps threads and handlers of its own.
class JackLibrary
{
public:
    enum Kind
    {
        kSystem,
        kPipeWire
    };

    // Loads the library (once) and makes it the one the service calls; false, with one line
    // on the error stream the first time, when it is missing or lacks a function. Only while
    // no client of the other library is open.
    static bool Use(Kind kind);
    // Whether the library can be loaded, without making it current.
    static bool Loadable(Kind kind);
    // Whether a PipeWire daemon accepts connections on its socket (PIPEWIRE_REMOTE, else
    // pipewire-0, in PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR).
    static bool PipeWireAnswers();
    // Where PipeWire's libjack is looked for.
    static const char* PipeWirePath();

    static const JackApi& Api() { return *sCurrent.load(std::memory_order_acquire); }
    // Makes `api` the table the service calls, for tests that answer some calls themselves
    // (a clock without a server); it must outlive every call. NULL: back to none.
    static void Install(const JackApi* api);

private:
    static std::atomic<const JackApi*> sCurrent;
};

} // namespace BPrivate

#pragma once

// Included by the JACK service's sources after their other headers: every libjack call in
// them goes to the library JackLibrary made current.
#include "JackLibrary.h"

#define jack_activate (BPrivate::JackLibrary::Api().jack_activate)
#define jack_client_close (BPrivate::JackLibrary::Api().jack_client_close)
#define jack_client_open (BPrivate::JackLibrary::Api().jack_client_open)
#define jack_connect (BPrivate::JackLibrary::Api().jack_connect)
#define jack_deactivate (BPrivate::JackLibrary::Api().jack_deactivate)
#define jack_disconnect (BPrivate::JackLibrary::Api().jack_disconnect)
#define jack_frames_to_time (BPrivate::JackLibrary::Api().jack_frames_to_time)
#define jack_free (BPrivate::JackLibrary::Api().jack_free)
#define jack_get_buffer_size (BPrivate::JackLibrary::Api().jack_get_buffer_size)
#define jack_get_client_name (BPrivate::JackLibrary::Api().jack_get_client_name)
#define jack_get_cycle_times (BPrivate::JackLibrary::Api().jack_get_cycle_times)
#define jack_get_ports (BPrivate::JackLibrary::Api().jack_get_ports)
#define jack_get_property (BPrivate::JackLibrary::Api().jack_get_property)
#define jack_get_sample_rate (BPrivate::JackLibrary::Api().jack_get_sample_rate)
#define jack_get_time (BPrivate::JackLibrary::Api().jack_get_time)
#define jack_get_uuid_for_client_name (BPrivate::JackLibrary::Api().jack_get_uuid_for_client_name)
#define jack_last_frame_time (BPrivate::JackLibrary::Api().jack_last_frame_time)
#define jack_midi_clear_buffer (BPrivate::JackLibrary::Api().jack_midi_clear_buffer)
#define jack_midi_event_get (BPrivate::JackLibrary::Api().jack_midi_event_get)
#define jack_midi_event_reserve (BPrivate::JackLibrary::Api().jack_midi_event_reserve)
#define jack_midi_get_event_count (BPrivate::JackLibrary::Api().jack_midi_get_event_count)
#define jack_midi_max_event_size (BPrivate::JackLibrary::Api().jack_midi_max_event_size)
#define jack_on_shutdown (BPrivate::JackLibrary::Api().jack_on_shutdown)
#define jack_port_by_id (BPrivate::JackLibrary::Api().jack_port_by_id)
#define jack_port_by_name (BPrivate::JackLibrary::Api().jack_port_by_name)
#define jack_port_flags (BPrivate::JackLibrary::Api().jack_port_flags)
#define jack_port_get_aliases (BPrivate::JackLibrary::Api().jack_port_get_aliases)
#define jack_port_get_all_connections (BPrivate::JackLibrary::Api().jack_port_get_all_connections)
#define jack_port_get_buffer (BPrivate::JackLibrary::Api().jack_port_get_buffer)
#define jack_port_get_latency_range (BPrivate::JackLibrary::Api().jack_port_get_latency_range)
#define jack_port_is_mine (BPrivate::JackLibrary::Api().jack_port_is_mine)
#define jack_port_name (BPrivate::JackLibrary::Api().jack_port_name)
#define jack_port_name_size (BPrivate::JackLibrary::Api().jack_port_name_size)
#define jack_port_register (BPrivate::JackLibrary::Api().jack_port_register)
#define jack_port_rename (BPrivate::JackLibrary::Api().jack_port_rename)
#define jack_port_short_name (BPrivate::JackLibrary::Api().jack_port_short_name)
#define jack_port_type (BPrivate::JackLibrary::Api().jack_port_type)
#define jack_port_unregister (BPrivate::JackLibrary::Api().jack_port_unregister)
#define jack_port_uuid (BPrivate::JackLibrary::Api().jack_port_uuid)
#define jack_remove_properties (BPrivate::JackLibrary::Api().jack_remove_properties)
#define jack_remove_property (BPrivate::JackLibrary::Api().jack_remove_property)
#define jack_set_error_function (BPrivate::JackLibrary::Api().jack_set_error_function)
#define jack_set_graph_order_callback (BPrivate::JackLibrary::Api().jack_set_graph_order_callback)
#define jack_set_info_function (BPrivate::JackLibrary::Api().jack_set_info_function)
#define jack_set_port_connect_callback (BPrivate::JackLibrary::Api().jack_set_port_connect_callback)
#define jack_set_port_registration_callback                                                        \
    (BPrivate::JackLibrary::Api().jack_set_port_registration_callback)
#define jack_set_port_rename_callback (BPrivate::JackLibrary::Api().jack_set_port_rename_callback)
#define jack_set_process_callback (BPrivate::JackLibrary::Api().jack_set_process_callback)
#define jack_set_property (BPrivate::JackLibrary::Api().jack_set_property)
#define jack_set_property_change_callback                                                          \
    (BPrivate::JackLibrary::Api().jack_set_property_change_callback)
#define jack_uuid_parse (BPrivate::JackLibrary::Api().jack_uuid_parse)
#define jack_uuid_to_index (BPrivate::JackLibrary::Api().jack_uuid_to_index)

// The metadata keys are fixed by JACK's metadata API. libjack exports them as data, which a
// library loaded at run time gives only once loaded, too late for tables made at start.
#define JACK_METADATA_HARDWARE "http://jackaudio.org/metadata/hardware"
#define JACK_METADATA_ICON_LARGE "http://jackaudio.org/metadata/icon-large"
#define JACK_METADATA_ICON_NAME "http://jackaudio.org/metadata/icon-name"
#define JACK_METADATA_ICON_SMALL "http://jackaudio.org/metadata/icon-small"
#define JACK_METADATA_PORT_GROUP "http://jackaudio.org/metadata/port-group"
#define JACK_METADATA_PRETTY_NAME "http://jackaudio.org/metadata/pretty-name"

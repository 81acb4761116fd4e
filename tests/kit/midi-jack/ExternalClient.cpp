#include "ExternalClient.h"

#include <jack/midiport.h>

#include <OS.h>

ExternalClient& ExternalClient::Shared()
{
    static ExternalClient* sClient = new ExternalClient;
    return *sClient;
}

void ExternalClient::Clear()
{
    WaitFor(0);
    fReceived.clear();
    WaitForSent(0);
    fSent.clear();
}

bool ExternalClient::Open(const char* name)
{
    if (fClient != nullptr)
        return true;
    jack_status_t status;
    fClient = jack_client_open(name, JackNoStartServer, &status);
    if (fClient == nullptr)
        return false;
    fOut = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    fIn = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(fClient, _Process, this);
    jack_set_xrun_callback(fClient, _XRun, this);
    return fOut != nullptr && fIn != nullptr && jack_activate(fClient) == 0;
}

void ExternalClient::Close()
{
    if (fClient == nullptr)
        return;
    jack_deactivate(fClient);
    jack_client_close(fClient);
    fClient = nullptr;
}

void ExternalClient::Send(const Bytes& message, jack_nframes_t frame)
{
    fOutgoing.Write(frame, message.data(), message.size());
}

int ExternalClient::_XRun(void* data)
{
    static_cast<ExternalClient*>(data)->fXRuns.fetch_add(1);
    return 0;
}

int ExternalClient::_Process(jack_nframes_t frames, void* data)
{
    ExternalClient* self = static_cast<ExternalClient*>(data);
    void* out = jack_port_get_buffer(self->fOut, frames);
    jack_midi_clear_buffer(out);
    jack_nframes_t start = jack_last_frame_time(self->fClient);
    BPrivate::MidiRing::Header header;
    jack_nframes_t frame = 0;
    while (self->fOutgoing.Peek(&header)) {
        if (header.time > frame && header.time < frames)
            frame = static_cast<jack_nframes_t>(header.time);
        if (frame >= frames || jack_midi_max_event_size(out) < header.length)
            break;
        jack_midi_data_t* bytes = jack_midi_event_reserve(out, frame, header.length);
        if (bytes == nullptr)
            break;
        self->fOutgoing.Read(&header, bytes, header.length);
        self->fWritten.Write(start + frame, bytes, header.length);
        frame++;
    }
    void* in = jack_port_get_buffer(self->fIn, frames);
    for (uint32 i = 0; i < jack_midi_get_event_count(in); i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) == 0)
            self->fIncoming.Write(start + event.time, event.buffer, event.size);
    }
    return 0;
}

std::vector<ExternalClient::Received> ExternalClient::WaitForSent(size_t count, bigtime_t patience)
{
    bigtime_t deadline = system_time() + patience;
    std::vector<uint8> buffer(1 << 20);
    while (true) {
        BPrivate::MidiRing::Header header;
        while (fWritten.Read(&header, buffer.data(), buffer.size())) {
            fSent.push_back({Bytes(buffer.data(), buffer.data() + header.length),
                             static_cast<jack_nframes_t>(header.time)});
        }
        if (fSent.size() >= count || system_time() > deadline)
            return fSent;
        snooze(1000);
    }
}

std::vector<ExternalClient::Received> ExternalClient::WaitFor(size_t count, bigtime_t patience)
{
    bigtime_t deadline = system_time() + patience;
    uint8 buffer[65536];
    while (true) {
        BPrivate::MidiRing::Header header;
        while (fIncoming.Read(&header, buffer, sizeof(buffer))) {
            fReceived.push_back(
                {Bytes(buffer, buffer + header.length), static_cast<jack_nframes_t>(header.time)});
        }
        if (fReceived.size() >= count || system_time() > deadline)
            return fReceived;
        snooze(1000);
    }
}

void ExternalClient::WaitForCycles(int count, bigtime_t patience) const
{
    jack_nframes_t start = jack_last_frame_time(fClient);
    jack_nframes_t span = count * jack_get_buffer_size(fClient);
    bigtime_t deadline = system_time() + patience;
    while (jack_last_frame_time(fClient) - start < span && system_time() < deadline)
        snooze(1000);
}

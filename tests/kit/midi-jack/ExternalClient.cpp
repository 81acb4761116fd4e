#include "ExternalClient.h"

#include <jack/midiport.h>

#include <OS.h>

#include <string>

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
    // Audio, which MIDI programs leave alone.
    fEcho = jack_port_register(fClient, "echo-0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(fClient, _Process, this);
    jack_set_xrun_callback(fClient, _XRun, this);
    jack_set_port_rename_callback(fClient, _Renamed, this);
    return fOut != nullptr && fIn != nullptr && fEcho != nullptr && jack_activate(fClient) == 0;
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

void ExternalClient::_Renamed(jack_port_id_t port, const char*, const char*, void* data)
{
    ExternalClient* self = static_cast<ExternalClient*>(data);
    if (jack_port_by_id(self->fClient, port) == self->fEcho)
        self->fEchoesHeard.fetch_add(1);
}

int ExternalClient::XRuns()
{
    // The server's process thread posts an xrun to its request thread before it runs the
    // cycles on (for a cycle the driver began late, at that cycle's end): two more cycles, and
    // it is posted. The request thread takes a post and a request of each client per turn and
    // tells the clients what they cause in that order, so the echo of a rename sent after the
    // first echo comes after every xrun posted before the first rename.
    WaitForCycles(2);
    for (int turn = 0; turn < 2; turn++) {
        int heard = fEchoesHeard.load();
        std::string name = "echo-" + std::to_string(++fEchoes);
        if (jack_port_rename(fClient, fEcho, name.c_str()) != 0)
            break;
        for (bigtime_t deadline = system_time() + 5000000;
             fEchoesHeard.load() == heard && system_time() < deadline;)
            snooze(1000);
    }
    return fXRuns.load();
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

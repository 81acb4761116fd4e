#include "SequencerPeer.h"

#include <cstdio>

#include <poll.h>

#include <chrono>
#include <cstring>

bool SequencerPeer::Open(const std::string& name, bool reading)
{
    Close();
    if (snd_seq_open(&fSeq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
        fSeq = nullptr;
        return false;
    }
    snd_seq_set_client_name(fSeq, name.c_str());
    fPort =
        snd_seq_create_simple_port(fSeq, "port",
                                   SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                       SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (fPort < 0 || snd_midi_event_new(16, &fDecoder) < 0)
        return false;
    // Every message with its status byte, as the mixer sent it.
    snd_midi_event_no_status(fDecoder, 1);
    fStop = false;
    if (reading)
        fReader = std::thread([this] { Read(); });
    return true;
}

void SequencerPeer::Close()
{
    fStop = true;
    if (fReader.joinable())
        fReader.join();
    if (fDecoder != nullptr)
        snd_midi_event_free(fDecoder);
    fDecoder = nullptr;
    if (fSeq != nullptr)
        snd_seq_close(fSeq);
    fSeq = nullptr;
    fPort = -1;
}

std::string SequencerPeer::Address() const
{
    return std::to_string(snd_seq_client_id(fSeq)) + ":" + std::to_string(fPort);
}

void SequencerPeer::DeletePort()
{
    snd_seq_delete_simple_port(fSeq, fPort);
}

bool SequencerPeer::Find(const std::string& client, const std::string& port, std::string* address,
                         int ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    snd_seq_client_info_t* clientInfo;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_t* portInfo;
    snd_seq_port_info_alloca(&portInfo);
    do {
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(fSeq, clientInfo) >= 0) {
            if (client != snd_seq_client_info_get_name(clientInfo))
                continue;
            int number = snd_seq_client_info_get_client(clientInfo);
            snd_seq_port_info_set_client(portInfo, number);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(fSeq, portInfo) >= 0) {
                if (port == snd_seq_port_info_get_name(portInfo)) {
                    *address = std::to_string(number) + ":" +
                               std::to_string(snd_seq_port_info_get_port(portInfo));
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool SequencerPeer::Subscribe(const std::string& from, const std::string& to, bool subscribe)
{
    snd_seq_addr_t sender, dest;
    if (snd_seq_parse_address(fSeq, &sender, from.c_str()) < 0 ||
        snd_seq_parse_address(fSeq, &dest, to.c_str()) < 0)
        return false;
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    int result = subscribe ? snd_seq_subscribe_port(fSeq, subscription)
                           : snd_seq_unsubscribe_port(fSeq, subscription);
    if (result < 0)
        fprintf(stderr, "%s %s to %s: %s\n", subscribe ? "subscribing" : "unsubscribing",
                from.c_str(), to.c_str(), snd_strerror(result));
    return result >= 0;
}

bool SequencerPeer::Send(const Bytes& bytes, size_t piece)
{
    snd_midi_event_t* encoder = nullptr;
    if (snd_midi_event_new(piece, &encoder) < 0)
        return false;
    bool sent = true;
    for (uint8_t byte : bytes) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        if (snd_midi_event_encode_byte(encoder, byte, &event) != 1)
            continue;
        snd_seq_ev_set_source(&event, fPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        // A blocking client: waits for room rather than losing the event.
        sent = snd_seq_event_output_direct(fSeq, &event) >= 0 && sent;
    }
    snd_midi_event_free(encoder);
    return sent;
}

std::vector<SequencerPeer::Bytes> SequencerPeer::WaitFor(size_t count, int ms)
{
    std::unique_lock<std::mutex> lock(fLock);
    fArrived.wait_for(lock, std::chrono::milliseconds(ms),
                      [&] { return fReceived.size() >= count; });
    return fReceived;
}

void SequencerPeer::Clear()
{
    std::lock_guard<std::mutex> guard(fLock);
    fReceived.clear();
}

SequencerPeer::Bytes SequencerPeer::Decode(const snd_seq_event_t& event)
{
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        const uint8_t* data = static_cast<const uint8_t*>(event.data.ext.ptr);
        return Bytes(data, data + event.data.ext.len);
    }
    unsigned char buffer[16];
    snd_midi_event_reset_decode(fDecoder);
    long length = snd_midi_event_decode(fDecoder, buffer, sizeof(buffer), &event);
    return length > 0 ? Bytes(buffer, buffer + length) : Bytes();
}

// Only this thread takes events in, and Send only puts them out: the two directions of one
// client do not share alsa-lib's buffers.
void SequencerPeer::Read()
{
    int count = snd_seq_poll_descriptors_count(fSeq, POLLIN);
    std::vector<pollfd> fds(count);
    snd_seq_poll_descriptors(fSeq, fds.data(), count, POLLIN);
    while (!fStop) {
        if (poll(fds.data(), count, 50) <= 0)
            continue;
        // One read from the sequencer (it has something), then what that read brought.
        bool first = true;
        while (first || snd_seq_event_input_pending(fSeq, 0) > 0) {
            first = false;
            snd_seq_event_t* event = nullptr;
            if (snd_seq_event_input(fSeq, &event) < 0 || event == nullptr)
                break;
            Bytes bytes = Decode(*event);
            if (bytes.empty())
                continue;
            std::lock_guard<std::mutex> guard(fLock);
            fReceived.push_back(std::move(bytes));
            fArrived.notify_all();
        }
    }
}

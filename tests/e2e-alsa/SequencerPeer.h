#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Another program on the ALSA sequencer: a client with one port that reads and writes. It
// sends MIDI bytes as sequencer events and turns every event that arrives back into bytes,
// each event on its own and in order, so a System Exclusive message that came in pieces stays
// in pieces. A peer opened without reading never takes its events: its queue fills up, as a
// stalled program's does.
class SequencerPeer
{
public:
    using Bytes = std::vector<uint8_t>;

    SequencerPeer() = default;
    ~SequencerPeer() { Close(); }
    SequencerPeer(const SequencerPeer&) = delete;
    SequencerPeer& operator=(const SequencerPeer&) = delete;

    bool Open(const std::string& name, bool reading = true);
    void Close();
    // The port's address as aconnect and aplaymidi take it ("129:0").
    std::string Address() const;
    void DeletePort();

    // The address of another client's port, both found by name, waiting up to `ms` for it.
    bool Find(const std::string& client, const std::string& port, std::string* address,
              int ms = 20000) const;

    // Subscribes one port to another, or takes the subscription away, as aconnect does but
    // from this client, so that several follow each other at once.
    bool Subscribe(const std::string& from, const std::string& to, bool subscribe = true);

    // Sends the bytes (any number of messages) to the port's subscribers, a System Exclusive
    // message in pieces of at most `piece` bytes, as a device's driver does.
    bool Send(const Bytes& bytes, size_t piece = 256);

    // The events received so far, waiting up to `ms` until there are at least `count`.
    std::vector<Bytes> WaitFor(size_t count, int ms = 20000);
    void Clear();

private:
    void Read();
    Bytes Decode(const snd_seq_event_t& event);

    snd_seq_t* fSeq = nullptr;
    int fPort = -1;
    snd_midi_event_t* fDecoder = nullptr;
    std::thread fReader;
    std::atomic<bool> fStop{false};
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<Bytes> fReceived;
};

#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

#include <MidiRing.h>

// Another program in the JACK graph, as far as the tests are concerned: a raw JACK client with
// one MIDI output and one MIDI input, whose process callback sends what the test queued and
// keeps what arrives, each with its frame time.
class ExternalClient
{
public:
    typedef std::vector<uint8> Bytes;
    struct Received
    {
        Bytes bytes;
        jack_nframes_t frame;
    };

    ~ExternalClient() { Close(); }
    // One client for the whole test program: it never goes while its process thread might
    // still run (libjack's own synchronisation is invisible to the thread sanitizer).
    static ExternalClient& Shared();
    bool Open(const char* name);
    void Close();

    // Written in the next cycle, one frame apart from the start of the cycle (or at `frame` of
    // it, when that is later); what does not fit waits for the following cycle.
    void Send(const Bytes& message, jack_nframes_t frame = 0);
    // Waits (within the patience) until `count` events have been written; all so far, each
    // with the absolute frame it was written at.
    std::vector<Received> WaitForSent(size_t count, bigtime_t patience = 5000000);
    // Forgets what arrived so far.
    void Clear();
    // Waits (within the patience) until `count` events have arrived; returns all so far.
    std::vector<Received> WaitFor(size_t count, bigtime_t patience = 5000000);

    // Returns once the client has run `count` more cycles (or the patience ends): by then
    // its view of the graph holds every change the server made before the call.
    void WaitForCycles(int count, bigtime_t patience = 5000000) const;

    std::string OutName() const { return jack_port_name(fOut); }
    std::string InName() const { return jack_port_name(fIn); }
    jack_client_t* Client() const { return fClient; }
    jack_nframes_t BufferSize() const { return jack_get_buffer_size(fClient); }
    // The xruns of the cycles so far. In a cycle that overran events may be lost, and a client
    // the server had to leave behind leaves its last output in its port buffer, which the
    // clients after it read again (a whole buffer's worth twice). The server tells of xruns
    // from another thread than the one that runs the cycles, which lags behind on a loaded
    // machine, so this waits for that thread to catch up with the cycles so far.
    int XRuns();

private:
    static int _Process(jack_nframes_t frames, void* data);
    static int _XRun(void* data);
    static void _Renamed(jack_port_id_t port, const char* oldName, const char* newName, void* data);

    jack_client_t* fClient = nullptr;
    jack_port_t* fOut = nullptr;
    jack_port_t* fIn = nullptr;
    jack_port_t* fEcho = nullptr; // renamed to hear the request thread answer
    int fEchoes = 0;
    std::atomic<int> fEchoesHeard{0};
    BPrivate::MidiRing fOutgoing{1 << 20};
    BPrivate::MidiRing fIncoming{1 << 20};
    BPrivate::MidiRing fWritten{1 << 20};
    std::vector<Received> fReceived;
    std::vector<Received> fSent;
    std::atomic<int> fXRuns{0};
};

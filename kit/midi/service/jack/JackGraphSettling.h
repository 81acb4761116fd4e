#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

#include <condition_variable>
#include <mutex>

namespace BPrivate {

// libjack takes a port out of its client's port list without a lock, while the client's
// notification thread walks that list to answer the server's latency passes, which follow
// every change of the graph (whoever made it) a cycle or two later. A port taken out during
// a walk crashes the program. This keeps count of the changes this client made or was told
// of, and of the passes that came in, so that a port goes only while none is owed.
class JackGraphSettling
{
public:
    // Before the client is activated.
    void Start(jack_client_t* client);
    // Without a client: the passes are told through Passed(), and a settle waits for them
    // up to `patience` (for tests, which play the server).
    void Start(bigtime_t patience);
    // A port of the graph came, went, or was connected or disconnected.
    void Changed();
    // The server reported the graph's order, which it does once the latency passes for it
    // are answered.
    void Passed();
    // Until the server has made its passes for every change so far (for a few cycles at
    // most: a server that makes none, or has gone, holds nobody up).
    void Settle();

    // The settles that found a pass owed, and those of them whose patience ran out.
    uint64 Waits() const;
    uint64 Overdue() const;

private:
    static int _GraphOrder(void* data);

    jack_client_t* fClient = nullptr;
    bool fStarted = false;
    bigtime_t fPatience = 100000;
    mutable std::mutex fLock;
    std::condition_variable fPassed;
    uint64 fPasses = 0; // graph orders reported, each after its latency passes
    uint64 fOwed = 0;   // the count of passes that covers every change so far
    uint64 fWaits = 0;
    uint64 fOverdue = 0;
};

} // namespace BPrivate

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
    // A port of the graph came, went, or was connected or disconnected.
    void Changed();
    // Until the server has made its passes for every change so far (for a few cycles at
    // most: a server that makes none, or has gone, holds nobody up).
    void Settle();

private:
    static int _GraphOrder(void* data);

    jack_client_t* fClient = nullptr;
    bigtime_t fPatience = 100000;
    std::mutex fLock;
    std::condition_variable fPassed;
    uint64 fPasses = 0; // graph orders reported, each after its latency passes
    uint64 fOwed = 0;   // the count of passes that covers every change so far
};

} // namespace BPrivate

#include "JackGraphSettling.h"

#include <algorithm>
#include <chrono>

#include "JackCalls.h"

namespace BPrivate {

void JackGraphSettling::Start(jack_client_t* client)
{
    fClient = client;
    // The server sends the new order once the passes for it are answered: a cycle to take the
    // change in, one more to report it, and room for a busy machine.
    int64 rate = std::max<int64>(1, jack_get_sample_rate(client));
    bigtime_t period = bigtime_t(jack_get_buffer_size(client)) * 1000000 / rate;
    fPatience = std::max<bigtime_t>(100000, 6 * period);
    jack_set_graph_order_callback(client, _GraphOrder, this);
}

void JackGraphSettling::Changed()
{
    std::lock_guard<std::mutex> guard(fLock);
    fOwed = fPasses + 1;
}

void JackGraphSettling::Settle()
{
    if (fClient == nullptr)
        return;
    {
        std::unique_lock<std::mutex> guard(fLock);
        fPassed.wait_for(guard, std::chrono::microseconds(fPatience),
                         [this] { return fPasses >= fOwed; });
    }
    // A pass under way holds the server's request thread until this client has answered it,
    // so a request that comes back means no walk has begun and not ended.
    jack_free(jack_get_uuid_for_client_name(fClient, jack_get_client_name(fClient)));
}

int JackGraphSettling::_GraphOrder(void* data)
{
    JackGraphSettling* self = static_cast<JackGraphSettling*>(data);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        self->fPasses++;
    }
    self->fPassed.notify_all();
    return 0;
}

} // namespace BPrivate

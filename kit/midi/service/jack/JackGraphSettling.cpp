#include "JackGraphSettling.h"

#include <algorithm>
#include <chrono>

#include "JackCalls.h"

namespace BPrivate {

void JackGraphSettling::Start(jack_client_t* client)
{
    // The server sends the new order once the passes for it are answered: a cycle to take the
    // change in, one more to report it, and room for a busy machine.
    int64 rate = std::max<int64>(1, jack_get_sample_rate(client));
    bigtime_t period = bigtime_t(jack_get_buffer_size(client)) * 1000000 / rate;
    Start(std::max<bigtime_t>(100000, 6 * period));
    fClient = client;
    jack_set_graph_order_callback(client, _GraphOrder, this);
}

void JackGraphSettling::Start(bigtime_t patience)
{
    fPatience = patience;
    fStarted = true;
}

void JackGraphSettling::Changed()
{
    std::lock_guard<std::mutex> guard(fLock);
    fOwed = fPasses + 1;
}

void JackGraphSettling::Passed()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPasses++;
    }
    fPassed.notify_all();
}

void JackGraphSettling::Settle()
{
    if (!fStarted)
        return;
    {
        std::unique_lock<std::mutex> guard(fLock);
        if (fPasses < fOwed) {
            fWaits++;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(fPatience);
            while (fPasses < fOwed) {
                if (fPassed.wait_until(guard, deadline) == std::cv_status::timeout) {
                    fOverdue++;
                    break;
                }
            }
        }
    }
    if (fClient == nullptr)
        return;
    // A pass under way holds the server's request thread until this client has answered it,
    // so a request that comes back means no walk has begun and not ended.
    jack_free(jack_get_uuid_for_client_name(fClient, jack_get_client_name(fClient)));
}

uint64 JackGraphSettling::Waits() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fWaits;
}

uint64 JackGraphSettling::Overdue() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fOverdue;
}

int JackGraphSettling::_GraphOrder(void* data)
{
    static_cast<JackGraphSettling*>(data)->Passed();
    return 0;
}

} // namespace BPrivate

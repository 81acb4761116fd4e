#include "Servers.h"

#include <vector>

namespace {

std::vector<std::function<void()>>& stops()
{
    static std::vector<std::function<void()>> sStops;
    return sStops;
}

::testing::Environment* const sServers = ::testing::AddGlobalTestEnvironment(new Servers);

} // namespace

void Servers::StopAtEnd(std::function<void()> stop)
{
    stops().push_back(std::move(stop));
}

void Servers::TearDown()
{
    std::vector<std::function<void()>> pending;
    pending.swap(stops());
    for (auto stop = pending.rbegin(); stop != pending.rend(); ++stop)
        (*stop)();
}

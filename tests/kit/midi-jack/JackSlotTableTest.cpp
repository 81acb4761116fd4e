// The process cycle's slot table on its own, without a server: whatever the number of ports,
// a slot handed out is one that no port holds, and a slot given back is handed out again.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include <service/jack/JackLocalPort.h>
#include <service/jack/JackProcessCycle.h>

namespace {

using BPrivate::JackLocalPort;
using BPrivate::JackProcessCycle;

// Attaches a port in the slot the table offers; false when the slot was taken already.
bool AttachOne(JackProcessCycle& cycle, std::vector<std::unique_ptr<JackLocalPort>>& ports,
               std::set<int>& taken)
{
    auto port = std::make_unique<JackLocalPort>();
    port->slot = cycle.FreeSlot();
    if (port->slot < 0 || !taken.insert(port->slot).second)
        return false;
    cycle.Attach(port.get());
    ports.push_back(std::move(port));
    return true;
}

} // namespace

TEST(JackSlotTableTest, SlotsHandedOutAreFreeBeyondEveryGrowth)
{
    JackProcessCycle cycle;
    std::vector<std::unique_ptr<JackLocalPort>> ports;
    std::set<int> taken;
    // Past the first table, and the second, and into the third.
    const int count = 4 * JackProcessCycle::kFirstSlots + 3;
    for (int i = 0; i < count; i++)
        ASSERT_TRUE(AttachOne(cycle, ports, taken)) << "port " << i;
    EXPECT_EQ(*taken.rbegin(), count - 1);

    // Slots given back in the first table and in a later one are the ones offered next.
    for (int slot : {3, JackProcessCycle::kFirstSlots + 7, 3 * JackProcessCycle::kFirstSlots}) {
        cycle.Detach(ports[size_t(slot)].get());
        taken.erase(slot);
        EXPECT_EQ(cycle.FreeSlot(), slot);
        ASSERT_TRUE(AttachOne(cycle, ports, taken));
    }
    for (int i = 0; i < JackProcessCycle::kFirstSlots; i++)
        ASSERT_TRUE(AttachOne(cycle, ports, taken)) << i;
}

#pragma once

#include <functional>
#include <map>
#include <vector>

#include <ZMidiEndpointInfo.h>

// The roster agent's endpoint table, kept in the agent's module: records by endpoint id,
// in ascending order. Outside the agent it is reached only through these functions, which
// take the table's lock unless the calling thread already holds it, so they never see the
// table in the middle of an update.
typedef std::map<int32, ZMidiEndpointInfo> ZMidiEndpointInfoMap;

// Calls `visit` for every record, in ascending id order, under the table's shared lock.
void ZMidiEndpointInfosForEach(
    const std::function<void(int32 id, const ZMidiEndpointInfo& record)>& visit);

// Keys of the records that list `id` among their connections, in ascending order.
std::vector<int32> ZMidiEndpointInfosConnectedTo(int32 id);

// A copy of the whole table.
ZMidiEndpointInfoMap ZMidiEndpointInfosSnapshot();

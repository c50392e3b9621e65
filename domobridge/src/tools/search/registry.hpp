#pragma once
// Device registry tools: ha_get_device (listing, one device, or the device of an entity, with radio
// details for ZHA, Z-Wave JS and Zigbee2MQTT), ha_update_device and ha_remove_device.
#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::registry {

using Json = nlohmann::ordered_json;

vexa::Result<Json> get_device(WsPool& ws, const params::GetDeviceParams& params);

vexa::Result<Json> update_device(WsPool& ws, const params::UpdateDeviceParams& params);

vexa::Result<Json> remove_device(WsPool& ws, const params::RemoveDeviceParams& params);

// The compact shape of one device registry entry: id, display name, maker, model, integration type
// and sources, and the radio identifiers found in its identifiers and connections.
Json device_summary(const Json& entry);

// The first summary that looks like a Zigbee2MQTT bridge: no parent device and "bridge" in its name.
const Json* find_bridge_device(const Json& summaries);

}  // namespace domobridge::tools::registry

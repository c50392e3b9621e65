#pragma once
// Commands about the installation as a whole: notifications, repairs, radio networks.
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

inline Command persistent_notifications() { return bare("persistent_notification/get"); }

inline Command repair_issues() { return bare("repairs/list_issues"); }

inline Command zha_devices() { return bare("zha/devices"); }

inline Command zwave_node_status(std::string_view device_id) {
  return {"zwave_js/node_status", nlohmann::ordered_json{{"device_id", device_id}}};
}

}  // namespace domobridge::ha::commands

#pragma once
// Commands about the installation's health: system health, the system log, config entries and the
// Z-Wave JS network.
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// Answered by a result and then events: {"type":"initial","data":{...}}, updates and "finish".
inline Command system_health_info() { return bare("system_health/info"); }

inline Command system_log_list() { return bare("system_log/list"); }

inline Command config_entries_get() { return bare("config_entries/get"); }

inline Command zwave_network_status(std::string_view entry_id) {
  return {"zwave_js/network_status", nlohmann::ordered_json{{"entry_id", entry_id}}};
}

}  // namespace domobridge::ha::commands

#pragma once
// Commands of the Supervisor area: requests forwarded to the Supervisor, the backup manager, and the
// release notes of update entities.
#include <optional>
#include <string>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// One request that Home Assistant forwards to the Supervisor: "endpoint" ("/addons",
// "/addons/{slug}/info" ...), "method" ("get", "post" ...) and, only when given, "data". Home
// Assistant takes `data` only as an object; callers refuse any other body before building this.
inline Command supervisor_api(std::string_view endpoint, std::string_view method) {
  return {"supervisor/api", nlohmann::ordered_json{{"endpoint", endpoint}, {"method", method}}};
}
inline Command supervisor_api(std::string_view endpoint, std::string_view method,
                              const nlohmann::ordered_json& data_object) {
  Command c = supervisor_api(endpoint, method);
  c.params["data"] = data_object;
  return c;
}

// The backup manager's settings, among them the default password of automatic backups.
inline Command backup_config_info() { return bare("backup/config/info"); }

// The agents of the local backup store: of an installation with a Supervisor, and of a core
// installation without one.
inline constexpr std::string_view kLocalBackupAgent = "hassio.local";
inline constexpr std::string_view kCoreLocalBackupAgent = "backup.local";

// The backup agents the installation has: {"agents": [{"agent_id", "name"}, ...]}.
inline Command backup_agents_info() { return bare("backup/agents/info"); }

// A backup of Home Assistant into the store of `agent`, protected by `password`; with every add-on
// where the installation has them (a core installation without a Supervisor refuses add-ons).
inline Command backup_generate(std::string_view name, std::string_view password, bool include_database,
                               std::string_view agent, bool include_all_addons) {
  return {"backup/generate", nlohmann::ordered_json{{"name", name},
                                                     {"password", password},
                                                     {"agent_ids", nlohmann::ordered_json::array({agent})},
                                                     {"include_homeassistant", true},
                                                     {"include_database", include_database},
                                                     {"include_all_addons", include_all_addons}}};
}

// The manager's state, its last action and the stored backups.
inline Command backup_info() { return bare("backup/info"); }

// Restores Home Assistant from a backup of the store of `agent`. `password` is given for a protected
// backup only: Home Assistant refuses a protected backup without it (`password_incorrect`).
inline Command backup_restore(std::string_view backup_id, std::string_view agent,
                              const std::optional<std::string>& password, bool restore_database) {
  Command c{"backup/restore", nlohmann::ordered_json{{"backup_id", backup_id}, {"agent_id", agent}}};
  if (password) c.params["password"] = *password;
  c.params["restore_database"] = restore_database;
  c.params["restore_homeassistant"] = true;
  c.params["restore_addons"] = nlohmann::ordered_json::array();
  c.params["restore_folders"] = nlohmann::ordered_json::array();
  return c;
}

// The release notes of an update entity (null when its integration offers none).
inline Command update_release_notes(std::string_view entity_id) {
  return {"update/release_notes", nlohmann::ordered_json{{"entity_id", entity_id}}};
}

}  // namespace domobridge::ha::commands

#pragma once
// Commands about automations and scripts: blueprints, execution traces and the configuration of an
// automation or script entity.
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// The blueprints of one domain ("automation" or "script"), keyed by path.
inline Command blueprint_list(std::string_view domain) {
  return {"blueprint/list", nlohmann::ordered_json{{"domain", domain}}};
}

// Fetches and validates a blueprint from a URL; nothing is saved yet.
inline Command blueprint_import(std::string_view url) {
  return {"blueprint/import", nlohmann::ordered_json{{"url", url}}};
}

// Saves a blueprint's YAML under `path` of the domain.
inline Command blueprint_save(std::string_view domain, std::string_view path, std::string_view yaml,
                              std::string_view source_url) {
  Command c{"blueprint/save", nlohmann::ordered_json::object()};
  c.params["domain"] = domain;
  c.params["path"] = path;
  c.params["yaml"] = yaml;
  c.params["source_url"] = source_url;
  return c;
}

// The stored runs of one automation or script.
inline Command trace_list(std::string_view domain, std::string_view item_id) {
  Command c{"trace/list", nlohmann::ordered_json::object()};
  c.params["domain"] = domain;
  c.params["item_id"] = item_id;
  return c;
}

// One run's full trace.
inline Command trace_get(std::string_view domain, std::string_view item_id, std::string_view run_id) {
  Command c{"trace/get", nlohmann::ordered_json::object()};
  c.params["domain"] = domain;
  c.params["item_id"] = item_id;
  c.params["run_id"] = run_id;
  return c;
}

// The configuration of an automation entity, answered as {"config": {...}} from what Home Assistant
// holds loaded (no file is read).
inline Command automation_config(std::string_view entity_id) {
  return {"automation/config", nlohmann::ordered_json{{"entity_id", entity_id}}};
}

// The same for a script entity.
inline Command script_config(std::string_view entity_id) {
  return {"script/config", nlohmann::ordered_json{{"entity_id", entity_id}}};
}

}  // namespace domobridge::ha::commands

#pragma once
// AutomationStore: Home Assistant's stores of UI-editable automations and scripts, installed on a
// FakeHa, with what goes with them: the entity states and entity registry entries of the stored
// items (categories included), blueprints, execution traces and `automation/config`.
//
//   FakeHa ha;
//   AutomationStore store(ha);
//   store.add_automation({{"id", "1700"}, {"alias", "Night"}, {"trigger", ...}, {"action", ...}});
//   ... the code under test reads /api/config/automation/config/1700, /api/states ...
//   EXPECT_EQ(store.automation("1700")->at("alias"), "Night");
//
// REST, as Home Assistant answers it:
//   GET    /api/config/automation/config/<id>   the stored configuration, or 404 {"message":"Resource not found"}
//   POST   /api/config/automation/config/<id>   replaces the item whose "id" is <id> (or appends one) with
//                                               {"id": <id>} followed by the body's members; a body "id"
//                                               replaces the path's, as Home Assistant does. {"result":"ok"}
//   DELETE /api/config/automation/config/<id>   removes it (404 when missing; 405 when `set_delete_blocked`)
//   the same under /api/config/script/config/<id>, where scripts are keyed by the path's id.
// A saved automation's entity ("automation.<slug of its alias>", attribute "id") and a saved script's
// ("script.<id>") appear in /api/states and in the registry, after `set_entity_delay` when set.
//
// WebSocket commands: config/entity_registry/get and update (categories merged as Home Assistant
// merges them), blueprint/list, blueprint/import, blueprint/save (a path already saved fails with
// "already_exists"), trace/list, trace/get and automation/config (answered {"config": {...}}).
// Each refuses, with code "invalid_format", a command missing a required key or carrying a key that
// Home Assistant's schema for that command does not accept.
//
// Handlers registered on the FakeHa afterwards (ha.on, ha.on_command) replace the store's for that
// route or command. Everything is thread-safe.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

class AutomationStore {
 public:
  using Json = nlohmann::ordered_json;
  // A time line for entity delays, such as a fake clock's elapsed time.
  using Elapsed = std::function<std::chrono::milliseconds()>;

  explicit AutomationStore(FakeHa& ha);
  ~AutomationStore();
  AutomationStore(const AutomationStore&) = delete;
  AutomationStore& operator=(const AutomationStore&) = delete;

  // --- automations and scripts ---
  // Stores the configuration under its "id" and shows its entity at once; gives the entity id.
  std::string add_automation(Json config);
  std::string add_script(std::string id, Json config);
  // Every stored automation configuration, in store order.
  std::vector<Json> automations() const;
  // The first stored automation whose "id" is `id`.
  std::optional<Json> automation(std::string_view id) const;
  std::optional<Json> script(std::string_view id) const;
  // Entities of later saves appear `delay` after the save on `elapsed` (none: at once).
  void set_entity_delay(std::chrono::milliseconds delay, Elapsed elapsed);
  // DELETE answered 405, as the Supervisor's ingress proxy answers it.
  void set_delete_blocked(bool blocked);

  // --- entity registry ---
  // Adds or replaces an entry (keyed by its entity_id).
  void set_registry_entry(Json entry);
  std::optional<Json> registry_entry(std::string_view entity_id) const;
  void remove_registry_entry(std::string_view entity_id);

  // --- blueprints ---
  void add_blueprint(const std::string& domain, const std::string& path, Json entry);
  // The answer of blueprint/import for this URL; other URLs fail as unsupported.
  void set_import(const std::string& url, Json answer);
  // The YAML saved under a path of a domain, if any.
  std::optional<std::string> saved_blueprint(const std::string& domain, const std::string& path) const;

  // --- traces ---
  void set_traces(const std::string& domain, const std::string& item_id, Json runs);
  void set_trace(const std::string& domain, const std::string& item_id, const std::string& run_id, Json trace);

 private:
  struct State;
  std::shared_ptr<State> state_;
  FakeHa& ha_;
};

}  // namespace vexa::testing

/*
 * Emulates Home Assistant's storage-backed helper collections and its entity registry for the fake
 * server. The constructor registers list, create, update and delete websocket commands for each
 * type in all_rules, plus three entity registry commands, and every handler runs on one shared
 * State whose mutex guards the items, the registry and the YAML persons. A create checks keys
 * against the type's rules, stores the item with an id, writes a registry entry and, when states
 * follow, pushes an "unknown" state to FakeHa after the lock is released; a delete drops the
 * entity's state the same way. The public methods let a test seed and read items, persons and
 * registry entries directly.
 */
#include "fake_ha/helper_store.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "schema.hpp"

namespace vexa::testing {
namespace {

using Json = nlohmann::ordered_json;
using WsReply = FakeHa::WsReply;

// How Home Assistant validates and stores one helper type.
struct TypeRules {
  // The helper domain: commands are registered as <type>/list and the like, and each non-tag
  // entity id is <type>.<id>.
  std::string type;
  std::string id_key;                     // the member that names an item in update and delete
  std::vector<std::string> fields;        // declared keys of create and update
  std::vector<std::string> create_needs;  // required keys of a create
  std::vector<std::string> update_needs;  // required keys of an update
  bool update_merges = false;             // zone, person, tag: merged; the others: replaced
};

// Builds the rules of the twelve supported types; id_key is always <type>_id, so a counter update
// names its item by counter_id. Zone and person have no required update keys, so an update may
// omit name and keep it through the merge; tag requires no keys at all.
std::vector<TypeRules> all_rules() {
  const std::vector<std::string> name{"name"};
  auto rules = [](std::string type, std::vector<std::string> fields, std::vector<std::string> create,
                  std::vector<std::string> update, bool merges) {
    TypeRules r{type, type + "_id", std::move(fields), std::move(create), std::move(update), merges};
    return r;
  };
  std::vector<TypeRules> out = {  // tag_id names the tag in an update; a create may give it
      rules("input_boolean", {"name", "initial", "icon"}, name, name, false),
      rules("input_button", {"name", "icon"}, name, name, false),
      rules("input_number", {"name", "min", "max", "initial", "step", "icon", "unit_of_measurement", "mode"},
            {"name", "min", "max"}, {"name", "min", "max"}, false),
      rules("input_select", {"name", "options", "initial", "icon"}, {"name", "options"}, {"name", "options"}, false),
      rules("input_text", {"name", "min", "max", "initial", "icon", "unit_of_measurement", "pattern", "mode"}, name,
            name, false),
      rules("input_datetime", {"name", "has_date", "has_time", "icon", "initial"}, name, name, false),
      rules("counter", {"name", "icon", "initial", "maximum", "minimum", "restore", "step"}, name, name, false),
      rules("timer", {"name", "icon", "duration", "restore"}, name, name, false),
      rules("schedule",
            {"name", "icon", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}, name,
            name, false),
      rules("zone", {"name", "latitude", "longitude", "radius", "passive", "icon"}, {"name", "latitude", "longitude"},
            {}, true),
      rules("person", {"name", "user_id", "device_trackers", "picture"}, name, {}, true),
      rules("tag", {"tag_id", "name", "description", "last_scanned"}, {}, {}, true),
  };
  return out;
}

}  // namespace

// Shared by the public methods and by every registered handler, which capture it by shared_ptr, so
// it lives as long as any handler does.
struct HelperStore::State {
  // Set once by the constructor; used only after the lock is released, to push or drop states.
  FakeHa* ha = nullptr;
  // Handlers keep pointers into this vector, so it must not grow or shrink after construction.
  std::vector<TypeRules> rules = all_rules();
  mutable std::mutex mu;
  // Filled lazily by list(): a type with no items yet has no key until something asks for it.
  std::map<std::string, Json, std::less<>> items;  // type -> array of stored items
  // Keyed in practice by entity_id: store and set_registry_entry overwrite an entry with the same
  // entity_id instead of adding a second one.
  std::vector<Json> registry;                        // entity registry entries
  // Reported only as the "config" half of person/list; these persons get no registry entry and no
  // state.
  Json yaml_persons = Json::array();
  // When false, create and delete leave FakeHa's states alone; add() ignores it and always sets a
  // state.
  bool states_follow = true;
  // Numbers tags created without a tag_id (tag-1, tag-2, ...); it only grows, even when tags are
  // deleted.
  int tag_count = 0;

  // Returns nullptr for an unknown type, which add() turns into an empty entity id.
  const TypeRules* rules_of(std::string_view type) const {
    for (const auto& r : rules)
      if (r.type == type) return &r;
    return nullptr;
  }

  // Inserts an empty array for a type not seen before, so even the read-only item() and items()
  // add a key.
  Json& list(std::string_view type) {
    auto it = items.find(type);
    if (it == items.end()) it = items.emplace(std::string(type), Json::array()).first;
    return it->second;
  }

  Json* find_item(std::string_view type, std::string_view id) {
    for (Json& item : list(type))
      if (item.value("id", "") == id) return &item;
    return nullptr;
  }

  Json* find_entry(std::string_view entity_id) {
    for (Json& entry : registry)
      if (entry.value("entity_id", "") == entity_id) return &entry;
    return nullptr;
  }

  // The refusal of settings that Home Assistant's schema of the type would refuse, or nothing.
  std::optional<WsReply> refuse(const TypeRules& r, const Json& settings, const std::vector<std::string>& needs) {
    for (const auto& [key, value] : settings.items())
      if (std::find(r.fields.begin(), r.fields.end(), key) == r.fields.end())
        return ha_schema::extra_key(key);
    for (const auto& key : needs)
      if (!settings.contains(key))
        return ha_schema::missing_key(key);
    return std::nullopt;
  }

  // Checks on the whole stored item, as the type's schema makes them.
  static std::optional<WsReply> refuse_item(const TypeRules& r, const Json& item) {
    if (r.type == "input_number" && item.contains("min") && item.contains("max") && item["min"].is_number() &&
        item["max"].is_number() && item["min"].get<double>() >= item["max"].get<double>())
      return WsReply::error("invalid_format", "Maximum is not greater than minimum");
    if (r.type == "input_datetime" && !(item.value("has_date", false) || item.value("has_time", false)))
      return WsReply::error("invalid_format", "Entity needs at least a date or a time");
    return std::nullopt;
  }

  // The entity id Home Assistant gives a new item's entity: <type>.<id>, but a tag's entity is named
  // after the tag's name (its id when it has none), made a slug, with _2, _3 ... when taken.
  std::string new_entity_id(const TypeRules& r, const Json& item) {
    if (r.type != "tag") return r.type + "." + item.value("id", "");
    const std::string name = item.value("name", "");
    const std::string base = "tag." + ha_schema::slug_id(name.empty() ? item.value("id", "") : name);
    std::string entity_id = base;
    for (int n = 2; find_entry(entity_id); ++n) entity_id = base + "_" + std::to_string(n);
    return entity_id;
  }

  // Stores a new item with its entity (new_entity_id unless named); gives it (the caller holds the
  // lock) and sets `entity_id` to its entity.
  Json store(const TypeRules& r, Json settings, std::string& entity_id) {
    std::string id;
    if (r.type == "tag") {
      id = settings.contains("tag_id") ? settings["tag_id"].get<std::string>() : "tag-" + std::to_string(++tag_count);
      settings.erase("tag_id");
    } else if (settings.contains("id")) {
      id = settings["id"].get<std::string>();
    } else {
      const std::string base = ha_schema::slug_id(settings.value("name", ""));
      id = base;
      for (int n = 2; find_item(r.type, id); ++n) id = base + "_" + std::to_string(n);
    }
    // Removed so the copy loop below cannot write a second id over the chosen one.
    settings.erase("id");
    Json item = Json::object();
    item["id"] = id;
    for (const auto& [key, value] : settings.items()) item[key] = value;
    list(r.type).push_back(item);

    // A caller-supplied entity id (from add()) wins over the derived one.
    if (entity_id.empty()) entity_id = new_entity_id(r, item);
    Json entry = {{"entity_id", entity_id}, {"unique_id", id},          {"platform", r.type}, {"name", nullptr},
                  {"icon", nullptr},        {"area_id", nullptr},       {"labels", Json::array()},
                  {"categories", Json::object()}};
    // An existing entry with the same entity id is overwritten rather than duplicated.
    if (Json* old = find_entry(entity_id)) *old = entry;
    else registry.push_back(entry);
    return item;
  }

  // The state is always "unknown"; tag entities also get their tag id and a null last scanner, and
  // any item with a name gets it as friendly_name.
  static Json state_of(const std::string& entity_id, const Json& item) {
    Json attributes = Json::object();
    if (entity_id.starts_with("tag.")) {
      attributes["tag_id"] = item.value("id", "");
      attributes["last_scanned_by_device_id"] = nullptr;
    }
    if (item.contains("name")) attributes["friendly_name"] = item["name"];
    return {{"entity_id", entity_id}, {"state", "unknown"}, {"attributes", attributes}};
  }

  WsReply create(const TypeRules& r, const Json& message) {
    // The message's "id" is the websocket message id and "type" the command name; both are
    // stripped before the schema check sees the rest.
    Json settings = message;
    settings.erase("id");
    settings.erase("type");
    std::optional<Json> state;
    Json item;
    {
      std::lock_guard lock(mu);
      if (auto refused = refuse(r, settings, r.create_needs)) return *refused;
      // Runs the whole-item rules on the create settings, so an input_number with min >= max never
      // gets stored.
      if (auto refused = refuse_item(r, settings)) return *refused;
      std::string entity_id;
      item = store(r, settings, entity_id);
      if (states_follow) state = state_of(entity_id, item);
    }
    // set_state is called only after the guard's scope ends, so FakeHa is never entered while mu
    // is held.
    if (state) ha->set_state(*state);
    return WsReply::result(item);
  }

  // Changes only the stored item: the registry entry and the entity's state stay as they were.
  // Replacing types keep just the id and the sent keys, so updating an input_number with {name,
  // min, max} drops its step; zone, person and tag start from the stored item and overlay the sent
  // keys.
  WsReply update(const TypeRules& r, const Json& message) {
    Json settings = message;
    settings.erase("id");
    settings.erase("type");
    if (!settings.contains(r.id_key) || !settings[r.id_key].is_string())
      return ha_schema::missing_key(r.id_key);
    const std::string id = settings[r.id_key].get<std::string>();
    settings.erase(r.id_key);
    std::lock_guard lock(mu);
    if (auto refused = refuse(r, settings, r.update_needs)) return *refused;
    Json* item = find_item(r.type, id);
    if (!item) return WsReply::error("not_found", "Unable to find " + r.id_key + " " + id);
    Json updated = Json::object();
    updated["id"] = id;
    if (r.update_merges)
      for (const auto& [key, value] : item->items()) updated[key] = value;
    for (const auto& [key, value] : settings.items()) updated[key] = value;
    // Runs on the combined result, so a merge that yields min >= max is refused and the stored
    // item is left unchanged.
    if (auto refused = refuse_item(r, updated)) return *refused;
    *item = updated;
    return WsReply::result(updated);
  }

  // Needs the id as a string in id_key. The item is removed even when states don't follow; only
  // the state removal depends on states_follow.
  WsReply remove(const TypeRules& r, const Json& message) {
    if (!message.contains(r.id_key) || !message[r.id_key].is_string())
      return ha_schema::missing_key(r.id_key);
    const std::string id = message[r.id_key].get<std::string>();
    std::string entity_id;
    {
      std::lock_guard lock(mu);
      Json& all = list(r.type);
      auto it = std::find_if(all.begin(), all.end(), [&](const Json& i) { return i.value("id", "") == id; });
      if (it == all.end()) return WsReply::error("not_found", "Unable to find " + r.id_key + " " + id);
      all.erase(it);
      // Looks up the entry by platform and unique_id, not by entity id, because tag entities and
      // entities given an explicit id by add() need not be named <type>.<id>.
      auto entry = std::find_if(registry.begin(), registry.end(), [&](const Json& e) {
        return e.value("platform", "") == r.type && e.value("unique_id", "") == id;
      });
      entity_id = entry != registry.end() ? entry->value("entity_id", "") : r.type + "." + id;
      if (entry != registry.end()) registry.erase(entry);
      // An empty entity id tells the step after the lock to leave FakeHa's states alone.
      if (!states_follow) entity_id.clear();
    }
    if (!entity_id.empty()) ha->remove_state(entity_id);
    return WsReply::result(nullptr);
  }

  WsReply list_reply(const TypeRules& r) {
    std::lock_guard lock(mu);
    // Persons are answered as an object holding the stored persons and the YAML ones, not as a
    // bare array.
    if (r.type == "person") return WsReply::result({{"storage", list("person")}, {"config", yaml_persons}});
    return WsReply::result(list(r.type));
  }

  WsReply registry_list() {
    std::lock_guard lock(mu);
    return WsReply::result(registry);
  }

  WsReply registry_get(const Json& message) {
    std::lock_guard lock(mu);
    if (Json* entry = find_entry(message.value("entity_id", ""))) return WsReply::result(*entry);
    return WsReply::error("not_found", "Entity not found");
  }

  // Copies every member except id, type and entity_id onto the entry, so a key such as name or
  // area_id is stored verbatim; the reply wraps the entry under entity_entry.
  WsReply registry_update(const Json& message) {
    std::lock_guard lock(mu);
    Json* entry = find_entry(message.value("entity_id", ""));
    if (!entry) return WsReply::error("not_found", "Entity not found");
    for (const auto& [key, value] : message.items())
      if (key != "id" && key != "type" && key != "entity_id") (*entry)[key] = value;
    return WsReply::result({{"entity_entry", *entry}});
  }
};

HelperStore::HelperStore(FakeHa& ha) : state_(std::make_shared<State>()) {
  state_->ha = &ha;
  std::shared_ptr<State> s = state_;
  // Each handler captures a pointer to its TypeRules in s->rules, which stays valid because that
  // vector is never changed after construction.
  for (const TypeRules& r : s->rules) {
    const TypeRules* rules = &r;
    ha.on_command(r.type + "/list", [s, rules](const FakeHa::WsCommand&) { return s->list_reply(*rules); });
    ha.on_command(r.type + "/create", [s, rules](const FakeHa::WsCommand& c) { return s->create(*rules, c.message); });
    ha.on_command(r.type + "/update", [s, rules](const FakeHa::WsCommand& c) { return s->update(*rules, c.message); });
    ha.on_command(r.type + "/delete", [s, rules](const FakeHa::WsCommand& c) { return s->remove(*rules, c.message); });
  }
  ha.on_command("config/entity_registry/list", [s](const FakeHa::WsCommand&) { return s->registry_list(); });
  ha.on_command("config/entity_registry/get", [s](const FakeHa::WsCommand& c) { return s->registry_get(c.message); });
  ha.on_command("config/entity_registry/update",
                [s](const FakeHa::WsCommand& c) { return s->registry_update(c.message); });
}

// Stores without any schema check and always pushes a state, whatever states_follow says. An empty
// entity_id asks store to derive one; the returned id is the one actually used, or empty for an
// unknown type.
std::string HelperStore::add(std::string_view type, Json item, std::string entity_id) {
  const TypeRules* r = state_->rules_of(type);
  if (!r) return {};
  Json state;
  {
    std::lock_guard lock(state_->mu);
    const Json stored = state_->store(*r, std::move(item), entity_id);
    state = State::state_of(entity_id, stored);
  }
  state_->ha->set_state(state);
  return state.value("entity_id", "");
}

// Appends as given: no validation, id, registry entry or state.
void HelperStore::add_yaml_person(Json person) {
  std::lock_guard lock(state_->mu);
  state_->yaml_persons.push_back(std::move(person));
}

// Returns a copy of the stored item, or JSON null when the type has no item with that id.
HelperStore::Json HelperStore::item(std::string_view type, std::string_view id) const {
  std::lock_guard lock(state_->mu);
  const Json* found = state_->find_item(type, id);
  return found ? *found : Json(nullptr);
}

// Returns a copy of the array (empty for a type with no items).
HelperStore::Json HelperStore::items(std::string_view type) const {
  std::lock_guard lock(state_->mu);
  return state_->list(type);
}

HelperStore::Json HelperStore::registry_entry(std::string_view entity_id) const {
  std::lock_guard lock(state_->mu);
  const Json* entry = state_->find_entry(entity_id);
  return entry ? *entry : Json(nullptr);
}

// Replaces the entry with the same entity_id, or appends when there is none.
void HelperStore::set_registry_entry(Json entry) {
  std::lock_guard lock(state_->mu);
  if (Json* old = state_->find_entry(entry.value("entity_id", ""))) *old = std::move(entry);
  else state_->registry.push_back(std::move(entry));
}

// Removes every entry with that entity id; nothing happens when there is none.
void HelperStore::remove_registry_entry(std::string_view entity_id) {
  std::lock_guard lock(state_->mu);
  std::erase_if(state_->registry, [&](const Json& e) { return e.value("entity_id", "") == entity_id; });
}

void HelperStore::set_states_follow(bool follow) {
  std::lock_guard lock(state_->mu);
  state_->states_follow = follow;
}

}  // namespace vexa::testing

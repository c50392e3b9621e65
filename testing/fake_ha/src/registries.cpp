/*
 * Emulates Home Assistant's area, floor, label and category registries and its group set and
 * remove services. FakeRegistries registers list, create, update and delete commands under
 * config/<registry>_registry/ for each Rules entry; each handler reads the scope (categories
 * only), strips id and type, checks keys against the rules and then edits one array under the
 * mutex. Each stored entry holds the id member followed by the members of blank, in that order.
 * FakeGroups answers two HTTP POST routes, keeps the last state it built for each group and pushes
 * states to FakeHa after releasing its lock.
 */
#include "fake_ha/registries.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "schema.hpp"

namespace vexa::testing {
namespace {

using Json = nlohmann::ordered_json;
using WsReply = FakeHa::WsReply;
using HttpReply = FakeHa::HttpReply;

// How Home Assistant validates and keeps one registry.
struct Rules {
  std::string registry;            // "area"
  std::string noun;                // "Area"
  std::string id_key;              // "area_id"
  Json blank;                      // a new entry's members after the id, in order, with their defaults
  std::vector<std::string> extra;  // further declared keys that are accepted and not kept
  bool scoped = false;             // categories: every command names a scope
};

// Area accepts humidity_entity_id and temperature_entity_id but never stores them; category is the
// only scoped registry.
std::vector<Rules> all_rules() {
  return {
      {"area", "Area", "area_id",
       Json{{"name", ""}, {"aliases", Json::array()}, {"floor_id", nullptr}, {"icon", nullptr},
            {"labels", Json::array()}, {"picture", nullptr}},
       {"humidity_entity_id", "temperature_entity_id"}, false},
      {"floor", "Floor", "floor_id",
       Json{{"name", ""}, {"aliases", Json::array()}, {"icon", nullptr}, {"level", nullptr}}, {}, false},
      {"label", "Label", "label_id",
       Json{{"name", ""}, {"color", nullptr}, {"icon", nullptr}, {"description", nullptr}}, {}, false},
      {"category", "Category", "category_id", Json{{"name", ""}, {"icon", nullptr}}, {}, true},
  };
}

using ha_schema::missing_key;

}  // namespace

struct FakeRegistries::State {
  // Handlers keep pointers into this vector, so it must not change after construction.
  std::vector<Rules> rules = all_rules();
  mutable std::mutex mu;
  // A category with scope "automation" lives under "category/automation"; the other registries use
  // their bare name and ignore any scope.
  std::map<std::string, Json, std::less<>> lists;  // registry (and "category/<scope>") -> array

  // Creates the array on first use, so listing an empty registry or scope yields [] rather than an
  // error.
  Json& list(const Rules& r, std::string_view scope) {
    const std::string key = r.scoped ? r.registry + "/" + std::string(scope) : r.registry;
    auto it = lists.find(key);
    if (it == lists.end()) it = lists.emplace(key, Json::array()).first;
    return it->second;
  }

  Json* find(Json& entries, const Rules& r, std::string_view id) {
    for (Json& e : entries)
      if (e.value(r.id_key, "") == id) return &e;
    return nullptr;
  }

  // The refusal of a command's members that Home Assistant's schema would refuse, or nothing.
  static std::optional<WsReply> refuse(const Rules& r, const Json& fields, const std::vector<std::string>& needs,
                                       bool id_allowed) {
    for (const auto& [key, value] : fields.items()) {
      const bool declared = r.blank.contains(key) || (id_allowed && key == r.id_key) ||
                            std::find(r.extra.begin(), r.extra.end(), key) != r.extra.end();
      if (!declared) return ha_schema::extra_key(key);
    }
    for (const auto& key : needs)
      if (!fields.contains(key)) return missing_key(key);
    return std::nullopt;
  }

  // Compares whole JSON values, so "Kitchen" and "kitchen" do not clash. own_id skips the entry
  // being renamed; create passes "", so every entry counts. A clash reads like "The name Kitchen
  // (kitchen) is already in use".
  std::optional<WsReply> name_in_use(Json& entries, const Rules& r, const Json& name, std::string_view own_id) {
    for (const Json& e : entries)
      if (e.value("name", Json()) == name && e.value(r.id_key, "") != own_id)
        return WsReply::error("invalid_info", "The name " + (name.is_string() ? name.get<std::string>() : name.dump()) +
                                                  " (" + e.value(r.id_key, "") + ") is already in use");
    return std::nullopt;
  }

  // Stores a new entry (the caller holds the lock and has checked the fields).
  Json store(const Rules& r, Json& entries, const Json& fields) {
    std::string id;
    if (fields.contains(r.id_key)) {
      id = fields[r.id_key].get<std::string>();
    } else {
      const std::string base = ha_schema::slug_id(fields.value("name", ""));
      id = base;
      for (int n = 2; find(entries, r, id); ++n) id = base + "_" + std::to_string(n);
    }
    Json entry = Json::object();
    entry[r.id_key] = id;
    for (const auto& [key, value] : r.blank.items()) entry[key] = fields.contains(key) ? fields[key] : value;
    entries.push_back(entry);
    return entry;
  }

  // The command's members without id and type; categories without scope.
  static Json fields_of(const Rules& r, const Json& message) {
    Json fields = message;
    fields.erase("id");
    fields.erase("type");
    if (r.scoped) fields.erase("scope");
    return fields;
  }

  // Unscoped registries get an empty scope, which list() ignores; nullopt, when scope is missing
  // or not a string, becomes a missing-key refusal.
  static std::optional<std::string> scope_of(const Rules& r, const Json& message) {
    if (!r.scoped) return std::string();
    if (!message.contains("scope") || !message["scope"].is_string()) return std::nullopt;
    return message["scope"].get<std::string>();
  }

  WsReply list_reply(const Rules& r, const Json& message) {
    const auto scope = scope_of(r, message);
    if (!scope) return missing_key("scope");
    std::lock_guard lock(mu);
    return WsReply::result(list(r, *scope));
  }

  // Checks run in order: scope, then declared and required keys (only name is required), then name
  // uniqueness under the lock.
  WsReply create(const Rules& r, const Json& message) {
    const auto scope = scope_of(r, message);
    if (!scope) return missing_key("scope");
    const Json fields = fields_of(r, message);
    if (auto refused = refuse(r, fields, {"name"}, false)) return *refused;
    std::lock_guard lock(mu);
    Json& entries = list(r, *scope);
    if (auto used = name_in_use(entries, r, fields["name"], "")) return *used;
    return WsReply::result(store(r, entries, fields));
  }

  // The id is required and must name an entry in the same scope. Only members of blank are
  // written, so accepted extras such as humidity_entity_id are dropped silently.
  WsReply update(const Rules& r, const Json& message) {
    const auto scope = scope_of(r, message);
    if (!scope) return missing_key("scope");
    Json fields = fields_of(r, message);
    if (auto refused = refuse(r, fields, {r.id_key}, true)) return *refused;
    const std::string id = fields[r.id_key].get<std::string>();
    fields.erase(r.id_key);
    std::lock_guard lock(mu);
    Json& entries = list(r, *scope);
    Json* entry = find(entries, r, id);
    if (!entry) return WsReply::error("not_found", r.noun + " ID doesn't exist");
    if (fields.contains("name"))
      if (auto used = name_in_use(entries, r, fields["name"], id)) return *used;
    for (const auto& [key, value] : fields.items())
      if (r.blank.contains(key)) (*entry)[key] = value;
    return WsReply::result(*entry);
  }

  // Removes only within the given scope, so a category id from another scope is reported as not
  // existing.
  WsReply remove(const Rules& r, const Json& message) {
    const auto scope = scope_of(r, message);
    if (!scope) return missing_key("scope");
    if (!message.contains(r.id_key) || !message[r.id_key].is_string()) return missing_key(r.id_key);
    const std::string id = message[r.id_key].get<std::string>();
    std::lock_guard lock(mu);
    Json& entries = list(r, *scope);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->value(r.id_key, "") != id) continue;
      entries.erase(it);
      return WsReply::result(nullptr);
    }
    return WsReply::error("not_found", r.noun + " ID doesn't exist");
  }

  const Rules* rules_of(std::string_view registry) const {
    for (const auto& r : rules)
      if (r.registry == registry) return &r;
    return nullptr;
  }
};

FakeRegistries::FakeRegistries(FakeHa& ha) : state_(std::make_shared<State>()) {
  std::shared_ptr<State> s = state_;
  for (const Rules& rules : s->rules) {
    const Rules* r = &rules;
    // Each registry's four commands share the prefix, e.g. config/area_registry/create.
    const std::string prefix = "config/" + r->registry + "_registry/";
    ha.on_command(prefix + "list", [s, r](const FakeHa::WsCommand& c) { return s->list_reply(*r, c.message); });
    ha.on_command(prefix + "create", [s, r](const FakeHa::WsCommand& c) { return s->create(*r, c.message); });
    ha.on_command(prefix + "update", [s, r](const FakeHa::WsCommand& c) { return s->update(*r, c.message); });
    ha.on_command(prefix + "delete", [s, r](const FakeHa::WsCommand& c) { return s->remove(*r, c.message); });
  }
}

// Stores without the schema or name checks; for categories the scope is read from the fields and
// removed before storing. An unknown registry returns JSON null.
FakeRegistries::Json FakeRegistries::add(std::string_view registry, Json fields) {
  const Rules* r = state_->rules_of(registry);
  if (!r) return nullptr;
  const std::string scope = r->scoped ? fields.value("scope", "") : "";
  if (r->scoped) fields.erase("scope");
  std::lock_guard lock(state_->mu);
  return state_->store(*r, state_->list(*r, scope), fields);
}

// An unknown registry yields an empty array; for unscoped registries the scope argument is
// ignored.
FakeRegistries::Json FakeRegistries::entries(std::string_view registry, std::string_view scope) const {
  const Rules* r = state_->rules_of(registry);
  if (!r) return Json::array();
  std::lock_guard lock(state_->mu);
  return state_->list(*r, scope);
}

// ---- groups ----

namespace {

// Builds the next group state from the previous one: entities replaces the member list, then
// add_entities appends ids not already present, then remove_entities drops ids. Members [a, b]
// with add [b, c] and remove [a] become [b, c]. order starts at 0 and is kept afterwards; the
// state is always "off".
Json group_state(const Json& previous, const Json& data) {
  const std::string entity_id = "group." + data["object_id"].get<std::string>();
  // A group not set before has a null previous value, hence the is_object check before reading its
  // attributes.
  Json attributes = previous.is_object() && previous.contains("attributes") ? previous["attributes"] : Json::object();
  if (!attributes.contains("entity_id")) attributes["entity_id"] = Json::array();
  Json& members = attributes["entity_id"];
  if (data.contains("entities")) members = data["entities"];
  if (data.contains("add_entities"))
    for (const Json& id : data["add_entities"])
      if (std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
  if (data.contains("remove_entities"))
    for (const Json& id : data["remove_entities"]) members.erase(std::remove(members.begin(), members.end(), id), members.end());
  if (!attributes.contains("order")) attributes["order"] = 0;
  if (data.contains("name")) attributes["friendly_name"] = data["name"];
  if (data.contains("icon")) attributes["icon"] = data["icon"];
  if (data.contains("all")) attributes["all"] = data["all"];
  return {{"entity_id", entity_id}, {"state", "off"}, {"attributes", attributes}};
}

// Parses without throwing; a body that is not an object or lacks a string object_id yields
// nullopt, which the routes answer with a 400.
std::optional<Json> service_data(const FakeHa::HttpRequest& request) {
  Json data = Json::parse(request.body, nullptr, false);
  if (!data.is_object() || !data.contains("object_id") || !data["object_id"].is_string()) return std::nullopt;
  return data;
}

}  // namespace

struct FakeGroups::State {
  FakeHa* ha = nullptr;
  std::mutex mu;
  // Holds the last state built for each group, which the next set call starts from.
  std::map<std::string, Json> groups;  // entity id -> the state this fixture set
};

FakeGroups::FakeGroups(FakeHa& ha) : state_(std::make_shared<State>()) {
  state_->ha = &ha;
  std::shared_ptr<State> s = state_;
  ha.on("POST", "/api/services/group/set", [s](const FakeHa::HttpRequest& request) {
    const auto data = service_data(request);
    if (!data) return HttpReply::json({{"message", "required key not provided @ data['object_id']"}}, 400);
    const std::string entity_id = "group." + (*data)["object_id"].get<std::string>();
    Json state;
    {
      std::lock_guard lock(s->mu);
      // operator[] inserts null for a new group, which group_state treats as having no previous
      // attributes.
      state = group_state(s->groups[entity_id], *data);
      s->groups[entity_id] = state;
    }
    // Pushed after the lock is released, so FakeHa is never entered while mu is held.
    s->ha->set_state(state);
    return HttpReply::json(Json::array());
  });
  // Removes the kept state and FakeHa's state, even for a group that was never set.
  ha.on("POST", "/api/services/group/remove", [s](const FakeHa::HttpRequest& request) {
    const auto data = service_data(request);
    if (!data) return HttpReply::json({{"message", "required key not provided @ data['object_id']"}}, 400);
    const std::string entity_id = "group." + (*data)["object_id"].get<std::string>();
    {
      std::lock_guard lock(s->mu);
      s->groups.erase(entity_id);
    }
    s->ha->remove_state(entity_id);
    return HttpReply::json(Json::array());
  });
}

}  // namespace vexa::testing

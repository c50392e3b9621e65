/*
 * Serves Home Assistant's automation and script config REST endpoints, state reads and the
 * websocket commands for the entity registry, blueprints, traces and automation configs on a
 * FakeHa. Every handler captures one shared State guarded by its mutex, and the test-side methods
 * work on that same State. Saving an item through POST or add_automation/add_script calls
 * show_entity, which builds a state and a registry entry and queues them as pending with a due
 * time. promote later moves due entries into FakeHa's states and the registry. State reads and
 * registry commands call promote first, so a delayed entity shows up only once its time has
 * passed, while deletes hide the entity at once.
 */
#include "fake_ha/automation_store.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "schema.hpp"
#include "vexa/http.hpp"

namespace vexa::testing {

namespace {

using Json = AutomationStore::Json;
using HttpReply = FakeHa::HttpReply;
using WsReply = FakeHa::WsReply;

// The handlers are registered by prefix, and the length of this path is cut off the request path
// to leave the percent-encoded item id.
constexpr std::string_view kAutomationPath = "/api/config/automation/config/";
constexpr std::string_view kScriptPath = "/api/config/script/config/";

using vexa::http::percent_decode;

// Home Assistant's object id of a name: lower-case letters and digits, runs of anything else as one "_".
std::string slugify(std::string_view name) {
  // Example: "  Kitchen Lights!" gives "kitchen_lights". Leading separators are skipped because
  // out is still empty, "!" adds a "_" that the trailing trim removes, and any non-ASCII byte
  // counts as a separator.
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

using ha_schema::schema_refusal;
using ha_schema::text_of;

HttpReply not_found() { return HttpReply::json({{"message", "Resource not found"}}, 404); }
HttpReply blocked() { return HttpReply::text("405: Method Not Allowed", 405); }
HttpReply ok() { return HttpReply::json({{"result", "ok"}}); }

}  // namespace

// All of the store's data, shared by the handlers and the public methods, and touched only under
// mu.
struct AutomationStore::State {
  struct Pending {
    Json state;
    Json entry;
    // Time on the elapsed clock at which promote makes the entry visible.
    std::chrono::milliseconds due{0};
  };

  mutable std::mutex mu;
  std::vector<Json> automations;
  std::map<std::string, Json> scripts;
  std::map<std::string, Json> registry;  // by entity id
  std::vector<Pending> pending;
  // Applied only when an elapsed clock is set (see show_entity), so a delay with no clock has no
  // effect.
  std::chrono::milliseconds delay{0};
  Elapsed elapsed;
  bool delete_blocked = false;
  // A vector of pairs keeps blueprints in the order they were added, which blueprint/list
  // reproduces in its ordered reply.
  std::map<std::string, std::vector<std::pair<std::string, Json>>> blueprints;  // by domain, in order
  std::map<std::string, Json> imports;
  std::map<std::pair<std::string, std::string>, std::string> saved_yaml;
  std::map<std::pair<std::string, std::string>, Json> trace_lists;
  std::map<std::tuple<std::string, std::string, std::string>, Json> traces;

  // With no clock set, time stands at zero, and every pending entry (due 0) is promoted at once.
  std::chrono::milliseconds now() const { return elapsed ? elapsed() : std::chrono::milliseconds(0); }

  // Moves the pending entities whose time has come into the state list and the registry.
  void promote(FakeHa& ha) {
    // An entry is due when due <= now. It overwrites any registry entry with the same entity id
    // and is then dropped from pending.
    const auto t = now();
    std::erase_if(pending, [&](Pending& p) {
      if (p.due > t) return false;
      ha.set_state(p.state);
      registry[text_of(p.entry, "entity_id")] = p.entry;
      return true;
    });
  }

  // The registered entity of a stored item, if any.
  std::optional<std::string> entity_with_unique_id(std::string_view platform, std::string_view unique_id) const {
    // The registry is searched before pending, so an item saved again reuses the entity id it was
    // given even while that entity is still waiting to appear.
    for (const auto& [entity_id, entry] : registry)
      if (text_of(entry, "platform") == platform && text_of(entry, "unique_id") == unique_id) return entity_id;
    for (const auto& p : pending)
      if (text_of(p.entry, "platform") == platform && text_of(p.entry, "unique_id") == unique_id)
        return text_of(p.entry, "entity_id");
    return std::nullopt;
  }

  // The three places are checked so that a new entity id never collides with a registered entity,
  // a queued one, or one already present among FakeHa's states.
  bool entity_taken(const std::string& entity_id, FakeHa& ha) const {
    if (registry.contains(entity_id)) return true;
    for (const auto& p : pending)
      if (text_of(p.entry, "entity_id") == entity_id) return true;
    for (const auto& s : ha.states())
      if (text_of(s, "entity_id") == entity_id) return true;
    return false;
  }

  // Shows (or updates) the entity of a saved item, now or after the delay.
  void show_entity(FakeHa& ha, std::string_view platform, const std::string& unique_id, const Json& config,
                   const std::string& wanted_object_id) {
    std::optional<std::string> entity_id = entity_with_unique_id(platform, unique_id);
    if (!entity_id) {
      // Only a new item gets an id here. Example: base "automation.lights" is taken, so candidates
      // are tried as "automation.lights_2", then "_3", until one is free. An item saved again
      // keeps its id even if its alias changed.
      const std::string object_id = wanted_object_id.empty() ? slugify(unique_id) : wanted_object_id;
      const std::string base = std::string(platform) + "." + object_id;
      std::string candidate = base;
      for (int n = 2; entity_taken(candidate, ha); ++n) candidate = base + "_" + std::to_string(n);
      entity_id = candidate;
    }
    // Only automations carry their unique id as the "id" attribute. mode falls back to "single",
    // and friendly_name falls back to the unique id when the config has no alias.
    Json attributes = Json::object();
    if (platform == "automation") attributes["id"] = unique_id;
    attributes["last_triggered"] = nullptr;
    attributes["mode"] = config.is_object() && config.contains("mode") ? config["mode"] : Json("single");
    attributes["current"] = 0;
    const std::string alias = text_of(config, "alias");
    attributes["friendly_name"] = alias.empty() ? unique_id : alias;
    // Automations appear "on" and scripts "off".
    Json state = {{"entity_id", *entity_id},
                  {"state", platform == "automation" ? "on" : "off"},
                  {"attributes", std::move(attributes)}};
    // An existing registry entry is kept as it is, so a name, categories or labels set through
    // config/entity_registry/update survive a re-save.
    Json entry = registry.contains(*entity_id)
                     ? registry[*entity_id]
                     : Json{{"entity_id", *entity_id}, {"unique_id", unique_id}, {"platform", platform},
                            {"name", nullptr}, {"categories", Json::object()}, {"labels", Json::array()}};
    // Any earlier queued version of this entity is dropped, so only the latest config is waiting.
    std::erase_if(pending, [&](const Pending& p) { return text_of(p.entry, "entity_id") == *entity_id; });
    // promote runs right away, so with no delay (or no clock) the entity is visible before the
    // handler returns.
    pending.push_back({std::move(state), std::move(entry), now() + (elapsed ? delay : std::chrono::milliseconds(0))});
    promote(ha);
  }

  // Hiding takes effect at once, with no delay, and clears the state, the registry entry and any
  // queued version.
  void hide_entity(FakeHa& ha, std::string_view platform, std::string_view unique_id) {
    if (auto entity_id = entity_with_unique_id(platform, unique_id)) {
      ha.remove_state(*entity_id);
      registry.erase(*entity_id);
      std::erase_if(pending, [&](const Pending& p) { return text_of(p.entry, "entity_id") == *entity_id; });
    }
  }

  // Linear scan that returns the first config whose "id" matches. The pointer is valid only until
  // automations is next resized.
  Json* find_automation(std::string_view id) {
    for (Json& a : automations)
      if (text_of(a, "id") == id) return &a;
    return nullptr;
  }
};

AutomationStore::AutomationStore(FakeHa& ha) : state_(std::make_shared<State>()), ha_(ha) {
  auto st = state_;
  FakeHa* fake = &ha;

  // State reads first bring in the entities whose delay has passed.
  ha.on("GET", "/api/states", [st, fake](const FakeHa::HttpRequest&) {
    {
      std::lock_guard lock(st->mu);
      st->promote(*fake);
    }
    return HttpReply::json(Json(fake->states()));
  });
  ha.on_prefix("GET", "/api/states/", [st, fake](const FakeHa::HttpRequest& r) {
    {
      std::lock_guard lock(st->mu);
      st->promote(*fake);
    }
    // 12 is the length of "/api/states/".
    const std::string id = percent_decode(std::string_view(r.path).substr(12));
    for (const auto& s : fake->states())
      if (text_of(s, "entity_id") == id) return HttpReply::json(s);
    return HttpReply::json({{"message", "Entity not found."}}, 404);
  });

  // Automations: a list of configurations, each found by its "id".
  ha.on_prefix("GET", std::string(kAutomationPath), [st](const FakeHa::HttpRequest& r) {
    const std::string id = percent_decode(std::string_view(r.path).substr(kAutomationPath.size()));
    std::lock_guard lock(st->mu);
    const Json* config = st->find_automation(id);
    return config ? HttpReply::json(*config) : not_found();
  });
  ha.on_prefix("POST", std::string(kAutomationPath), [st, fake](const FakeHa::HttpRequest& r) {
    const std::string id = percent_decode(std::string_view(r.path).substr(kAutomationPath.size()));
    // Parsing does not throw: an unparsable body becomes a discarded value, which is not an object
    // and gets the 400.
    Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object()) return HttpReply::json({{"message", "Message malformed: expected a dictionary"}}, 400);
    // "id" comes first from the path, but a body that carries its own "id" replaces it, and that
    // replaced id is the one passed to show_entity.
    Json stored = {{"id", id}};
    for (const auto& [key, value] : body.items()) stored[key] = value;
    std::lock_guard lock(st->mu);
    if (Json* existing = st->find_automation(id)) {
      *existing = stored;
    } else {
      st->automations.push_back(stored);
    }
    // An alias that slugifies to nothing makes show_entity fall back to slugify(id) for the object
    // id.
    st->show_entity(*fake, "automation", text_of(stored, "id"), stored, slugify(text_of(stored, "alias")));
    return ok();
  });
  ha.on_prefix("DELETE", std::string(kAutomationPath), [st, fake](const FakeHa::HttpRequest& r) {
    const std::string id = percent_decode(std::string_view(r.path).substr(kAutomationPath.size()));
    std::lock_guard lock(st->mu);
    // When deletes are blocked, every delete is refused with 405 before the id is even looked up,
    // even for unknown ids.
    if (st->delete_blocked) return blocked();
    auto it = std::find_if(st->automations.begin(), st->automations.end(),
                           [&](const Json& a) { return text_of(a, "id") == id; });
    if (it == st->automations.end()) return not_found();
    st->automations.erase(it);
    st->hide_entity(*fake, "automation", id);
    return ok();
  });

  // Scripts: configurations keyed by their id.
  ha.on_prefix("GET", std::string(kScriptPath), [st](const FakeHa::HttpRequest& r) {
    const std::string id = percent_decode(std::string_view(r.path).substr(kScriptPath.size()));
    std::lock_guard lock(st->mu);
    auto it = st->scripts.find(id);
    return it == st->scripts.end() ? not_found() : HttpReply::json(it->second);
  });
  ha.on_prefix("POST", std::string(kScriptPath), [st, fake](const FakeHa::HttpRequest& r) {
    const std::string id = percent_decode(std::string_view(r.path).substr(kScriptPath.size()));
    Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object()) return HttpReply::json({{"message", "Message malformed: expected a dictionary"}}, 400);
    std::lock_guard lock(st->mu);
    // Scripts are stored as sent, with no "id" key added, and their id is taken as the wanted
    // object id, giving "script.<id>" unless that id is taken.
    st->scripts[id] = body;
    st->show_entity(*fake, "script", id, body, id);
    return ok();
  });
  ha.on_prefix("DELETE", std::string(kScriptPath), [st, fake](const FakeHa::HttpRequest& r) {
    const std::string id = percent_decode(std::string_view(r.path).substr(kScriptPath.size()));
    std::lock_guard lock(st->mu);
    if (st->delete_blocked) return blocked();
    if (st->scripts.erase(id) == 0) return not_found();
    st->hide_entity(*fake, "script", id);
    return ok();
  });

  // Entity registry.
  ha.on_command("config/entity_registry/get", [st, fake](const FakeHa::WsCommand& c) {
    // The message is checked against its required and optional keys first, and any refusal reply
    // is sent back as it is.
    if (auto refused = schema_refusal(c.message, {"entity_id"}, {})) return *refused;
    std::lock_guard lock(st->mu);
    // Promoting first lets a delayed entity be found once its time has passed, even if no state
    // read has happened yet.
    st->promote(*fake);
    auto it = st->registry.find(text_of(c.message, "entity_id"));
    if (it == st->registry.end()) return WsReply::error("not_found", "Entity not found");
    return WsReply::result(it->second);
  });
  ha.on_command("config/entity_registry/update", [st, fake](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"entity_id"},
                                      {"aliases", "area_id", "categories", "device_class", "disabled_by", "hidden_by",
                                       "icon", "labels", "name", "new_entity_id", "options", "options_domain"}))
      return *refused;
    std::lock_guard lock(st->mu);
    st->promote(*fake);
    auto it = st->registry.find(text_of(c.message, "entity_id"));
    if (it == st->registry.end()) return WsReply::error("not_found", "Entity not found");
    Json& entry = it->second;
    for (const auto& [key, value] : c.message.items()) {
      // These keys are not copied into the entry. new_entity_id is among them, so the entry keeps
      // its key and its entity_id.
      if (key == "id" || key == "type" || key == "entity_id" || key == "new_entity_id") continue;
      // Categories are merged per scope rather than replaced. Example: existing {"automation":
      // "a"} with {"automation": null, "script": "b"} gives {"script": "b"}. Every other key
      // replaces the stored value whole.
      if (key == "categories" && value.is_object()) {
        Json merged = entry.contains("categories") && entry["categories"].is_object() ? entry["categories"]
                                                                                       : Json::object();
        for (const auto& [scope, category] : value.items()) {
          if (category.is_null()) {
            merged.erase(scope);
          } else {
            merged[scope] = category;
          }
        }
        entry["categories"] = std::move(merged);
      } else {
        entry[key] = value;
      }
    }
    return WsReply::result({{"entity_entry", entry}});
  });

  // Blueprints.
  ha.on_command("blueprint/list", [st](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"domain"}, {})) return *refused;
    std::lock_guard lock(st->mu);
    Json out = Json::object();
    // operator[] creates an empty list for an unknown domain, so the reply is {}. Paths added
    // twice by add_blueprint end up as one key holding the later entry.
    for (const auto& [path, entry] : st->blueprints[text_of(c.message, "domain")]) out[path] = entry;
    return WsReply::result(std::move(out));
  });
  ha.on_command("blueprint/import", [st](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"url"}, {})) return *refused;
    std::lock_guard lock(st->mu);
    auto it = st->imports.find(text_of(c.message, "url"));
    if (it == st->imports.end()) return WsReply::error("home_assistant_error", "Unsupported URL");
    return WsReply::result(it->second);
  });
  ha.on_command("blueprint/save", [st](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"domain", "path", "yaml"}, {"source_url", "allow_override"}))
      return *refused;
    const std::string domain = text_of(c.message, "domain"), path = text_of(c.message, "path");
    std::lock_guard lock(st->mu);
    auto& list = st->blueprints[domain];
    auto existing = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.first == path; });
    const bool exists = existing != list.end();
    const bool allow_override = c.message.value("allow_override", false);
    // Saving over an existing path needs allow_override to be true, which defaults to false.
    if (exists && !allow_override) return WsReply::error("already_exists", "File already exists");
    Json entry = {{"metadata", {{"domain", domain}, {"source_url", text_of(c.message, "source_url")}}}};
    // An override replaces the entry where it already sits, keeping its place in the listing, and
    // the reply reports overrides_existing as true.
    if (exists) {
      existing->second = std::move(entry);
    } else {
      list.emplace_back(path, std::move(entry));
    }
    // Only saves made through this command are recorded here for saved_blueprint; blueprints added
    // with add_blueprint are not.
    st->saved_yaml[{domain, path}] = text_of(c.message, "yaml");
    return WsReply::result({{"overrides_existing", exists}});
  });

  // Traces.
  ha.on_command("trace/list", [st](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"domain"}, {"item_id"})) return *refused;
    std::lock_guard lock(st->mu);
    auto it = st->trace_lists.find({text_of(c.message, "domain"), text_of(c.message, "item_id")});
    // An item with no traces set gets an empty list rather than an error.
    return WsReply::result(it == st->trace_lists.end() ? Json::array() : it->second);
  });
  ha.on_command("trace/get", [st](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"domain", "item_id", "run_id"}, {})) return *refused;
    std::lock_guard lock(st->mu);
    auto it = st->traces.find(
        {text_of(c.message, "domain"), text_of(c.message, "item_id"), text_of(c.message, "run_id")});
    if (it == st->traces.end()) return WsReply::error("not_found", "The trace could not be found");
    return WsReply::result(it->second);
  });
  ha.on_command("automation/config", [st, fake](const FakeHa::WsCommand& c) {
    if (auto refused = schema_refusal(c.message, {"entity_id"}, {})) return *refused;
    std::lock_guard lock(st->mu);
    st->promote(*fake);
    // The entity is mapped through its registry entry to the automation's unique id. An entity of
    // any other platform, or one whose automation was deleted, answers not_found.
    auto entry = st->registry.find(text_of(c.message, "entity_id"));
    if (entry == st->registry.end() || text_of(entry->second, "platform") != "automation")
      return WsReply::error("not_found", "Entity not found");
    const Json* config = st->find_automation(text_of(entry->second, "unique_id"));
    if (!config) return WsReply::error("not_found", "Entity not found");
    return WsReply::result({{"config", *config}});
  });
}

AutomationStore::~AutomationStore() = default;

// Seeds an automation from test code under the config's own "id". Its entity appears at once
// whatever delay is set.
std::string AutomationStore::add_automation(Json config) {
  std::lock_guard lock(state_->mu);
  const std::string id = text_of(config, "id");
  if (Json* existing = state_->find_automation(id)) {
    *existing = config;
  } else {
    state_->automations.push_back(config);
  }
  // The delay is zeroed only around show_entity, so the entity is promoted at once, and it is
  // restored afterwards so later REST saves still wait.
  const auto delay = state_->delay;
  state_->delay = std::chrono::milliseconds(0);
  state_->show_entity(ha_, "automation", id, config, slugify(text_of(config, "alias")));
  state_->delay = delay;
  // The entity was just promoted into the registry, so the lookup finds it.
  return *state_->entity_with_unique_id("automation", id);
}

// Same as add_automation, but for a script stored under the given id.
std::string AutomationStore::add_script(std::string id, Json config) {
  std::lock_guard lock(state_->mu);
  state_->scripts[id] = config;
  const auto delay = state_->delay;
  state_->delay = std::chrono::milliseconds(0);
  state_->show_entity(ha_, "script", id, config, id);
  state_->delay = delay;
  return *state_->entity_with_unique_id("script", id);
}

std::vector<AutomationStore::Json> AutomationStore::automations() const {
  std::lock_guard lock(state_->mu);
  return state_->automations;
}

std::optional<AutomationStore::Json> AutomationStore::automation(std::string_view id) const {
  std::lock_guard lock(state_->mu);
  if (const Json* config = state_->find_automation(id)) return *config;
  return std::nullopt;
}

std::optional<AutomationStore::Json> AutomationStore::script(std::string_view id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->scripts.find(std::string(id));
  if (it == state_->scripts.end()) return std::nullopt;
  return it->second;
}

// Later saves through the REST handlers appear only after `delay` has passed on `elapsed`. An
// empty `elapsed` makes every save appear at once.
void AutomationStore::set_entity_delay(std::chrono::milliseconds delay, Elapsed elapsed) {
  std::lock_guard lock(state_->mu);
  state_->delay = delay;
  state_->elapsed = std::move(elapsed);
}

void AutomationStore::set_delete_blocked(bool blocked) {
  std::lock_guard lock(state_->mu);
  state_->delete_blocked = blocked;
}

// Keyed by the entry's own entity_id and replacing any entry already there. FakeHa's states are
// left untouched.
void AutomationStore::set_registry_entry(Json entry) {
  const std::string entity_id = text_of(entry, "entity_id");
  std::lock_guard lock(state_->mu);
  state_->registry[entity_id] = std::move(entry);
}

std::optional<AutomationStore::Json> AutomationStore::registry_entry(std::string_view entity_id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->registry.find(std::string(entity_id));
  if (it == state_->registry.end()) return std::nullopt;
  return it->second;
}

void AutomationStore::remove_registry_entry(std::string_view entity_id) {
  std::lock_guard lock(state_->mu);
  state_->registry.erase(std::string(entity_id));
}

// Appends even if the path is already present, unlike blueprint/save, which refuses a duplicate
// unless told to override.
void AutomationStore::add_blueprint(const std::string& domain, const std::string& path, Json entry) {
  std::lock_guard lock(state_->mu);
  state_->blueprints[domain].emplace_back(path, std::move(entry));
}

void AutomationStore::set_import(const std::string& url, Json answer) {
  std::lock_guard lock(state_->mu);
  state_->imports[url] = std::move(answer);
}

std::optional<std::string> AutomationStore::saved_blueprint(const std::string& domain, const std::string& path) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->saved_yaml.find({domain, path});
  if (it == state_->saved_yaml.end()) return std::nullopt;
  return it->second;
}

// The list that trace/list returns for this domain and item.
void AutomationStore::set_traces(const std::string& domain, const std::string& item_id, Json runs) {
  std::lock_guard lock(state_->mu);
  state_->trace_lists[{domain, item_id}] = std::move(runs);
}

// The trace that trace/get returns for this domain, item and run. Any run not set here answers
// not_found.
void AutomationStore::set_trace(const std::string& domain, const std::string& item_id, const std::string& run_id,
                                Json trace) {
  std::lock_guard lock(state_->mu);
  state_->traces[{domain, item_id, run_id}] = std::move(trace);
}

}  // namespace vexa::testing

/*
 * Emulates Lovelace dashboards, dashboard configurations and frontend resources over Home
 * Assistant's websocket commands. The constructor registers each command through install, whose
 * wrapper locks the shared State, first hands back any reply queued by fail_next for that command,
 * then checks required and optional keys with schema_refusal and only then runs the State handler.
 * Configurations are kept in a map keyed by url_path, with the empty key standing for the default
 * dashboard. The test-side methods read and seed the same State under the same mutex, and some of
 * them reuse the handlers' helpers.
 */
#include "fake_ha/lovelace.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "schema.hpp"

namespace vexa::testing {

namespace {

using Json = FakeLovelace::Json;
using WsReply = FakeHa::WsReply;
using WsCommand = FakeHa::WsCommand;

using ha_schema::schema_refusal;
using ha_schema::text_of;

// config_key and config() map an absent or null url_path to this key.
const char* const kDefaultKey = "";  // the default dashboard's key in the configuration map

}  // namespace

struct FakeLovelace::State {
  mutable std::mutex mu;
  // Dashboard entries in creation order; list answers them as stored.
  Json dashboards = Json::array();
  std::map<std::string, Json, std::less<>> configs;  // by url_path ("" for the default dashboard)
  Json resources = Json::array();
  // Numbers resources r1, r2, ...; it only grows, so ids of deleted resources are not handed out
  // again.
  int next_resource = 1;
  // Per command type, replies queued by fail_next and handed out first in, first out.
  std::map<std::string, std::deque<WsReply>, std::less<>> failures;

  Json* dashboard_by(std::string_view key, std::string_view value) {
    for (Json& d : dashboards)
      if (text_of(d, key) == value) return &d;
    return nullptr;
  }

  Json* resource(std::string_view id) {
    for (Json& r : resources)
      if (r.is_object() && text_of(r, "id") == id) return &r;
    return nullptr;
  }

  // Pops the reply so that each queued failure answers exactly one command.
  std::optional<WsReply> take_failure(const std::string& type) {
    auto it = failures.find(type);
    if (it == failures.end() || it->second.empty()) return std::nullopt;
    WsReply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
  }

  // Creates a dashboard after the schema check; the caller holds the lock.
  WsReply create_dashboard(const Json& m) {
    const std::string url_path = text_of(m, "url_path");
    if (url_path.find('-') == std::string::npos)
      return WsReply::error("invalid_format", "Url path needs to contain a hyphen (-)");
    if (url_path == "lovelace" || dashboard_by("url_path", url_path))
      return WsReply::error("invalid_format", "Panel url path needs to be unique");
    if (m.contains("mode") && m["mode"] != "storage")
      return WsReply::error("invalid_format", "value must be one of ['storage'] for dictionary value @ data['mode']");
    std::string id = url_path;
    std::replace(id.begin(), id.end(), '-', '_');
    const std::string base = id;
    for (int n = 2; dashboard_by("id", id); ++n) id = base + "_" + std::to_string(n);
    Json entry = Json::object();
    entry["id"] = id;
    entry["url_path"] = url_path;
    entry["title"] = m["title"];
    if (m.contains("icon")) entry["icon"] = m["icon"];
    entry["show_in_sidebar"] = m.value("show_in_sidebar", Json(true));
    entry["require_admin"] = m.value("require_admin", Json(false));
    entry["mode"] = "storage";
    dashboards.push_back(entry);
    return WsReply::result(entry);
  }

  // Only title, icon, show_in_sidebar and require_admin can change; url_path, id and mode stay
  // fixed.
  WsReply update_dashboard(const Json& m) {
    Json* entry = dashboard_by("id", text_of(m, "dashboard_id"));
    if (!entry) return WsReply::error("not_found", "Unable to find dashboard_id " + text_of(m, "dashboard_id"));
    for (const char* key : {"title", "icon", "show_in_sidebar", "require_admin"})
      if (m.contains(key)) (*entry)[key] = m[key];
    return WsReply::result(*entry);
  }

  // Also drops the configuration saved under the dashboard's url_path, so a dashboard created
  // again later with the same path starts without one.
  WsReply delete_dashboard(const Json& m) {
    const std::string id = text_of(m, "dashboard_id");
    auto it = std::find_if(dashboards.begin(), dashboards.end(), [&](const Json& d) { return text_of(d, "id") == id; });
    if (it == dashboards.end()) return WsReply::error("not_found", "Unable to find dashboard_id " + id);
    configs.erase(text_of(*it, "url_path"));
    dashboards.erase(it);
    return WsReply::result(nullptr);
  }

  // The configuration key a command addresses, or the refusal of an unknown dashboard.
  std::variant<std::string, WsReply> config_key(const Json& m) {
    auto it = m.find("url_path");
    if (it == m.end() || it->is_null()) return std::string(kDefaultKey);
    const std::string url_path = it->is_string() ? it->get<std::string>() : it->dump();
    if (!dashboard_by("url_path", url_path))
      return WsReply::error("config_not_found", "Unknown config specified: " + url_path);
    return url_path;
  }

  // A known dashboard with no saved configuration gets "No config found.", not an empty
  // configuration.
  WsReply read_config(const Json& m) {
    auto key = config_key(m);
    if (auto* refused = std::get_if<WsReply>(&key)) return *refused;
    auto it = configs.find(std::get<std::string>(key));
    if (it == configs.end()) return WsReply::error("config_not_found", "No config found.");
    return WsReply::result(it->second);
  }

  // Accepts an object or a string and replaces the whole stored configuration; nothing is merged.
  WsReply save_config(const Json& m) {
    const Json& config = m["config"];
    if (!config.is_object() && !config.is_string())
      return WsReply::error("invalid_format", "expected dict for dictionary value @ data['config']");
    auto key = config_key(m);
    if (auto* refused = std::get_if<WsReply>(&key)) return *refused;
    configs[std::get<std::string>(key)] = config;
    return WsReply::result(nullptr);
  }

  // An absent res_type passes, which lets an update leave the type alone; a create still needs it
  // through install's required keys.
  static std::optional<WsReply> bad_resource_type(const Json& m) {
    if (!m.contains("res_type")) return std::nullopt;
    const std::string type = text_of(m, "res_type");
    if (type == "module" || type == "js" || type == "css") return std::nullopt;
    // Worded as Home Assistant's schema check words it, with the value it refused.
    return WsReply::error("invalid_format",
                          "value must be one of ['css', 'js', 'module'] for dictionary value @ data['res_type']. Got '" +
                              type + "'");
  }

  // No type check here, so add_resource can store any type; every entry gets the next rN id.
  Json store_resource(std::string_view url, std::string_view type) {
    Json entry = Json::object();
    entry["id"] = "r" + std::to_string(next_resource++);
    entry["type"] = type;
    entry["url"] = url;
    resources.push_back(entry);
    return entry;
  }

  WsReply create_resource(const Json& m) {
    if (auto refused = bad_resource_type(m)) return *refused;
    return WsReply::result(store_resource(text_of(m, "url"), text_of(m, "res_type")));
  }

  // Members not sent are kept; the type is checked before the resource is looked up, so a bad type
  // is refused even for an unknown id.
  WsReply update_resource(const Json& m) {
    if (auto refused = bad_resource_type(m)) return *refused;
    Json* entry = resource(text_of(m, "resource_id"));
    if (!entry) return WsReply::error("not_found", "Unable to find resource_id " + text_of(m, "resource_id"));
    if (m.contains("res_type")) (*entry)["type"] = m["res_type"];
    if (m.contains("url")) (*entry)["url"] = m["url"];
    return WsReply::result(*entry);
  }

  // The is_object guard skips entries from add_resource_entry that are not objects.
  WsReply delete_resource(const Json& m) {
    const std::string id = text_of(m, "resource_id");
    auto it = std::find_if(resources.begin(), resources.end(),
                           [&](const Json& r) { return r.is_object() && text_of(r, "id") == id; });
    if (it == resources.end()) return WsReply::error("not_found", "Unable to find resource_id " + id);
    resources.erase(it);
    return WsReply::result(nullptr);
  }
};

// Handlers capture a weak_ptr, so once no FakeLovelace holds the State they answer unknown_command
// instead of touching freed memory. Queued failures are taken before the schema check, so a
// failure queued by fail_next is returned even for a malformed message.
FakeLovelace::FakeLovelace(FakeHa& ha) : state_(std::make_shared<State>()) {
  using Handler = WsReply (State::*)(const Json&);
  auto list_dashboards = [](State& s, const Json&) { return WsReply::result(s.dashboards); };
  auto list_resources = [](State& s, const Json&) { return WsReply::result(s.resources); };
  auto install = [&](std::string type, std::initializer_list<std::string_view> required,
                     std::initializer_list<std::string_view> optional, std::function<WsReply(State&, const Json&)> run) {
    std::vector<std::string_view> needs(required), may(optional);
    std::weak_ptr<State> weak = state_;
    ha.on_command(type, [weak, type, needs, may, run](const WsCommand& c) {
      auto state = weak.lock();
      if (!state) return WsReply::error("unknown_command", "Unknown command.");
      std::lock_guard lock(state->mu);
      if (auto failure = state->take_failure(type)) return std::move(*failure);
      if (auto refused = schema_refusal(c.message, needs, may)) return std::move(*refused);
      return run(*state, c.message);
    });
  };
  // Adapts a State member function to the (State&, message) shape that install expects.
  auto member = [](Handler h) { return [h](State& s, const Json& m) { return (s.*h)(m); }; };
  install("lovelace/dashboards/list", {}, {}, list_dashboards);
  install("lovelace/dashboards/create", {"url_path", "title"}, {"icon", "require_admin", "show_in_sidebar", "mode"},
          member(&State::create_dashboard));
  install("lovelace/dashboards/update", {"dashboard_id"}, {"title", "icon", "show_in_sidebar", "require_admin"},
          member(&State::update_dashboard));
  install("lovelace/dashboards/delete", {"dashboard_id"}, {}, member(&State::delete_dashboard));
  // force is accepted by the schema check but has no effect.
  install("lovelace/config", {}, {"force", "url_path"}, member(&State::read_config));
  install("lovelace/config/save", {"config"}, {"url_path"}, member(&State::save_config));
  install("lovelace/resources", {}, {}, list_resources);
  install("lovelace/resources/create", {"res_type", "url"}, {}, member(&State::create_resource));
  install("lovelace/resources/update", {"resource_id"}, {"res_type", "url"}, member(&State::update_resource));
  install("lovelace/resources/delete", {"resource_id"}, {}, member(&State::delete_resource));
}

// Runs create_dashboard under the lock but skips install's key check; the hyphen, reserved-path
// and uniqueness rules still apply.
Json FakeLovelace::add_dashboard(std::string_view url_path, std::string_view title) {
  std::lock_guard lock(state_->mu);
  Json fields = {{"url_path", url_path}, {"title", title}};
  WsReply reply = state_->create_dashboard(fields);
  return reply.steps.at(0).value;
}

Json FakeLovelace::dashboards() const {
  std::lock_guard lock(state_->mu);
  return state_->dashboards;
}

// No url_path means the default dashboard; a key with no configuration yields JSON null.
Json FakeLovelace::config(const std::optional<std::string>& url_path) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->configs.find(url_path.value_or(kDefaultKey));
  return it == state_->configs.end() ? Json(nullptr) : it->second;
}

// Stores under any url_path without checking that a dashboard with it exists.
void FakeLovelace::set_config(const std::optional<std::string>& url_path, Json config) {
  std::lock_guard lock(state_->mu);
  state_->configs[url_path.value_or(kDefaultKey)] = std::move(config);
}

// Uses the same id counter as websocket creates.
Json FakeLovelace::add_resource(std::string_view url, std::string_view type) {
  std::lock_guard lock(state_->mu);
  return state_->store_resource(url, type);
}

// Stores the entry exactly as given: no id is assigned and the id counter does not move.
void FakeLovelace::add_resource_entry(Json entry) {
  std::lock_guard lock(state_->mu);
  state_->resources.push_back(std::move(entry));
}

Json FakeLovelace::resources() const {
  std::lock_guard lock(state_->mu);
  return state_->resources;
}

// Each call queues one more reply; the next command of that type receives the oldest one instead
// of being handled.
void FakeLovelace::fail_next(std::string type, FakeHa::WsReply reply) {
  std::lock_guard lock(state_->mu);
  state_->failures[std::move(type)].push_back(std::move(reply));
}

}  // namespace vexa::testing

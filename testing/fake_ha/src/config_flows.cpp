/*
 * Simulates the config and options flow endpoints and the config entry list on a FakeHa server by
 * registering REST and websocket handlers that all share one locked State. Tests first script a
 * list of results per handler name, or per entry id for options flows. A POST to a collection
 * opens a flow and returns the script's first result, each POST to the flow's own path advances
 * one position, and DELETE aborts it. A flow closes itself once it returns a create_entry or abort
 * result. The handlers capture the State by shared pointer, so it lives as long as the registered
 * lambdas do.
 */
#include "fake_ha/config_flows.hpp"

#include <map>
#include <mutex>

#include "vexa/http.hpp"

namespace vexa::testing {
namespace {

using Json = nlohmann::ordered_json;
using HttpReply = FakeHa::HttpReply;

// A flow's own path is the collection plus "/" plus its id, which step and abort strip with
// substr(size + 1).
constexpr std::string_view kConfigFlows = "/api/config/config_entries/flow";
constexpr std::string_view kOptionsFlows = "/api/config/config_entries/options/flow";
constexpr std::string_view kEntries = "/api/config/config_entries/entry";

using vexa::http::percent_decode;

// Only these two result types finish a flow; a non-object result or a missing type leaves it open.
bool ends_flow(const Json& result) {
  const std::string type = result.is_object() ? result.value("type", "") : "";
  return type == "create_entry" || type == "abort";
}

}  // namespace

// All fake data lives here, guarded by mu; every setter and every handler takes the lock before
// touching it.
struct ConfigFlows::State {
  // An open flow holds its id, its own copy of the script taken at start, and the index of the
  // result it returned last.
  struct Flow {
    std::string id;
    std::vector<Json> script;
    std::size_t position = 0;
  };
  std::mutex mu;
  // Keyed by handler name; start looks up the request body's handler field in whichever map it is
  // given.
  std::map<std::string, std::vector<Json>> config_scripts;
  // Keyed by entry id, which options flows send in the same handler field.
  std::map<std::string, std::vector<Json>> options_scripts;
  std::map<std::string, Flow> open;  // by flow id
  // Keeps opening order, because the map sorts ids as strings and "flow-10" would come before
  // "flow-2".
  std::vector<std::string> open_order;
  Json entries = Json::array();
  // When set, every abort hangs, even for unknown ids, since abort checks this before the lookup.
  bool aborts_hang = false;
  bool require_restart = false;
  // Source of flow ids; the first flow after construction or reset is "flow-1".
  int count = 0;

  // The entry with this id (the caller holds the lock).
  Json* entry(std::string_view id) {
    // The returned pointer points into the entries array and is invalid after any change to it.
    for (Json& e : entries)
      if (e.is_object() && e.value("entry_id", "") == id) return &e;
    return nullptr;
  }

  HttpReply delete_entry(const FakeHa::HttpRequest& req) {
    // The id is the percent-decoded rest of the path after the collection's "/", so an id
    // containing a slash must arrive encoded.
    const std::string id = percent_decode(std::string_view(req.path).substr(kEntries.size() + 1));
    std::lock_guard lock(mu);
    Json* found = entry(id);
    if (!found) return HttpReply::json({{"message", "Invalid entry specified"}}, 404);
    // The pointer difference gives the found element's index for erase.
    entries.erase(entries.begin() + (found - &entries[0]));
    return HttpReply::json({{"require_restart", require_restart}});
  }

  FakeHa::WsReply disable_entry(const Json& message) {
    std::lock_guard lock(mu);
    Json* found = entry(message.value("entry_id", ""));
    if (!found) return FakeHa::WsReply::error("not_found", "Config entry not found");
    // The entry lookup comes first, so an unknown id reports not_found even when disabled_by is
    // also missing; a present disabled_by is stored as given, null included.
    if (!message.contains("disabled_by")) return FakeHa::WsReply::error("invalid_format", "required key not provided @ data['disabled_by']");
    (*found)["disabled_by"] = message["disabled_by"];
    return FakeHa::WsReply::result({{"require_restart", require_restart}});
  }

  // The scripted result at the flow's position, with its flow id; ends the flow when it is final.
  HttpReply answer(Flow& flow) {
    // Asking past the end, such as a second step on a two-result script, answers 500 and leaves
    // the flow open.
    if (flow.position >= flow.script.size()) return HttpReply::text("no scripted result", 500);
    // A copy, so adding flow_id never changes the stored script.
    Json result = flow.script[flow.position];
    if (result.is_object()) {
      // Results get the flow's id unless they name one; an explicit null flow_id removes the key,
      // which lets a script send a reply without any flow_id.
      if (!result.contains("flow_id")) result["flow_id"] = flow.id;
      else if (result["flow_id"].is_null()) result.erase("flow_id");
    }
    if (ends_flow(result)) close(flow.id);  // `flow` is gone from here on
    return HttpReply::json(result);
  }

  // By value: `id` may be the closed flow's own member.
  void close(std::string id) {
    open.erase(id);
    std::erase(open_order, id);
  }

  HttpReply start(const std::map<std::string, std::vector<Json>>& scripts, const FakeHa::HttpRequest& req) {
    const Json body = Json::parse(req.body, nullptr, false);
    const std::string handler = body.is_object() && body.contains("handler") && body["handler"].is_string()
                                    ? body["handler"].get<std::string>()
                                    : "";
    std::lock_guard lock(mu);
    auto script = scripts.find(handler);
    if (script == scripts.end()) return HttpReply::json({{"message", "Invalid handler specified"}}, 404);
    // The flow copies the script, so re-scripting the handler later does not change flows already
    // open.
    Flow flow{"flow-" + std::to_string(++count), script->second, 0};
    open[flow.id] = flow;
    open_order.push_back(flow.id);
    // A script whose first result is create_entry or abort closes the flow at once, so it never
    // shows in open_flows.
    return answer(open[flow.id]);
  }

  HttpReply step(std::string_view prefix, const FakeHa::HttpRequest& req) {
    const std::string id = percent_decode(std::string_view(req.path).substr(prefix.size() + 1));
    std::lock_guard lock(mu);
    auto flow = open.find(id);
    if (flow == open.end()) return HttpReply::json({{"message", "Invalid flow specified"}}, 404);
    // Position advances before answering, so the first step after start returns the script's
    // second result; the request body is not read.
    ++flow->second.position;
    return answer(flow->second);
  }

  HttpReply abort(std::string_view prefix, const FakeHa::HttpRequest& req) {
    const std::string id = percent_decode(std::string_view(req.path).substr(prefix.size() + 1));
    std::lock_guard lock(mu);
    if (aborts_hang) return HttpReply::hanging();
    if (!open.contains(id)) return HttpReply::json({{"message", "Invalid flow specified"}}, 404);
    close(id);
    return HttpReply::json({{"message", "Flow aborted"}});
  }
};

ConfigFlows::ConfigFlows(FakeHa& ha) : state_(std::make_shared<State>()) {
  std::shared_ptr<State> s = state_;
  ha.on("POST", std::string(kConfigFlows), [s](const FakeHa::HttpRequest& r) { return s->start(s->config_scripts, r); });
  ha.on("POST", std::string(kOptionsFlows), [s](const FakeHa::HttpRequest& r) { return s->start(s->options_scripts, r); });
  // One pair of step and abort handlers per collection; collection views a constant, so capturing
  // it by value stays valid.
  for (std::string_view collection : {kConfigFlows, kOptionsFlows}) {
    const std::string prefix = std::string(collection) + "/";
    // FakeHa tries exact routes before prefix routes, so a POST to the bare collection reaches
    // start and not step.
    ha.on_prefix("POST", prefix, [s, collection](const FakeHa::HttpRequest& r) { return s->step(collection, r); });
    ha.on_prefix("DELETE", prefix, [s, collection](const FakeHa::HttpRequest& r) { return s->abort(collection, r); });
  }
  ha.on("GET", "/api/config/config_entries/entry", [s](const FakeHa::HttpRequest&) {
    std::lock_guard lock(s->mu);
    return HttpReply::json(s->entries);
  });
  ha.on_prefix("DELETE", std::string(kEntries) + "/", [s](const FakeHa::HttpRequest& r) { return s->delete_entry(r); });
  // Disabling goes over the websocket command rather than REST, using the same entry list.
  ha.on_command("config_entries/disable", [s](const FakeHa::WsCommand& c) { return s->disable_entry(c.message); });
}

// Replaces any earlier script for the handler; flows already open keep their copy.
void ConfigFlows::script(std::string handler, std::vector<Json> results) {
  std::lock_guard lock(state_->mu);
  state_->config_scripts[std::move(handler)] = std::move(results);
}

void ConfigFlows::script_options(std::string entry_id, std::vector<Json> results) {
  std::lock_guard lock(state_->mu);
  state_->options_scripts[std::move(entry_id)] = std::move(results);
}

void ConfigFlows::set_entries(Json entries) {
  std::lock_guard lock(state_->mu);
  state_->entries = std::move(entries);
}

void ConfigFlows::set_require_restart(bool require_restart) {
  std::lock_guard lock(state_->mu);
  state_->require_restart = require_restart;
}

ConfigFlows::Json ConfigFlows::entries() const {
  std::lock_guard lock(state_->mu);
  return state_->entries;
}

void ConfigFlows::set_aborts_hang(bool hang) {
  std::lock_guard lock(state_->mu);
  state_->aborts_hang = hang;
}

// Clears all data and restarts id numbering, but the handlers stay registered with FakeHa.
void ConfigFlows::reset() {
  std::lock_guard lock(state_->mu);
  state_->config_scripts.clear();
  state_->options_scripts.clear();
  state_->open.clear();
  state_->open_order.clear();
  state_->entries = Json::array();
  state_->aborts_hang = false;
  state_->require_restart = false;
  state_->count = 0;
}

// Returns a copy of the ids still open, oldest first.
std::vector<std::string> ConfigFlows::open_flows() const {
  std::lock_guard lock(state_->mu);
  return state_->open_order;
}

}  // namespace vexa::testing

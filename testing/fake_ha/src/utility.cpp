/*
 * Fakes for HACS, the companion component's services, to-do lists and entity exposure, each
 * registering handlers on a FakeHa and keeping its scripted answers in a mutex-guarded State
 * shared with those handlers. The HACS fake lists its repository only after an add, gives it an id
 * only from a chosen list call on, and marks it installed once a download names that id. The
 * companion fake also publishes its services through set_services.
 */
#include "fake_ha/utility.hpp"

#include <utility>

namespace vexa::testing {

using Json = nlohmann::ordered_json;
using HttpReply = FakeHa::HttpReply;
using WsReply = FakeHa::WsReply;

// ---- HACS ----

struct FakeHacs::State {
  std::mutex mu;
  std::string repository;
  Json info = Json::object();
  Json entries = Json::array();
  bool added = false;
  int lists_since_add = 0;
  // Which list call after the add first carries the id; with the defaults, calls 1 and 2 give a
  // null id and calls 3 onward give 4200.
  int id_on_list_call = 3;
  Json id = 4200;
  std::vector<std::string> downloads;
};

FakeHacs::FakeHacs(FakeHa& ha, std::string repository) : state_(std::make_shared<State>()) {
  state_->repository = std::move(repository);
  auto s = state_;
  ha.on_command("hacs/info", [s](const FakeHa::WsCommand&) {
    std::lock_guard lock(s->mu);
    return WsReply::result(s->info);
  });
  ha.on_command("hacs/repositories/list", [s](const FakeHa::WsCommand&) {
    std::lock_guard lock(s->mu);
    Json list = s->entries;
    if (s->added) {
      // Never reset, so later adds do not restart the count.
      ++s->lists_since_add;
      Json entry = {{"full_name", s->repository},
                    {"id", s->lists_since_add >= s->id_on_list_call ? s->id : Json(nullptr)},
                    {"installed", false}};
      for (const auto& id : s->downloads)
        if (entry["id"].is_string() ? entry["id"] == id : entry["id"].dump() == id) entry["installed"] = true;
      list.push_back(std::move(entry));
    }
    return WsReply::result(std::move(list));
  });
  ha.on_command("hacs/repositories/add", [s](const FakeHa::WsCommand&) {
    std::lock_guard lock(s->mu);
    // The message is ignored; only the flag changes, so repeated adds act like one.
    s->added = true;
    return WsReply::result(nullptr);
  });
  ha.on_command("hacs/repository/download", [s](const FakeHa::WsCommand& c) {
    std::lock_guard lock(s->mu);
    const Json repository = c.message.value("repository", Json(nullptr));
    // A missing repository is recorded as "null".
    s->downloads.push_back(repository.is_string() ? repository.get<std::string>() : repository.dump());
    return WsReply::result(nullptr);
  });
}

void FakeHacs::set_info(Json info) {
  std::lock_guard lock(state_->mu);
  state_->info = std::move(info);
}

void FakeHacs::set_entries(Json entries) {
  std::lock_guard lock(state_->mu);
  state_->entries = std::move(entries);
}

void FakeHacs::set_id_on_list_call(int call, Json id) {
  std::lock_guard lock(state_->mu);
  state_->id_on_list_call = call;
  state_->id = std::move(id);
}

std::vector<std::string> FakeHacs::downloads() const {
  std::lock_guard lock(state_->mu);
  return state_->downloads;
}

// ---- the companion component ----

struct FakeCompanion::State {
  std::mutex mu;
  std::map<std::string, Json> answers;
};

FakeCompanion::FakeCompanion(FakeHa& ha, Json other_services) : state_(std::make_shared<State>()) {
  // A non-array list of other services is dropped, leaving only the companion's own domain.
  Json services = other_services.is_array() ? std::move(other_services) : Json::array();
  Json own = Json::object();
  for (const char* name : {"list_files", "read_file", "write_file", "delete_file"})
    own[name] = {{"name", name}, {"description", ""}, {"fields", Json::object()}};
  // The companion's domain comes after the others.
  services.push_back({{"domain", "domobridge_tools"}, {"services", std::move(own)}});
  ha.set_services(std::move(services));

  auto s = state_;
  ha.on_prefix("POST", "/api/services/domobridge_tools/", [s](const FakeHa::HttpRequest& req) {
    // The query must be exactly this text; any other query, including extra parameters, gets a
    // 400.
    if (req.query != "return_response=true")
      return HttpReply::text("Service call requires responses but caller did not ask for responses", 400);
    // The service is the rest of the path, e.g. ".../domobridge_tools/read_file" gives
    // "read_file".
    const std::string service = req.path.substr(std::string("/api/services/domobridge_tools/").size());
    std::lock_guard lock(s->mu);
    auto it = s->answers.find(service);
    // An unscripted service answers {"success": true}.
    Json response = it != s->answers.end() ? it->second : Json{{"success", true}};
    return HttpReply::json({{"changed_states", Json::array()}, {"service_response", std::move(response)}});
  });
}

void FakeCompanion::answer(const std::string& service, Json service_response) {
  std::lock_guard lock(state_->mu);
  state_->answers[service] = std::move(service_response);
}

// ---- to-do lists ----

struct FakeTodoLists::State {
  std::mutex mu;
  std::map<std::string, Json> replies;
};

FakeTodoLists::FakeTodoLists(FakeHa& ha) : state_(std::make_shared<State>()) {
  auto s = state_;
  ha.on_command("todo/item/list", [s](const FakeHa::WsCommand& c) {
    std::lock_guard lock(s->mu);
    auto it = s->replies.find(c.message.value("entity_id", ""));
    // An entity with no scripted reply is refused as not found.
    if (it == s->replies.end()) return WsReply::error("not_found", "Entity not found");
    return WsReply::result(it->second);
  });
}

void FakeTodoLists::set_reply(const std::string& entity_id, Json reply) {
  std::lock_guard lock(state_->mu);
  state_->replies[entity_id] = std::move(reply);
}

// ---- exposure ----

void serve_exposure(FakeHa& ha, Json exposed_entities) {
  // One fixed reply, built now and returned on every call.
  ha.on_command("homeassistant/expose_entity/list",
                WsReply::result({{"exposed_entities", std::move(exposed_entities)}}));
}

}  // namespace vexa::testing

/*
 * Fakes of the Supervisor proxy and the backup manager, both answering websocket commands
 * registered on a FakeHa. FakeSupervisor records every supervisor/api command and forwards it to
 * the handler registered for its method and endpoint. FakeBackupManager answers the backup
 * commands from one mutex-guarded State: backup/generate starts a job, and later backup/info polls
 * advance it until it stores a backup or fails. The handlers capture a shared_ptr to State, so
 * they keep working after the fake object itself is gone.
 */
#include "fake_ha/supervisor.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace vexa::testing {

using Json = nlohmann::ordered_json;
using WsReply = FakeHa::WsReply;

// ---- the Supervisor ----

struct FakeSupervisor::State {
  std::mutex mu;
  // Keyed by the exact method and endpoint pair; registering the same pair again replaces the
  // earlier handler.
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<Json> requests;
};

FakeSupervisor::FakeSupervisor(FakeHa& ha) : state_(std::make_shared<State>()) {
  auto s = state_;
  ha.on_command("supervisor/api", [s](const FakeHa::WsCommand& c) {
    const std::string method = c.message.value("method", "");
    const std::string endpoint = c.message.value("endpoint", "");
    Handler handler;
    {
      std::lock_guard lock(s->mu);
      // Every request is recorded, including those that end in the 404 error below.
      s->requests.push_back(c.message);
      auto it = s->routes.find({method, endpoint});
      // The handler is copied out and called after the lock is released, so a handler may itself
      // call on() or requests() without deadlocking on the non-recursive mutex.
      if (it != s->routes.end()) handler = it->second;
    }
    if (handler) return handler(c);
    // An unrouted endpoint "/backups" gives "404: Not Found /backups".
    return WsReply::error("unknown_error", "404: Not Found " + endpoint);
  });
}

void FakeSupervisor::on(std::string method, std::string endpoint, Json data) {
  on(std::move(method), std::move(endpoint), WsReply::result(std::move(data)));
}

void FakeSupervisor::on(std::string method, std::string endpoint, FakeHa::WsReply reply) {
  // The reply is captured by value, so the same reply is returned on every call.
  on(std::move(method), std::move(endpoint), Handler([reply](const FakeHa::WsCommand&) { return reply; }));
}

void FakeSupervisor::on(std::string method, std::string endpoint, Handler handler) {
  std::lock_guard lock(state_->mu);
  state_->routes[{std::move(method), std::move(endpoint)}] = std::move(handler);
}

std::vector<Json> FakeSupervisor::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

// ---- the backup manager ----

struct FakeBackupManager::State {
  std::mutex mu;
  // When absent, the config reply carries no password member.
  std::optional<std::string> password;
  // When set, this replaces the whole built config reply, password included.
  std::optional<WsReply> config_reply;
  Json backups = Json::array();
  Json last_event = nullptr;
  // One Run for each generate call in turn, the last repeating for later calls; never empty,
  // because set_generate_runs ignores an empty list.
  std::vector<Run> runs{Run{}};
  std::optional<WsReply> generate_reply;
  std::optional<WsReply> info_reply;
  WsReply restore_reply = WsReply::result(nullptr);
  std::vector<std::string> agents{"hassio.local"};
  // Counts accepted generate calls and numbers jobs and backups from 1.
  int generates = 0;
  // The backup being made: its name, its number, the polls left and how it ends.
  struct Job {
    std::string name;
    std::string agent;
    int number = 0;
    int polls_left = 0;
    Run::End end = Run::End::Stored;
  };
  std::optional<Job> job;

  // One backup/info answer; a running job advances by one poll.
  Json info() {
    std::string state = "idle";
    if (job) {
      // Each poll uses up one count. With polls 2 and end Stored, the first poll leaves 1 and
      // answers create_backup; the second reaches 0, appends "new-1" and answers idle. With polls
      // 0, the first poll completes at once. Never stays in progress for good.
      if (job->polls_left > 0) --job->polls_left;
      if (job->polls_left > 0 || job->end == Run::End::Never) {
        state = "create_backup";
        last_event = {{"manager_state", "create_backup"}, {"stage", "home_assistant"}, {"state", "in_progress"}};
      } else if (job->end == Run::End::Failed) {
        last_event = {{"manager_state", "create_backup"}, {"stage", nullptr}, {"state", "failed"}};
        job.reset();
      } else {
        // The stored backup gets a fixed date and lists only the job's agent, marked protected
        // with size 1024.
        backups.push_back({{"backup_id", "new-" + std::to_string(job->number)},
                           {"name", job->name},
                           {"date", "2024-01-01T00:00:00+00:00"},
                           {"agents", {{job->agent, {{"protected", true}, {"size", 1024}}}}}});
        last_event = {{"manager_state", "create_backup"}, {"stage", nullptr}, {"state", "completed"}};
        job.reset();
      }
    }
    Json out = Json::object();
    // On the completing poll this already holds the new backup.
    out["backups"] = backups;
    out["last_action_event"] = last_event;
    out["state"] = state;
    return out;
  }
};

FakeBackupManager::FakeBackupManager(FakeHa& ha) : state_(std::make_shared<State>()) {
  auto s = state_;
  ha.on_command("backup/config/info", [s](const FakeHa::WsCommand&) {
    std::lock_guard lock(s->mu);
    // A scripted reply bypasses the password as well.
    if (s->config_reply) return *s->config_reply;
    Json create = {{"agent_ids", Json::array({"hassio.local"})}, {"include_database", true}};
    if (s->password) create["password"] = *s->password;
    return WsReply::result({{"config", {{"create_backup", std::move(create)}, {"retention", Json::object()}}}});
  });
  ha.on_command("backup/agents/info", [s](const FakeHa::WsCommand&) {
    std::lock_guard lock(s->mu);
    Json agents = Json::array();
    // The name is the text after the first '.', e.g. "hassio.local" gives "local"; with no '.',
    // find gives npos, which wraps to 0 after the +1, so the name is the whole id.
    for (const auto& id : s->agents) agents.push_back({{"agent_id", id}, {"name", id.substr(id.find('.') + 1)}});
    return WsReply::result({{"agents", std::move(agents)}});
  });
  ha.on_command("backup/generate", [s](const FakeHa::WsCommand& c) {
    std::lock_guard lock(s->mu);
    // As Home Assistant: at least one of the agents asked for must be one it has.
    std::string agent;
    std::string asked;
    // asked quotes every requested id for the error, e.g. ['a.x', 'b.y']; non-string ids show as
    // ''. The job uses the first id that is a known agent.
    for (const Json& id : c.message.value("agent_ids", Json::array())) {
      const std::string text = id.is_string() ? id.get<std::string>() : "";
      asked += (asked.empty() ? "'" : ", '") + text + "'";
      if (agent.empty() && std::find(s->agents.begin(), s->agents.end(), text) != s->agents.end()) agent = text;
    }
    if (agent.empty())
      return WsReply::error("home_assistant_error",
                            "At least one available backup agent must be selected, got [" + asked + "]");
    const bool supervised = std::find(s->agents.begin(), s->agents.end(), "hassio.local") != s->agents.end();
    // Add-ons are refused only when "hassio.local" is not among the agents.
    if (!supervised && c.message.value("include_all_addons", false))
      return WsReply::error("home_assistant_error", "Addons and folders are not supported by core backup");
    // The number and job are taken before the scripted reply is checked, so even a scripted error
    // starts a job and uses up a Run.
    const int number = ++s->generates;
    // Clamped: with runs {A, B}, calls 1, 2 and 3 get A, B and B.
    const Run run = s->runs[std::min<std::size_t>(number - 1, s->runs.size() - 1)];
    // A new generate replaces any running job, which is then never stored.
    s->job = State::Job{c.message.value("name", ""), agent, number, run.polls, run.end};
    if (s->generate_reply) return *s->generate_reply;
    return WsReply::result({{"backup_job_id", "job-" + std::to_string(number)}});
  });
  ha.on_command("backup/info", [s](const FakeHa::WsCommand&) {
    std::lock_guard lock(s->mu);
    // While a scripted reply is set, info() is not called, so a running job does not advance.
    if (s->info_reply) return *s->info_reply;
    return WsReply::result(s->info());
  });
  ha.on_command("backup/restore", [s](const FakeHa::WsCommand& c) {
    std::lock_guard lock(s->mu);
    // Home Assistant looks the agent up among its own: an unknown one is an unknown error.
    if (std::find(s->agents.begin(), s->agents.end(), c.message.value("agent_id", "")) == s->agents.end())
      return WsReply::error("unknown_error", "Unknown error");
    return s->restore_reply;
  });
}

void FakeBackupManager::set_password(std::optional<std::string> password) {
  std::lock_guard lock(state_->mu);
  state_->password = std::move(password);
}

void FakeBackupManager::set_agents(std::vector<std::string> agents) {
  std::lock_guard lock(state_->mu);
  // Affects agents/info, generate and restore, but the config reply still names only
  // "hassio.local".
  state_->agents = std::move(agents);
}

void FakeBackupManager::set_config_reply(FakeHa::WsReply reply) {
  std::lock_guard lock(state_->mu);
  state_->config_reply = std::move(reply);
}

void FakeBackupManager::add_backup(Json backup) {
  std::lock_guard lock(state_->mu);
  state_->backups.push_back(std::move(backup));
}

void FakeBackupManager::set_last_event(Json event) {
  std::lock_guard lock(state_->mu);
  state_->last_event = std::move(event);
}

void FakeBackupManager::set_generate_runs(std::vector<Run> runs) {
  std::lock_guard lock(state_->mu);
  // An empty list is ignored, keeping the index in generate within range.
  if (!runs.empty()) state_->runs = std::move(runs);
}

void FakeBackupManager::set_generate_reply(FakeHa::WsReply reply) {
  std::lock_guard lock(state_->mu);
  state_->generate_reply = std::move(reply);
}

void FakeBackupManager::set_info_reply(FakeHa::WsReply reply) {
  std::lock_guard lock(state_->mu);
  state_->info_reply = std::move(reply);
}

void FakeBackupManager::set_restore_reply(FakeHa::WsReply reply) {
  std::lock_guard lock(state_->mu);
  state_->restore_reply = std::move(reply);
}

FakeBackupManager::Json FakeBackupManager::backups() const {
  std::lock_guard lock(state_->mu);
  return state_->backups;
}

}  // namespace vexa::testing

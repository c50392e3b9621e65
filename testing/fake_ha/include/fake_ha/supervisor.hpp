#pragma once
// Home Assistant as the Supervisor tools of domobridge meet it, installed on a FakeHa: the Supervisor
// behind "supervisor/api", and the backup manager. Each fixture keeps its state behind a shared
// pointer, so the handlers it installs stay valid whatever is destroyed first.
//
//   FakeHa ha;
//   FakeSupervisor supervisor(ha);
//   supervisor.on("get", "/addons", {{"addons", Json::array()}});      // the Supervisor's "data"
//   supervisor.on("get", "/addons/x/info", FakeHa::WsReply::error("unknown_error", "Addon x does not exist"));
//
//   FakeBackupManager backups(ha);
//   backups.set_password("secret");
//   backups.set_generate_run({.polls = 2});     // stored after two backup/info polls
//   backups.set_restore_reply(FakeHa::WsReply::drop());
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

// "supervisor/api", routed by its "method" and "endpoint" members. A request without a route is
// answered as Home Assistant answers a Supervisor error: {"code": "unknown_error", "message": ...}.
class FakeSupervisor {
 public:
  using Json = nlohmann::ordered_json;
  using Handler = std::function<FakeHa::WsReply(const FakeHa::WsCommand&)>;

  explicit FakeSupervisor(FakeHa& ha);

  // The Supervisor answers with `data`: the command's result.
  void on(std::string method, std::string endpoint, Json data);
  void on(std::string method, std::string endpoint, FakeHa::WsReply reply);
  void on(std::string method, std::string endpoint, Handler handler);

  // The "supervisor/api" messages received, parsed, in order.
  std::vector<Json> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Home Assistant's backup manager: "backup/config/info", "backup/generate", "backup/info" and
// "backup/restore". Before any generate the manager is idle with `set_last_event` as its last action
// (none by default) and lists the stored backups. A generate answers {"backup_job_id": "job-<n>"}
// and runs for `polls` backup/info calls ("create_backup", last action "in_progress"), then ends as
// the run says: stored (the backup is appended with the id "new-<n>", the name sent, the date
// "2024-01-01T00:00:00+00:00" and a protected local entry of size 1024), failed, or never.
class FakeBackupManager {
 public:
  using Json = nlohmann::ordered_json;

  struct Run {
    int polls = 1;
    enum class End { Stored, Failed, Never } end = End::Stored;
  };

  explicit FakeBackupManager(FakeHa& ha);

  // The backup agents the installation has (backup/agents/info): "hassio.local" by default, as with
  // a Supervisor; a core installation has "backup.local". A generate naming none of them is refused
  // as Home Assistant refuses it, and so is a restore from another agent; without "hassio.local" a
  // generate with include_all_addons is refused too, as core refuses add-ons.
  void set_agents(std::vector<std::string> agents);
  // The default password of automatic backups; nullopt leaves it out of the configuration.
  void set_password(std::optional<std::string> password);
  void set_config_reply(FakeHa::WsReply reply);  // replaces the configuration answer
  void add_backup(Json backup);
  void set_last_event(Json event);
  // How each generate runs, in order; the last one repeats.
  void set_generate_runs(std::vector<Run> runs);
  void set_generate_run(Run run) { set_generate_runs({run}); }
  void set_generate_reply(FakeHa::WsReply reply);  // replaces the generate answer (the run still starts)
  void set_info_reply(FakeHa::WsReply reply);      // replaces every backup/info answer
  // The restore's answer (default: a result of null).
  void set_restore_reply(FakeHa::WsReply reply);

  Json backups() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vexa::testing

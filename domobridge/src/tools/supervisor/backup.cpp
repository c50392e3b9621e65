// ha_backup_create and ha_backup_restore.
#include "tools/supervisor/backup.hpp"

#include <ctime>
#include <set>

#include "client/commands/supervisor.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"
#include "util/restart.hpp"
#include "vexa/log.hpp"

namespace domobridge::tools::backup {

namespace {

// The agent of the installation's local backup store, from the agents it has: "hassio.local" where
// a Supervisor keeps the backups, else the core's "backup.local" (Home Assistant refuses a backup
// to an agent it does not have).
vexa::Result<std::string> local_backup_agent(WsPool& ws) {
  auto answer = ws.command(ha::commands::backup_agents_info());
  if (!answer) return vexa::fail(answer.error());
  const Json* agents = util::member(*answer, "agents");
  if (!agents) return std::string(ha::commands::kCoreLocalBackupAgent);
  for (const Json& agent : util::as_list(*agents)) {
    if (util::text_member(agent, "agent_id") == ha::commands::kLocalBackupAgent)
      return std::string(ha::commands::kLocalBackupAgent);
  }
  return std::string(ha::commands::kCoreLocalBackupAgent);
}

// A bound on the clock time of one wait that its 60 polls never reach (each is a pause and one
// command of at most the pool's time limit): the wait ends by its count of polls, as it counts only
// its pauses.
constexpr std::chrono::milliseconds kWaitBound = std::chrono::hours(1);

const Json& backups_of(const Json& info) {
  static const Json empty = Json::array();
  const Json* backups = util::member(info, "backups");
  return backups && backups->is_array() ? *backups : empty;
}

// The ids of the backups stored before a backup is started: a backup of the same name found later
// counts only when its id is not among them.
std::set<std::string> backup_ids(const Json& info) {
  std::set<std::string> ids;
  for (const auto& backup : backups_of(info)) {
    const Json* id = util::member(backup, "backup_id");
    if (id && id->is_string()) ids.insert(id->get<std::string>());
  }
  return ids;
}

std::string_view last_action_state(const Json& info) {
  const Json* event = util::member(info, "last_action_event");
  return event ? util::text_member(*event, "state") : std::string_view();
}

struct Wait {
  enum class End { Stored, Failed, TimedOut, Cancelled } end = End::TimedOut;
  Json backup;  // the stored backup, when Stored
  std::uint64_t elapsed_seconds = 0;
};

// Waits for the backup named `name` with an id not in `known` to be stored: a poll of "backup/info"
// every two seconds, at most kMaxPolls. A failed poll counts and is passed over. A failed last action
// ends the wait only while the manager is idle: while a backup runs, it is an earlier backup's.
Wait wait_for_backup(const ToolHandles& h, const std::string& name, const std::set<std::string>& known) {
  Wait wait;
  int polls = 0;
  // poll_until pauses after each attempt that decided nothing, so the pause before the first poll
  // is taken here.
  h.clock.sleep_for(kPollInterval);
  const auto end = util::poll_until(h.clock, kWaitBound, kPollInterval, [&] {
    ++polls;
    auto info = h.ws.command(ha::commands::backup_info());
    if (info && util::text_member(*info, "state") == "idle") {
      const std::string_view last = last_action_state(*info);
      if (last == "completed") {
        for (const auto& backup : backups_of(*info)) {
          const Json* id = util::member(backup, "backup_id");
          if (util::text_member(backup, "name") == name && id && id->is_string() &&
              !known.contains(id->get<std::string>())) {
            wait.end = Wait::End::Stored;
            wait.backup = backup;
            return true;
          }
        }
      } else if (last == "failed") {
        wait.end = Wait::End::Failed;
        return true;
      }
    }
    return polls == kMaxPolls;
  }, h.cancelled);
  if (end == util::PollEnd::Cancelled) wait.end = Wait::End::Cancelled;
  wait.elapsed_seconds = 2 * static_cast<std::uint64_t>(polls);
  return wait;
}

std::string job_id_of(const Json& reply) { return std::string(util::text_member(reply, "backup_job_id")); }

vexa::Error cancelled_error() { return vexa::Error("Backup wait cancelled", vexa::ErrorKind::Cancelled); }

// The stored backup of the local store with this id (the first one), if any.
const Json* find_backup(const Json& info, std::string_view backup_id) {
  for (const auto& backup : backups_of(info)) {
    const Json* id = util::member(backup, "backup_id");
    if (id && id->is_string() && id->get_ref<const std::string&>() == backup_id) return &backup;
  }
  return nullptr;
}

// Add-ons exist only where a Supervisor runs them: a core installation refuses a backup of add-ons
// ("Addons and folders are not supported by core backup").
bool has_addons(std::string_view agent) { return agent == ha::commands::kLocalBackupAgent; }

// The backup's entry of the local agent, or null.
const Json* local_agent(const Json& backup, std::string_view agent_id) {
  const Json* agents = util::member(backup, "agents");
  return agents ? util::member(*agents, agent_id) : nullptr;
}

bool is_protected(const Json& backup, std::string_view agent_id) {
  const Json* agent = local_agent(backup, agent_id);
  const Json* flag = agent ? util::member(*agent, "protected") : nullptr;
  return flag && flag->is_boolean() && flag->get<bool>();
}

// ---- the safety backup before a restore ----

struct Safety {
  std::optional<std::string> backup_id;  // set when the safety backup is stored
  std::optional<Json> refusal;           // the answer when it is not
};

Safety safety_backup(const ToolHandles& h, const params::BackupRestoreParams& p,
                     const vexa::Result<std::optional<std::string>>& password, const Json& info,
                     const std::string& agent) {
  auto not_made = [&](const std::string& reason) {
    VLOG_WARN(kLogTarget, "No safety backup created before restore ({}). Nothing was restored.", reason);
    return Safety{std::nullopt,
                  error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                                 "No safety backup could be created before restore (" + reason +
                                     "). Nothing was restored.",
                                 {"Fix the backup problem, or make a backup with ha_backup_create, then try the "
                                  "restore again"},
                                 Json{{"backup_id", p.backup_id}})};
  };
  if (!password) return not_made("failed to read backup config: " + password.error().message);
  if (!*password) return not_made("no default backup password configured in Home Assistant");

  const std::string name = "PreRestore_Safety_" + time_stamp(h.clock);
  auto generated = h.ws.command(ha::commands::backup_generate(name, **password, true, agent, has_addons(agent)));
  if (!generated) return not_made(generated.error().message);
  const Json* job = util::member(*generated, "backup_job_id");
  if (!job || !job->is_string()) return not_made("backup/generate returned no backup_job_id");
  const std::string job_id = job->get<std::string>();

  const Wait wait = wait_for_backup(h, name, backup_ids(info));
  switch (wait.end) {
    case Wait::End::Stored:
      return Safety{std::string(util::text_member(wait.backup, "backup_id")), std::nullopt};
    case Wait::End::Failed:
      return Safety{std::nullopt, error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                                                 "The safety backup before restore failed. Nothing was restored.",
                                                 {"Check Home Assistant logs for backup errors"},
                                                 Json{{"backup_id", p.backup_id}, {"safety_backup_job_id", job_id}})};
    case Wait::End::TimedOut:
      return Safety{std::nullopt,
                    error_response(ToolErrorCode::TIMEOUT_OPERATION,
                                   "The safety backup before restore did not finish within " +
                                       std::to_string(2 * kMaxPolls) + " seconds. Nothing was restored.",
                                   {"The safety backup may still be in progress. Check Home Assistant backup status, "
                                    "then try the restore again."},
                                   Json{{"backup_id", p.backup_id},
                                        {"safety_backup_job_id", job_id},
                                        {"safety_backup_name", name}})};
    case Wait::End::Cancelled:
      break;
  }
  return Safety{};
}

}  // namespace

vexa::Result<std::optional<std::string>> default_backup_password(WsPool& ws) {
  auto reply = ws.command(ha::commands::backup_config_info());
  if (!reply) return vexa::fail(reply.error());
  const Json* config = util::member(*reply, "config");
  const Json* create = config ? util::member(*config, "create_backup") : nullptr;
  const Json* password = create ? util::member(*create, "password") : nullptr;
  if (password && password->is_string()) return password->get<std::string>();
  return std::optional<std::string>();
}

std::string time_stamp(const util::Clock& clock) {
  const std::time_t now = util::Clock::Wall::to_time_t(clock.wall_now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d_%H:%M:%S", &local);
  return std::string(text, n);
}

vexa::Result<Json> create_backup(const ToolHandles& h, const params::BackupCreateParams& p) {
  auto password = default_backup_password(h.ws);
  if (!password) {
    return error_with_suggestion(ToolErrorCode::SERVICE_CALL_FAILED,
                                 "Failed to retrieve backup configuration: " + password.error().message);
  }
  if (!*password) {
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "No default backup password configured in Home Assistant",
                          {"Configure automatic backups in Home Assistant settings to set a default password"});
  }
  const std::string name = p.name ? *p.name : "MCP_Backup_" + time_stamp(h.clock);
  auto agent = local_backup_agent(h.ws);
  if (!agent) return vexa::fail(agent.error());

  // The backups stored before this one: an older backup of the same name is not this call's.
  auto before = h.ws.command(ha::commands::backup_info());
  if (!before) return vexa::fail(before.error());
  auto generated = h.ws.command(ha::commands::backup_generate(name, **password, false, *agent, has_addons(*agent)));
  if (!generated) return vexa::fail(generated.error());
  const std::string job_id = job_id_of(*generated);

  const Wait wait = wait_for_backup(h, name, backup_ids(*before));
  switch (wait.end) {
    case Wait::End::Failed:
      return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Backup creation failed",
                            {"Check Home Assistant logs for backup errors"}, Json{{"backup_job_id", job_id}});
    case Wait::End::TimedOut:
      return error_response(ToolErrorCode::TIMEOUT_OPERATION,
                            "Backup creation timed out after " + std::to_string(2 * kMaxPolls) + " seconds",
                            {"Backup may still be in progress. Check Home Assistant backup status."},
                            Json{{"backup_job_id", job_id}, {"name", name}});
    case Wait::End::Cancelled:
      return vexa::fail(cancelled_error());
    case Wait::End::Stored:
      break;
  }
  const Json* stored = local_agent(wait.backup, *agent);
  Json out = Json::object();
  out["backup_id"] = std::string(util::text_member(wait.backup, "backup_id"));
  out["backup_job_id"] = job_id;
  out["name"] = name;
  out["date"] = util::copy_member(wait.backup, "date");
  out["size_bytes"] = stored ? util::copy_member(*stored, "size") : Json(nullptr);
  out["status"] = "Backup completed successfully";
  out["duration_seconds"] = wait.elapsed_seconds;
  out["note"] = "Backup uses your Home Assistant's default backup password";
  out["created"] = true;
  return success_response(std::move(out));
}

vexa::Result<Json> restore_backup(const ToolHandles& h, const params::BackupRestoreParams& p) {
  if (!p.confirm) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Restore not confirmed. Set confirm=true to proceed. This is a DESTRUCTIVE operation.",
                          {"Call ha_backup_restore with confirm=true to proceed",
                           "This will restart Home Assistant and restore from the specified backup",
                           "Any changes made after the backup was created will be LOST"},
                          Json{{"backup_id", p.backup_id}});
  }
  auto info = h.ws.command(ha::commands::backup_info());
  if (!info) return vexa::fail(info.error());
  const Json* backup = find_backup(*info, p.backup_id);
  if (!backup) {
    return error_response(ToolErrorCode::RESOURCE_NOT_FOUND, "Backup '" + p.backup_id + "' not found",
                          {"Use ha_backup_create() to list available backups"}, Json{{"backup_id", p.backup_id}});
  }
  auto agent = local_backup_agent(h.ws);
  if (!agent) return vexa::fail(agent.error());
  const bool protected_backup = is_protected(*backup, *agent);

  // One lookup serves the safety backup and, for a protected backup, the restore.
  const auto password = default_backup_password(h.ws);
  Safety safety = safety_backup(h, p, password, *info, *agent);
  if (safety.refusal) return std::move(*safety.refusal);
  if (!safety.backup_id) return vexa::fail(cancelled_error());

  const std::optional<std::string> restore_password =
      protected_backup && password && *password ? **password : std::optional<std::string>();
  auto restored = h.ws.command(ha::commands::backup_restore(p.backup_id, *agent, restore_password, p.restore_database));

  Json out = Json::object();
  out["backup_id"] = p.backup_id;
  if (restored) {
    out["status"] = "Restore initiated - Home Assistant will restart";
  } else if (util::restart_probably_started(restored.error())) {
    // The command was written and the connection went down before the answer: Home Assistant
    // restarts to restore. Sending it again could restore twice.
    out["status"] = "Restore probably started - Home Assistant closed the connection before answering, as it does "
                    "when it restarts to restore";
  } else {
    return vexa::fail(restored.error());
  }
  out["safety_backup_id"] = *safety.backup_id;
  out["restore_database"] = p.restore_database;
  out["warning"] = restored ? "Home Assistant is restarting. Connection will be temporarily lost."
                            : "Do not send the restore again. Wait until Home Assistant is back, then check it.";
  out["note"] = "A safety backup was created before restore. You can restore from it if needed.";
  out["restoring"] = true;
  out["result"] = restored ? std::move(*restored) : Json(nullptr);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::backup

namespace domobridge::tools {

BodyResult run_ha_backup_create(const ToolHandles& h, params::BackupCreateParams&& p) {
  return backup::create_backup(h, p);
}

BodyResult run_ha_backup_restore(const ToolHandles& h, params::BackupRestoreParams&& p) {
  return backup::restore_backup(h, p);
}

}  // namespace domobridge::tools

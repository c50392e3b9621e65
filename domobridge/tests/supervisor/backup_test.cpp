// ha_backup_create and ha_backup_restore against the fake backup manager, with the fake clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "supervisor_fixture.hpp"
#include "tools/supervisor/backup.hpp"
#include "vexa/testing/log_capture.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Run = FakeBackupManager::Run;

// Used as the default backup password in the fake manager, and searched for in logs and results to
// prove it never appears there.
constexpr const char* kPassword = "s3cret-pw";

class Backups : public SupervisorFixture {
 protected:
  // Generated names such as MCP_Backup_2024-01-01_00:00:00 come from local time, so the zone is
  // pinned and a password is set so that creates proceed by default.
  Backups() {
    // Time stamps in UTC, whatever the machine's zone.
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ after setenv; without it local time could still follow
    // the previous zone.
    tzset();
    backups.set_password(kPassword);
  }

  // Copies the raw WebSocket messages as sent, ids included, so tests can compare exact wire text
  // and order.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& raw : ha.ws_commands_raw()) out.push_back(raw);
    return out;
  }
  // Counts the recorded commands of one type; each comparison adds 1 or 0.
  int count(const std::string& type) const {
    int n = 0;
    for (const auto& t : command_types()) n += t == type;
    return n;
  }

  // Built after the base fixture, so ha already exists when the manager registers its handlers on
  // it.
  FakeBackupManager backups{ha};
};

// The create sequence is: config (for the password), agents, a backup list taken before starting,
// generate, then one backup/info poll every 2 s. Polling stops only when a backup that was not in
// the earlier list appears, so the older "nightly" is ignored, and so is the earlier failed event.
// With three polls, duration_seconds is 3 × 2 s = 6 on the fake clock.
TEST_F(Backups, CreateWaitsForItsOwnBackup) {
  // An older backup of the same name is not this call's.
  backups.add_backup({{"backup_id", "old"}, {"name", "nightly"}, {"date", "2023"}});
  // This failure is already present before the generate, so it must not end the wait.
  backups.set_last_event({{"state", "failed"}});  // an earlier failure, before this backup ran
  // The fake reports the new backup as finished on the third poll.
  backups.set_generate_run({.polls = 3});
  EXPECT_EQ(result_text(call_tool("ha_backup_create", {{"name", "nightly"}})), R"j({
  "success": true,
  "backup_id": "new-1",
  "backup_job_id": "job-1",
  "name": "nightly",
  "date": "2024-01-01T00:00:00+00:00",
  "size_bytes": 1024,
  "status": "Backup completed successfully",
  "duration_seconds": 6,
  "note": "Backup uses your Home Assistant's default backup password",
  "created": true
})j");
  // The generate asks for the hassio.local agent, no database and all add-ons.
  EXPECT_THAT(commands(),
              ElementsAre(R"({"id":1,"type":"backup/config/info"})", R"({"id":2,"type":"backup/agents/info"})",
                          R"({"id":3,"type":"backup/info"})",
                          R"({"id":4,"type":"backup/generate","name":"nightly","password":"s3cret-pw",)"
                          R"("agent_ids":["hassio.local"],"include_homeassistant":true,"include_database":false,)"
                          R"("include_all_addons":true})",
                          R"({"id":5,"type":"backup/info"})", R"({"id":6,"type":"backup/info"})",
                          R"({"id":7,"type":"backup/info"})"));
  // One 2 s sleep before each poll, as measured by the fake clock.
  EXPECT_THAT(clock->sleeps(), ElementsAre(2000ms, 2000ms, 2000ms));
}

// With no hassio.local agent the local agent backup.local is chosen, and include_all_addons is
// false.
TEST_F(Backups, ACoreInstallationBacksUpToItsOwnLocalAgent) {
  // Without a Supervisor there is no hassio.local: Home Assistant refuses a backup to it.
  backups.set_agents({"backup.local", "cloud.cloud"});
  // Only backup.local and cloud.cloud are offered.
  const Json out = result_json(call_tool("ha_backup_create", {{"name", "core"}}));
  EXPECT_EQ(out["success"], true) << text(out);
  // size_bytes comes from the fake's record of the new backup.
  EXPECT_EQ(out["size_bytes"], 1024);
  // Without a Supervisor there are no add-ons either: core refuses a backup that asks for them.
  EXPECT_THAT(commands().at(3), HasSubstr(R"("agent_ids":["backup.local"],"include_homeassistant":true,)"
                                          R"("include_database":false,"include_all_addons":false})"));
  // The stored backup lists only the chosen agent, marked protected because a password was sent.
  EXPECT_EQ(text(backups.backups()[0]["agents"]), R"({"backup.local":{"protected":true,"size":1024}})");

  // The agents cannot be read: nothing is started.
  ha.on_command("backup/agents/info", FakeHa::WsReply::error("unknown_error", "down"));
  // A failed agents query stops the create before any generate, as an RPC error.
  EXPECT_THAT(result_text(call_tool("ha_backup_create", {{"name", "n"}})),
              ::testing::StartsWith("error -32603: WS command 'backup/agents/info' failed"));
  // The single generate is the one from the first create.
  EXPECT_EQ(count("backup/generate"), 1);
}

// With no name, the name is MCP_Backup_ plus the clock's local date and time. An empty name is
// kept as "". A generate reply with no job id yields backup_job_id "" and the wait still runs to
// completion.
TEST_F(Backups, CreateNamesAndOddReplies) {
  // Without a name: the time stamp of the clock's local time.
  EXPECT_EQ(result_json(call_tool("ha_backup_create"))["name"], "MCP_Backup_2024-01-01_00:00:00");
  // An empty name is a name; a reply without a job id does not stop the wait.
  backups.set_generate_reply(FakeHa::WsReply::result(Json::object()));
  // The generate reply now has an empty result object, so it carries no job id.
  const Json out = result_json(call_tool("ha_backup_create", {{"name", ""}}));
  // Concatenated JSON texts: name "", job id "", and 2 seconds for one poll, giving """"2.
  EXPECT_EQ(text(out["name"]) + text(out["backup_job_id"]) + text(out["duration_seconds"]), R"(""""2)");
  // The empty password counts as a password.
  backups.set_password("");
  call_tool("ha_backup_create", {{"name", "x"}});
  // The call reached the polling step, so the empty password did not stop it.
  EXPECT_THAT(ha.ws_commands_raw().back(), HasSubstr("backup/info"));
  // Three generates: one from each create in this test.
  EXPECT_EQ(count("backup/generate"), 3);
}

// A missing password and an unreadable config are reported as success:false bodies, and neither
// sends a generate. Refusals by the generate itself come back as RPC errors.
TEST_F(Backups, CreateRefusalsAndFailures) {
  backups.set_password(std::nullopt);
  EXPECT_EQ(text(result_json(call_tool("ha_backup_create"))),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"No default backup password configured in )"
            R"(Home Assistant","suggestion":"Configure automatic backups in Home Assistant settings to set a default password"}})");
  // The config error text is embedded in the message, escapes included.
  backups.set_config_reply(FakeHa::WsReply::error("unknown_error", "no manager"));
  EXPECT_EQ(text(result_json(call_tool("ha_backup_create"))),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to retrieve backup configuration: )"
            R"(WS command 'backup/config/info' failed: {\n  \"code\": \"unknown_error\",\n  \"message\": \"no manager\"\n}"}})");
  EXPECT_EQ(count("backup/generate"), 0);

  // A config reply with a password at config.create_backup.password, so the next failure comes
  // from the generate.
  backups.set_config_reply(FakeHa::WsReply::result({{"config", {{"create_backup", {{"password", "p"}}}}}}));
  backups.set_generate_reply(FakeHa::WsReply::error("home_assistant_error", "Backup already in progress"));
  // Home Assistant's refusal of the generate is passed on as an RPC error.
  EXPECT_EQ(result_text(call_tool("ha_backup_create", {{"name", "n"}})),
            "error -32603: WS command 'backup/generate' failed: {\n  \"code\": \"home_assistant_error\",\n"
            "  \"message\": \"Backup already in progress\"\n}");
  // A generate written and then cut off may have started a backup: it is not sent again.
  backups.set_generate_reply(FakeHa::WsReply::drop());
  // The connection drops after the generate is written: an error is returned.
  EXPECT_THAT(result_text(call_tool("ha_backup_create", {{"name", "n"}})), ::testing::StartsWith("error -32603: "));
  // Two generates in total, so the dropped one was not sent again, since a backup might already
  // have started.
  EXPECT_EQ(count("backup/generate"), 2);
}

// A failed last_action_event ends the wait only while the manager's state is idle. Here the fake
// fails after two polls, so there were two sleeps and the job id is reported.
TEST_F(Backups, CreateEndsOnFailureOnlyWhenIdle) {
  backups.set_generate_run({.polls = 2, .end = Run::End::Failed});
  EXPECT_EQ(text(result_json(call_tool("ha_backup_create", {{"name", "n"}}))),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Backup creation failed",)"
            R"("suggestion":"Check Home Assistant logs for backup errors"},"backup_job_id":"job-1"})");
  EXPECT_EQ(clock->sleeps().size(), 2u);
  // A failed last action while the manager is still busy is an earlier backup's: the wait goes on.
  backups.set_info_reply(FakeHa::WsReply::result(
      {{"backups", Json::array()}, {"last_action_event", {{"state", "failed"}}}, {"state", "create_backup"}}));
  // The same failed event with state create_backup belongs to an earlier backup, so polling runs
  // until the time limit.
  EXPECT_EQ(result_json(call_tool("ha_backup_create", {{"name", "n"}}))["error"]["code"], "TIMEOUT_OPERATION");
}

// A backup that never finishes: 60 polls at 2 s each is the 120 s limit in the message, which also
// reports the job id and name.
TEST_F(Backups, CreateTimesOutAfterSixtyPolls) {
  // The fake never reports this run as done.
  backups.set_generate_run({.polls = 1, .end = Run::End::Never});
  EXPECT_EQ(text(result_json(call_tool("ha_backup_create", {{"name", "n"}}))),
            R"({"success":false,"error":{"code":"TIMEOUT_OPERATION","message":"Backup creation timed out after 120 seconds",)"
            R"("suggestion":"Backup may still be in progress. Check Home Assistant backup status."},)"
            R"("backup_job_id":"job-1","name":"n"})");
  EXPECT_EQ(clock->sleeps().size(), 60u);
  EXPECT_THAT(clock->sleeps(), Each(2000ms));
  EXPECT_EQ(count("backup/info"), 61);  // the one before the generate, then 60 polls
}

// The list taken before the generate must work, but failures while polling are ignored.
TEST_F(Backups, CreateIgnoresFailedPolls) {
  // The list before the generate works; every poll after it fails: the wait ends by time, not with an error.
  int infos = 0;
  // The first call is the pre-generate list and gets an idle, empty answer; every later poll
  // fails.
  ha.on_command("backup/info", [&](const FakeHa::WsCommand&) {
    return ++infos == 1 ? FakeHa::WsReply::result({{"backups", Json::array()}, {"state", "idle"}})
                        : FakeHa::WsReply::error("unknown_error", "busy");
  });
  // The result is a timeout, not the poll error.
  EXPECT_EQ(result_json(call_tool("ha_backup_create", {{"name", "n"}}))["error"]["code"], "TIMEOUT_OPERATION");
  // 1 list plus 60 polls.
  EXPECT_EQ(infos, 61);
}

// Without the list of existing backups the tool cannot tell its own backup apart, so a failed list
// ends the call before any generate.
TEST_F(Backups, CreateNeedsTheListBeforeItStarts) {
  backups.set_info_reply(FakeHa::WsReply::error("unknown_error", "busy"));
  EXPECT_EQ(result_text(call_tool("ha_backup_create", {{"name", "n"}})),
            "error -32603: WS command 'backup/info' failed: {\n  \"code\": \"unknown_error\",\n  \"message\": \"busy\"\n}");
  // No generate was sent.
  EXPECT_EQ(count("backup/generate"), 0);
}

// Two backups exist for every restore test: "abc" protected on hassio.local, and "plain"
// unprotected.
class Restore : public Backups {
 protected:
  Restore() {
    backups.add_backup({{"backup_id", "abc"},
                        {"name", "Weekly"},
                        {"agents", {{"hassio.local", {{"protected", true}, {"size", 10}}}}}});
    backups.add_backup({{"backup_id", "plain"}, {"name", "Plain"}, {"agents", {{"hassio.local", {{"protected", false}}}}}});
  }
};

// A restore looks up the backup, reads the agents and config, and makes a safety backup named
// PreRestore_Safety_ plus the time. The safety backup includes the database, unlike a plain
// create. After one poll it restores from the agent that holds the backup, with restore_database
// false unless asked.
TEST_F(Restore, SafetyBackupThenRestore) {
  // This reply is returned unchanged under "result".
  backups.set_restore_reply(FakeHa::WsReply::result({{"ok", true}}));
  EXPECT_EQ(result_text(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}})), R"j({
  "success": true,
  "backup_id": "abc",
  "status": "Restore initiated - Home Assistant will restart",
  "safety_backup_id": "new-1",
  "restore_database": false,
  "warning": "Home Assistant is restarting. Connection will be temporarily lost.",
  "note": "A safety backup was created before restore. You can restore from it if needed.",
  "restoring": true,
  "result": {
    "ok": true
  }
})j");
  // The password is sent with the restore only because abc's agent entry says protected.
  EXPECT_THAT(commands(),
              ElementsAre(R"({"id":1,"type":"backup/info"})", R"({"id":2,"type":"backup/agents/info"})",
                          R"({"id":3,"type":"backup/config/info"})",
                          R"({"id":4,"type":"backup/generate","name":"PreRestore_Safety_2024-01-01_00:00:00",)"
                          R"("password":"s3cret-pw","agent_ids":["hassio.local"],"include_homeassistant":true,)"
                          R"("include_database":true,"include_all_addons":true})",
                          R"({"id":5,"type":"backup/info"})",
                          // The protected backup is restored with the password.
                          R"({"id":6,"type":"backup/restore","backup_id":"abc","agent_id":"hassio.local",)"
                          R"("password":"s3cret-pw","restore_database":false,"restore_homeassistant":true,)"
                          R"("restore_addons":[],"restore_folders":[]})"));
  // An unprotected backup is restored without one.
  call_tool("ha_backup_restore", {{"backup_id", "plain"}, {"confirm", true}, {"restore_database", true}});
  // The second call repeats the same six-command sequence, ids 7 to 12, and the restore of "plain"
  // has no password field.
  EXPECT_EQ(ha.ws_commands_raw().back(),
            R"({"id":12,"type":"backup/restore","backup_id":"plain","agent_id":"hassio.local","restore_database":true,)"
            R"("restore_homeassistant":true,"restore_addons":[],"restore_folders":[]})");
}

// On an installation whose only agent is backup.local, the safety backup goes there without
// add-ons, and the restore names backup.local as its agent.
TEST_F(Restore, ACoreInstallationRestoresFromItsOwnLocalAgent) {
  backups.set_agents({"backup.local"});
  // This backup is protected on backup.local, so a password is expected in the restore.
  backups.add_backup({{"backup_id", "core"}, {"name", "Core"}, {"agents", {{"backup.local", {{"protected", true}}}}}});
  // A null restore result still counts as success.
  backups.set_restore_reply(FakeHa::WsReply::result(nullptr));
  EXPECT_EQ(result_json(call_tool("ha_backup_restore", {{"backup_id", "core"}, {"confirm", true}}))["success"], true);
  // The fourth command is the safety generate.
  EXPECT_THAT(commands().at(3), HasSubstr(R"("agent_ids":["backup.local"],"include_homeassistant":true,)"
                                          R"("include_database":true,"include_all_addons":false})"));
  // The sixth and last command is the restore.
  EXPECT_EQ(commands().back(),
            R"({"id":6,"type":"backup/restore","backup_id":"core","agent_id":"backup.local","password":"s3cret-pw",)"
            R"("restore_database":false,"restore_homeassistant":true,"restore_addons":[],"restore_folders":[]})");
}

// Confirmation is required before anything is sent. A backup id is matched exactly, so "ABC" is
// not "abc". A failed backup list is an RPC error.
TEST_F(Restore, Refusals) {
  // null stands for leaving confirm out entirely.
  for (Json confirm : {Json(false), Json(nullptr)}) {
    Json arguments = {{"backup_id", "abc"}};
    // Only a real value is added; the null case tests an absent key.
    if (!confirm.is_null()) arguments["confirm"] = confirm;
    EXPECT_EQ(text(result_json(call_tool("ha_backup_restore", arguments))),
              R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Restore not confirmed. Set )"
              R"(confirm=true to proceed. This is a DESTRUCTIVE operation.","suggestion":"Call ha_backup_restore with )"
              R"(confirm=true to proceed","suggestions":["Call ha_backup_restore with confirm=true to proceed","This will )"
              R"(restart Home Assistant and restore from the specified backup","Any changes made after the backup was )"
              R"(created will be LOST"]},"backup_id":"abc"})");
  }
  // Neither unconfirmed call sent a command.
  EXPECT_THAT(commands(), IsEmpty());
  EXPECT_EQ(text(result_json(call_tool("ha_backup_restore", {{"backup_id", "ABC"}, {"confirm", true}}))),
            R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Backup 'ABC' not found",)"
            R"("suggestion":"Use ha_backup_create() to list available backups"},"backup_id":"ABC"})");
  // The lookup is the first step: a missing backup stops the call after one backup/info.
  EXPECT_THAT(command_types(), ElementsAre("backup/info"));
  backups.set_info_reply(FakeHa::WsReply::error("unknown_error", "down"));
  EXPECT_THAT(result_text(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}})),
              ::testing::StartsWith("error -32603: WS command 'backup/info' failed"));
}

// Each way the safety backup can fail stops the restore: no password, a job id that is not a
// string, a failed run, and a timeout. Each failure is reported with backup_id and, once a job
// exists, its id.
TEST_F(Restore, NothingIsRestoredWithoutASafetyBackup) {
  // Captures warnings and above from domobridge, to count the warning below.
  vexa::testing::LogCapture log("domobridge=warn");
  backups.set_password(std::nullopt);
  EXPECT_EQ(text(result_json(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}}))),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"No safety backup could be created before )"
            R"(restore (no default backup password configured in Home Assistant). Nothing was restored.",)"
            R"("suggestion":"Fix the backup problem, or make a backup with ha_backup_create, then try the restore again"},)"
            R"("backup_id":"abc"})");
  // The logged wording differs slightly from the returned message, and it is logged exactly once.
  EXPECT_EQ(log.count("No safety backup created before restore (no default backup password configured in Home "
                      "Assistant). Nothing was restored."),
            1);
  backups.set_password(kPassword);
  // A numeric job id is not accepted as a backup_job_id.
  backups.set_generate_reply(FakeHa::WsReply::result({{"backup_job_id", 5}}));
  EXPECT_EQ(result_json(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}}))["error"]["message"],
            "No safety backup could be created before restore (backup/generate returned no backup_job_id). Nothing "
              "was restored.");

  backups.set_generate_reply(FakeHa::WsReply::result({{"backup_job_id", "job-x"}}));
  // One scripted run per generate: this one fails after one poll.
  backups.set_generate_runs({{.polls = 1, .end = Run::End::Failed}});
  EXPECT_EQ(text(result_json(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}}))),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"The safety backup before restore failed. )"
            R"(Nothing was restored.","suggestion":"Check Home Assistant logs for backup errors"},"backup_id":"abc",)"
            R"("safety_backup_job_id":"job-x"})");

  backups.set_generate_runs({{.polls = 1, .end = Run::End::Never}});
  // The name ends in :02 because the failed run before it slept 2 s on the fake clock, and each
  // new name reads that clock.
  EXPECT_EQ(text(result_json(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}}))),
            R"({"success":false,"error":{"code":"TIMEOUT_OPERATION","message":"The safety backup before restore did not )"
            R"(finish within 120 seconds. Nothing was restored.","suggestion":"The safety backup may still be in )"
            R"(progress. Check Home Assistant backup status, then try the restore again."},"backup_id":"abc",)"
            R"("safety_backup_job_id":"job-x","safety_backup_name":"PreRestore_Safety_2024-01-01_00:00:02"})");
  // None of the four failures reached a restore.
  EXPECT_EQ(count("backup/restore"), 0);
}

// If the connection drops after the restore is written, the call is treated as probably started,
// since Home Assistant restarts to restore. It reports success with a warning and a null result,
// and does not resend.
TEST_F(Restore, RestoreCutOffByTheRestartProbablyStarted) {
  backups.set_restore_reply(FakeHa::WsReply::drop());
  EXPECT_EQ(text(result_json(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}}))),
            R"({"success":true,"backup_id":"abc","status":"Restore probably started - Home Assistant closed the )"
            R"(connection before answering, as it does when it restarts to restore","safety_backup_id":"new-1",)"
            R"("restore_database":false,"warning":"Do not send the restore again. Wait until Home Assistant is back, )"
            R"(then check it.","note":"A safety backup was created before restore. You can restore from it if needed.",)"
            R"("restoring":true,"result":null})");
  // The restore was sent once.
  EXPECT_EQ(count("backup/restore"), 1);
  // A refusal is an error, sent once.
  backups.set_restore_reply(FakeHa::WsReply::error("password_incorrect", "Incorrect password"));
  // A refusal from Home Assistant is an RPC error.
  EXPECT_EQ(result_text(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}})),
            "error -32603: WS command 'backup/restore' failed: {\n  \"code\": \"password_incorrect\",\n"
            "  \"message\": \"Incorrect password\"\n}");
  // Again sent once: two restores over the two calls.
  EXPECT_EQ(count("backup/restore"), 2);
}

// With logging at trace level, commands are logged (the generate shows up) but the password
// appears in neither the log nor the tool results.
TEST_F(Restore, ThePasswordIsNeverLoggedNorShown) {
  vexa::testing::LogCapture log("trace");
  backups.set_restore_reply(FakeHa::WsReply::result({{"ok", true}}));
  const std::string restored = result_text(call_tool("ha_backup_restore", {{"backup_id", "abc"}, {"confirm", true}}));
  const std::string created = result_text(call_tool("ha_backup_create", {{"name", "n"}}));
  EXPECT_THAT(log.text(), HasSubstr("backup/generate"));
  EXPECT_THAT(log.text(), Not(HasSubstr(kPassword)));
  EXPECT_THAT(restored + created, Not(HasSubstr(kPassword)));
}

}  // namespace
}  // namespace domobridge::testing

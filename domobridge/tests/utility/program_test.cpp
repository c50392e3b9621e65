// The utility tools through the real program over pipes, against the fake Home Assistant: each
// tool's main paths, its refusals and its JSON-RPC failures, as a client sees them.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/server_process.hpp"
#include "tools/control/utility.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::testing {
namespace {

using Json = nlohmann::ordered_json;
using vexa::testing::FakeHa;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the real program twice, first without and then with SUPERVISOR_TOKEN in its environment,
// and checks the report's diagnostic fields and search links. It also checks that the token's
// value never appears in the JSON-RPC answer or in the program's stderr.
TEST(UtilityProgram, ReportIssue) {
  FakeHa ha;
  ha.set_config({{"version", "2024.6.0"}, {"location_name", "Home"}, {"time_zone", "UTC"}});
  ha.set_state({{"entity_id", "light.a"}, {"state", "on"}, {"attributes", Json::object()}});
  // The expected installation method depends on the host running the test, because the /.dockerenv
  // marker separates a container from a plain binary, so it is computed here rather than fixed.
  const bool container = std::filesystem::exists("/.dockerenv");
  // Platform and architecture come from the same functions the program uses, so the expected text
  // matches on any build host.
  const std::string os(tools::utility::platform_name());
  const std::string arch(tools::utility::architecture_name());
  for (bool supervised : {false, true}) {
    std::map<std::string, std::string> env;
    // Only the token's presence matters to the method; its value is distinctive so that a leak
    // shows up plainly in the negative checks below.
    if (supervised) env["SUPERVISOR_TOKEN"] = "top-secret-value";
    // A fresh program is started on each pass so the environment map applies to that process
    // alone.
    ServerProcess program(ha, env);
    // Outside a container the method is binary whatever the token says; inside one, the token
    // turns docker into addon, as in the case table of report_issue_test.
    const std::string method = !container ? "binary" : supervised ? "addon" : "docker";
    const Json answer = program.call_tool("ha_report_issue", Json::object());
    // result_text takes the tool's text content out of the JSON-RPC answer, and that text is
    // parsed back into JSON.
    const Json out = Json::parse(ServerProcess::result_text(answer));
    // vexa::json::dump gives compact text in key order, so the comparison checks field order as
    // well. entity_count is 1 for the single state set above, and toolchain_version is expected
    // empty.
    EXPECT_EQ(vexa::json::dump(out["diagnostic_info"]),
              R"({"mcp_version":"0.1.0","installation_method":")" + method +
                  R"(","ha_version":"2024.6.0","entity_count":1,"platform":")" + os + R"(","arch":")" + arch +
                  R"(","toolchain_version":"","location_name":"Home","time_zone":"UTC"})");
    // The first search link carries the suggested title, form-encoded, so it changes with the
    // platform name.
    EXPECT_EQ(vexa::json::dump(out["duplicate_check_urls"]),
              R"(["https://github.com/vexa-tools/domobridge/issues?q=is%3Aissue+%5BBug%5D+Issue+with+domobridge+0.1.0+on+)" +
                  os + R"(",)"
              R"("https://github.com/vexa-tools/domobridge/issues?q=is%3Aissue+is%3Aopen"])");
    EXPECT_EQ(out["submit_url"], "https://github.com/vexa-tools/domobridge/issues/new");
    // No tool_call_count is passed, so the note names 0 entries.
    EXPECT_EQ(out["tool_call_log_note"], "Tool call log buffer not available (requested 0 entries)");
    // answer.dump covers the whole JSON-RPC reply, not only the parsed result text.
    EXPECT_THAT(answer.dump(), Not(HasSubstr("top-secret-value")));
    EXPECT_THAT(program.stderr_text(), Not(HasSubstr("top-secret-value")));
  }
}

// Sends ha_install_mcp_tools through the program in three situations: a companion that is already
// installed, a disabled HACS and a Home Assistant with no HACS at all.
TEST(UtilityProgram, InstallCompanion) {
  FakeHa ha;
  vexa::testing::FakeHacs hacs(ha, "vexa-tools/domobridge");
  // The entry has no id, but because it is already installed no download is needed and only its
  // version is reported, even though restart is true.
  hacs.set_entries(Json::parse(R"([{"full_name":"vexa-tools/domobridge","installed":true,"installed_version":"1.0.0"}])"));
  ServerProcess program(ha);
  // result_text keeps the tool's pretty-printed text, indented by two spaces, exactly as the
  // client receives it.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_install_mcp_tools", {{"restart", true}})),
            R"j({
  "success": true,
  "already_installed": true,
  "installed_version": "1.0.0",
  "message": "domobridge_tools is already installed (version 1.0.0)",
  "services": [
    "domobridge_tools.list_files - List files in allowed directories"
  ]
})j");
  // The same program and fake stay in use; with a disabled reason set, the next call stops right
  // after hacs/info.
  hacs.set_info({{"disabled_reason", "removed"}});
  // A disabled HACS comes back as a tool answer with success false, not as a JSON-RPC error.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_install_mcp_tools", Json::object())),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"HACS is disabled: removed",)"
            R"("suggestion":"HACS requires a valid GitHub token to manage repositories",)"
            R"("suggestions":["HACS requires a valid GitHub token to manage repositories",)"
            R"("Configure a GitHub Personal Access Token in HACS settings"]},"disabled_reason":"removed"})");
  // Without HACS, Home Assistant does not know the command.
  FakeHa bare;
  // A Home Assistant without HACS rejects hacs/info, and result_compact shows JSON-RPC errors as
  // "error <code>: <message>".
  ServerProcess other(bare);
  EXPECT_THAT(ServerProcess::result_compact(other.call_tool("ha_install_mcp_tools", Json::object())),
              StartsWith("error -32603: WS command 'hacs/info' failed: "));
}

// The file tools call the companion component's services, so their behaviour changes once a fake
// companion is answering.
TEST(UtilityProgram, FileTools) {
  FakeHa ha;
  ServerProcess program(ha);
  // Before the companion exists, listing is a JSON-RPC error whose text points to
  // ha_install_mcp_tools.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_list_files", {{"path", "www"}})),
            "error -32603: The domobridge_tools custom component is not installed. Use ha_install_mcp_tools() to "
            "install it via HACS, then restart Home Assistant.");
  // A delete without confirm=true is refused by the tool itself, so it answers the same even
  // without the companion.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_delete_file", {{"path", "www/a.css"}})), R"({
  "success": false,
  "error": {
    "code": "VALIDATION_INVALID_PARAMETER",
    "message": "Deletion not confirmed. Set confirm=true to delete a file.",
    "suggestion": "Call ha_delete_file(path=www/a.css, confirm=true) to proceed"
  },
  "path": "www/a.css"
})");

  // From here the fake companion answers each service, and the list, read and write tools pass its
  // reply through unchanged.
  vexa::testing::FakeCompanion companion(ha);
  companion.answer("list_files", Json::parse(R"({"success":true,"files":[{"name":"a.css","size":10}],"count":1})"));
  companion.answer("read_file", Json::parse(R"({"success":true,"content":"x"})"));
  companion.answer("write_file", Json::parse(R"({"success":true,"created":true})"));
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_list_files", {{"path", "www"}, {"pattern", "*.css"}})),
            R"({"success":true,"files":[{"name":"a.css","size":10}],"count":1})");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_read_file", {{"path", "a"}, {"tail_lines", 3}})), R"({"success":true,"content":"x"})");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_write_file", {{"path", "a"}, {"content", "b"}})), R"({"success":true,"created":true})");
  // With confirm=true the delete goes ahead; the expected answer is only success true, and no
  // delete_file reply is set on the companion.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_delete_file", {{"path", "a"}, {"confirm", true}})), R"({"success":true})");
  // The write body fills in overwrite false and create_dirs true when the call sets neither.
  EXPECT_EQ(ha.requests("POST", "/api/services/domobridge_tools/write_file").at(0).body,
            R"({"path":"a","content":"b","overwrite":false,"create_dirs":true})");
  // A 403 from the companion's read service becomes a JSON-RPC error that carries the status, the
  // method, the path and the body text.
  ha.on("POST", "/api/services/domobridge_tools/read_file", FakeHa::HttpReply::text("Access denied", 403));
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_read_file", {{"path", "/etc/shadow"}})),
            "error -32603: HTTP 403 from POST /api/services/domobridge_tools/read_file: Access denied");
}

// Camera snapshots: an image comes back as image content plus a metadata text block, a malformed
// id is a tool-level refusal, and a missing camera is a JSON-RPC error.
TEST(UtilityProgram, CameraImage) {
  FakeHa ha;
  // The fake serves a six-byte body with the image/gif content type.
  ha.on("GET", "/api/camera_proxy/camera.door", FakeHa::HttpReply::text("GIF89a", 200, "image/gif"));
  ha.on("GET", "/api/camera_proxy/camera.gone", FakeHa::HttpReply::text("", 404));
  ServerProcess program(ha);
  // The image data is the base64 text of the body, size_bytes counts its six raw bytes, and width
  // and height stay null.
  EXPECT_EQ(vexa::json::dump(program.call_tool("ha_get_camera_image", {{"entity_id", "camera.door"}})["result"]),
            R"({"content":[{"type":"image","data":"R0lGODlh","mimeType":"image/gif"},)"
            R"({"type":"text","text":"{\n  \"entity_id\": \"camera.door\",\n  \"content_type\": \"image/gif\",\n)"
            R"(  \"size_bytes\": 6,\n  \"width\": null,\n  \"height\": null\n}"}],"isError":false})");
  // An id without the camera. prefix is refused with isError true, and the error JSON becomes the
  // text content.
  EXPECT_EQ(vexa::json::dump(program.call_tool("ha_get_camera_image", {{"entity_id", "door"}})["result"]),
            R"({"content":[{"type":"text","text":"{\n  \"success\": false,\n  \"error\": {\n)"
            R"(    \"code\": \"VALIDATION_INVALID_PARAMETER\",\n)"
            R"(    \"message\": \"Invalid entity_id format: door. Expected format: camera.entity_name\",\n)"
            R"(    \"suggestion\": \"Use format: camera.<name> (e.g., 'camera.front_door')\"\n  }\n}"}],"isError":true})");
  // A 404 from the camera proxy becomes a not-found message that points to ha_search_entities.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_camera_image", {{"entity_id", "camera.gone"}})),
            "error -32603: Camera entity not found: camera.gone. Use ha_search_entities() to find available cameras.");
}

TEST(UtilityProgram, TodoTools) {
  FakeHa ha;
  ha.set_state({{"entity_id", "todo.shopping"}, {"state", "1"}, {"attributes", {{"friendly_name", "Shopping"}}}});
  vexa::testing::FakeTodoLists lists(ha);
  lists.set_reply("todo.shopping", Json::parse(R"({"items":[{"uid":"1","summary":"Milk","status":"needs_action"}]})"));
  ServerProcess program(ha);
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_todo", Json::object())),
            R"({"success":true,"count":1,"todo_lists":[{"entity_id":"todo.shopping","friendly_name":"Shopping",)"
            R"j("state":"1","icon":null,"supported_features":null}],"message":"Found 1 todo list(s)"})j");
  // With entity_id the list's items are returned, and the status filter is echoed back as
  // status_filter.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_todo", {{"entity_id", "todo.shopping"}, {"status", "needs_action"}})),
            R"({"success":true,"entity_id":"todo.shopping","status_filter":"needs_action","count":1,)"
            R"("items":[{"uid":"1","summary":"Milk","status":"needs_action"}],"message":"Found 1 item(s) in todo.shopping"})");
  // Without an item the call adds one; due "2024-05-01" goes out as due_date, and due_datetime
  // stays null.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_set_todo_item", {{"entity_id", "todo.shopping"}, {"summary", "Eggs"}, {"due", "2024-05-01"}})),
            R"({"success":true,"entity_id":"todo.shopping","item":"Eggs","description":null,"due_date":"2024-05-01",)"
            R"("due_datetime":null,"result":[],"message":"Successfully added 'Eggs' to todo.shopping"})");
  // With an item the call updates it; every field that is not given is null in updates, and the
  // message names only the status change.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_set_todo_item", {{"entity_id", "todo.shopping"}, {"item", "1"}, {"status", "completed"}})),
            R"({"success":true,"entity_id":"todo.shopping","item":"1","updates":{"rename":null,"status":"completed",)"
            R"("description":null,"due_date":null,"due_datetime":null},"result":[],)"
            R"("message":"Successfully updated '1' in todo.shopping: status set to 'completed'"})");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_remove_todo_item", {{"entity_id", "todo.shopping"}, {"item", "Milk"}})),
            R"({"success":true,"entity_id":"todo.shopping","item":"Milk","result":[],)"
            R"("message":"Successfully removed 'Milk' from todo.shopping"})");
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_remove_todo_item", {{"entity_id", "shopping"}, {"item", "Milk"}})),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid entity_id: shopping. )"
            R"(Must start with 'todo.'","suggestion":"Use ha_get_todo() to find valid todo list entity IDs"}})");
  // A refused removal: an item the list does not hold is not found; one it holds keeps the refusal.
  ha.on("POST", "/api/services/todo/remove_item", FakeHa::HttpReply::text("No item", 500));
  // Jam is not among the fake list's items, so the 500 becomes a tool-level RESOURCE_NOT_FOUND
  // that echoes the entity and the item.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_remove_todo_item", {{"entity_id", "todo.shopping"}, {"item", "Jam"}})),
            R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Todo item not found in todo.shopping: Jam",)"
            R"("suggestion":"Use ha_get_todo(entity_id='todo.shopping') to see the items of the list"},)"
            R"("entity_id":"todo.shopping","item":"Jam"})");
  // Milk is on the list, so the same 500 stays a JSON-RPC error that carries the HTTP text.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_remove_todo_item", {{"entity_id", "todo.shopping"}, {"item", "Milk"}})),
            "error -32603: HTTP 500 from POST /api/services/todo/remove_item: No item");
}

// Covers entity exposure: filtering by assistant, reading one entity, refusing an unknown
// assistant, and a failing WebSocket command.
TEST(UtilityProgram, EntityExposure) {
  FakeHa ha;
  // Two entities have settings: light.a is exposed to conversation, and light.b to cloud.alexa.
  vexa::testing::serve_exposure(ha, Json::parse(R"({"light.a":{"conversation":true},"light.b":{"cloud.alexa":true}})"));
  ServerProcess program(ha);
  // The filter keeps only light.a; total_entities_with_settings still counts both entities, while
  // summary counts only the kept ones.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_entity_exposure", {{"assistant", "conversation"}})),
            R"({"success":true,"exposed_entities":{"light.a":{"conversation":true}},"count":1,)"
            R"("total_entities_with_settings":2,"summary":{"conversation":1},"filters_applied":{"assistant":"conversation"}})");
  // For a single entity, all three assistants are listed, each false where no setting exists.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_get_entity_exposure", {{"entity_id", "light.b"}})),
            R"({"success":true,"entity_id":"light.b","exposed_to":{"conversation":false,"cloud.alexa":true,)"
            R"("cloud.google_assistant":false},"is_exposed_anywhere":true,"has_custom_settings":true})");
  // Only full assistant names are accepted, so alexa on its own is refused.
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_get_entity_exposure", {{"assistant", "alexa"}})),
              StartsWith(R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid assistant: alexa",)"));
  // Once the list command fails, the unfiltered call becomes a JSON-RPC error that names the
  // command.
  ha.on_command("homeassistant/expose_entity/list", FakeHa::WsReply::error("unknown_error", "Boom"));
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_get_entity_exposure", Json::object())),
              StartsWith("error -32603: WS command 'homeassistant/expose_entity/list' failed: "));
}

// Covers the calendar tools: reading events within a window, the default window, creating,
// updating and deleting events, a bad id and a failing delete.
TEST(UtilityProgram, CalendarTools) {
  FakeHa ha;
  vexa::testing::FakeCalendar calendars(ha);
  // The fake calendar holds one all-day event, on 2024-01-02.
  calendars.set_events("calendar.home", Json::parse(R"([{"uid":"u1","summary":"Dentist","start":{"date":"2024-01-02"},"end":{"date":"2024-01-03"}}])"));
  ha.set_state({{"entity_id", "calendar.home"}, {"state", "off"}, {"attributes", Json::object()}});
  ServerProcess program(ha);
  // The event falls inside the January window, so count and total_available are both 1, and
  // time_range echoes the bounds.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_get_calendar_events",
                                      {{"entity_id", "calendar.home"}, {"start", "2024-01-01"}, {"end", "2024-01-31"}})),
            R"({"success":true,"entity_id":"calendar.home","events":[{"uid":"u1","summary":"Dentist","start":{"date":"2024-01-02"},)"
            R"("end":{"date":"2024-01-03"}}],)"
            R"("count":1,"total_available":1,"time_range":{"start":"2024-01-01","end":"2024-01-31"},)"
            R"("message":"Retrieved 1 event(s) from calendar.home"})");
  // Without bounds the window is computed from now, in RFC 3339 with +00:00.
  const Json window = Json::parse(ServerProcess::result_text(
      program.call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}})))["time_range"];
  // The pattern allows optional fractional seconds but requires the +00:00 offset rather than Z.
  EXPECT_THAT(window["start"].get<std::string>(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?\\+00:00"));

  // Without a uid the call creates an event with create_event, and the date-only bounds fill
  // start_date and end_date.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_set_calendar_event",
                                      {{"entity_id", "calendar.home"}, {"summary", "Gym"}, {"start_date", "2024-01-03"},
                                       {"end_date", "2024-01-04"}})),
            R"({"success":true,"entity_id":"calendar.home","event":{"summary":"Gym","start_date_time":null,)"
            R"("end_date_time":null,"start_date":"2024-01-03","end_date":"2024-01-04","description":null,"location":null},)"
            R"("result":[],"service":"create_event","message":"Successfully created event 'Gym' in calendar.home"})");
  // With a uid the call uses update_event; only the summary is set, and result is null.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_set_calendar_event",
                                      {{"entity_id", "calendar.home"}, {"uid", "u1"}, {"summary", "Dentist at 9"}})),
            R"({"success":true,"entity_id":"calendar.home","event":{"summary":"Dentist at 9","start_date_time":null,)"
            R"("end_date_time":null,"start_date":null,"end_date":null,"description":null,"location":null},)"
            R"("result":null,"service":"update_event","message":"Successfully updated event 'Dentist at 9' in calendar.home"})");
  // Deleting u1 empties the fake calendar, as the next check confirms.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}})),
            R"({"success":true,"entity_id":"calendar.home","uid":"u1","recurrence_id":null,"recurrence_range":null,)"
            R"("result":null,"message":"Successfully deleted event 'u1' from calendar.home"})");
  EXPECT_EQ(calendars.events("calendar.home"), Json::array());
  // An id without the calendar. prefix is refused before any request is sent.
  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_remove_calendar_event", {{"entity_id", "home"}, {"uid", "u1"}})),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid calendar entity ID: )"
            R"(home. Must start with 'calendar.'","suggestion":"Use ha_search_entities(query='calendar', )"
            R"(domain_filter='calendar') to find calendar entities"}})");
  // u1 is already gone, so a second delete fails at the WebSocket command and becomes a JSON-RPC
  // error.
  EXPECT_THAT(ServerProcess::result_compact(program.call_tool("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}})),
              StartsWith("error -32603: WS command 'calendar/event/delete' failed: "));
}

}  // namespace
}  // namespace domobridge::testing

// ha_get_logs against the fake Home Assistant: the logbook, the system log, the error log and an
// add-on's log. The fake clock reads 2024-01-01T00:00:00Z.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "support/server_process.hpp"

namespace domobridge::testing {
namespace {

// Drives the ha_get_logs tool against the fake for its four sources. The logbook is read over GET
// /api/logbook/<start>, the system log over the system_log/list websocket command, the error log
// over GET /api/error_log, and an add-on's log over GET /api/hassio/addons/<slug>/logs. Tests
// check the answer's JSON with its paging, filter and warning fields, and the exact request the
// fake records; refusals are checked to send nothing. kLogbookEntry is the full logbook row shared
// by the tests, and the Logs fixture registers a logbook reply and picks out the logbook requests.
// The last test repeats cases through a separate server process over pipes.
const Json kLogbookEntry = Json::parse(R"j({"when": "2023-12-31T23:30:00+00:00", "name": "Kitchen", "icon": "mdi:x",
  "message": "turned on", "entity_id": "light.kitchen", "context_user_id": "u1", "state": "on", "domain": "light",
  "source": "service", "context_id": "c1"})j");

// kLogbookEntry as a compact logbook answer lists it, written as the entries of an indented answer.
const std::string kLogbookEntryCompacted = R"j(      {
        "when": "2023-12-31T23:30:00+00:00",
        "name": "Kitchen",
        "message": "turned on",
        "entity_id": "light.kitchen",
        "state": "on",
        "domain": "light",
        "source": "service",
        "context_id": "c1"
      })j";

// Adds to HaFixture a logbook reply helper and a filter over the fake's request records.
class Logs : public HaFixture {
 protected:
  // Answers every logbook request with these entries.
  void logbook(Json entries) {
    // The entries are captured by copy, and any path under /api/logbook/ matches, whatever start
    // it carries.
    ha.on_prefix("GET", "/api/logbook/", [entries](const FakeHa::HttpRequest&) { return FakeHa::HttpReply::json(entries); });
  }
  // Keeps only the logbook requests, in recorded order, out of everything the fake has seen.
  std::vector<FakeHa::HttpRequest> logbook_requests() {
    std::vector<FakeHa::HttpRequest> out;
    for (const auto& r : ha.requests())
      if (r.path.starts_with("/api/logbook")) out.push_back(r);
    return out;
  }
};

TEST_F(Logs, LogbookOfTheLastHourCompactAndWrapped) {
  // The string "odd" is not an object and is passed through as it is.
  logbook(Json::array({kLogbookEntry, "odd"}));
  // The defaults are one hour back from the fake clock, limit 20 and offset 0. The compact form
  // drops icon and context_user_id from each entry, and a logbook answer puts its result under
  // data, with success beside it.
  EXPECT_EQ(result_text(call_tool("ha_get_logs")), R"j({
  "success": true,
  "data": {
    "source": "logbook",
    "entries": [
)j" + kLogbookEntryCompacted + R"j(,
      "odd"
    ],
    "period": "1 hours back from 2024-01-01T00:00:00+00:00",
    "start_time": "2023-12-31T23:00:00+00:00",
    "end_time": "2024-01-01T00:00:00+00:00",
    "entity_filter": null,
    "total_entries": 2,
    "returned_entries": 2,
    "limit": 20,
    "offset": 0,
    "has_more": false
  },
)j" + kParisMetadataIndented);
  const auto requests = logbook_requests();
  ASSERT_EQ(requests.size(), 1u);
  // The start is one encoded path segment.
  EXPECT_EQ(requests[0].target, "/api/logbook/2023-12-31T23%3A00%3A00%2B00%3A00?end_time=2024-01-01T00%3A00%3A00%2B00%3A00");

  // compact given as the string "false" returns each entry unchanged.
  const Json full = result_json(call_tool("ha_get_logs", {{"compact", "false"}}));
  EXPECT_EQ(full["data"]["entries"][0], kLogbookEntry);
}

TEST_F(Logs, LogbookWindows) {
  logbook(Json::array());
  struct Case {
    Json arguments;
    const char* target;
    const char* period;
  };
  // 10:00+02:00 is 08:00 UTC, so 1.5 hours back starts at 06:30 UTC while the end is sent in its
  // own offset. 0.01 hours gives a start equal to the end, and a negative hours_back puts the
  // start two hours after the end.
  const std::vector<Case> cases = {
      {{{"hours_back", 1.5}, {"end_time", "2024-01-01T10:00:00+02:00"}},
       "/api/logbook/2024-01-01T06%3A30%3A00%2B00%3A00?end_time=2024-01-01T10%3A00%3A00%2B02%3A00",
       "1.5 hours back from 2024-01-01T10:00:00+02:00"},
      {{{"hours_back", "0.01"}},
       "/api/logbook/2024-01-01T00%3A00%3A00%2B00%3A00?end_time=2024-01-01T00%3A00%3A00%2B00%3A00",
       "0.01 hours back from 2024-01-01T00:00:00+00:00"},
      {{{"hours_back", -2}},
       "/api/logbook/2024-01-01T02%3A00%3A00%2B00%3A00?end_time=2024-01-01T00%3A00%3A00%2B00%3A00",
       "-2 hours back from 2024-01-01T00:00:00+00:00"},
      // A start given is sent as it is, as one segment; the period still names hours_back.
      {{{"start_time", "a/../b c"}, {"hours_back", 1e20}},
       "/api/logbook/a%2F..%2Fb%20c?end_time=2024-01-01T00%3A00%3A00%2B00%3A00",
       "100000000000000000000 hours back from 2024-01-01T00:00:00+00:00"},
      // An end that is not RFC 3339 is still sent; the start is counted from now.
      {{{"end_time", "tomorrow"}, {"entity_id", "light.k"}},
       "/api/logbook/2023-12-31T23%3A00%3A00%2B00%3A00?entity=light.k&end_time=tomorrow",
       "1 hours back from tomorrow"},
  };
  // The records are cleared for each case so that each sees exactly one logbook request.
  for (const auto& c : cases) {
    ha.clear_records();
    const Json out = result_json(call_tool("ha_get_logs", c.arguments));
    // The period text prints hours_back as a number, and 1e20 appears in full digits.
    EXPECT_EQ(out["data"]["period"], c.period) << text(c.arguments);
    const auto requests = logbook_requests();
    ASSERT_EQ(requests.size(), 1u) << text(c.arguments);
    EXPECT_EQ(requests[0].target, c.target);
  }

  // A window that cannot start within the calendar is refused, and an empty start cannot be a path.
  ha.clear_records();
  // 1e300 hours has no calendar start, and the refusal names the parameter in a parameter field
  // beside the error.
  EXPECT_EQ(text(result_json(call_tool("ha_get_logs", {{"hours_back", "1e300"}}))),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)j"
            R"j("message":"Invalid parameter 'hours_back': the window would start outside the years 0000 to 9999",)j"
            R"j("suggestion":"Check the parameter value and type"},"parameter":"hours_back"})j");
  // 18000000 hours is about 2053 years, which from a 2024 end falls before year 0000.
  EXPECT_EQ(result_json(call_tool("ha_get_logs", {{"hours_back", 18000000}}))["error"]["code"],
            "VALIDATION_INVALID_PARAMETER");
  EXPECT_EQ(result_json(call_tool("ha_get_logs", {{"start_time", ""}}))["parameter"], "start_time");
  // None of the three refusals issued a logbook request.
  EXPECT_TRUE(logbook_requests().empty());
}

TEST_F(Logs, LogbookPagesSearchesAndWarns) {
  // 45 entries named Lamp 1 to Lamp 45 plus one without a name, so a search for lamp matches 45 of
  // the 46.
  Json entries = Json::array();
  for (int i = 1; i <= 45; ++i) entries.push_back({{"when", std::to_string(i)}, {"name", "Lamp " + std::to_string(i)}});
  entries.push_back({{"when", "x"}, {"message", "no match here"}});
  logbook(entries);
  // Search ignores case, and total_entries counts matches, not all entries. Offset 20 with the
  // default limit 20 returns entries 21 to 40. The level parameter only draws a warning, because
  // it does not apply to the logbook.
  Json out = result_json(call_tool("ha_get_logs", {{"offset", 20}, {"search", "LAMP"}, {"level", "error"}}));
  EXPECT_EQ(text(out["data"]["entries"][0]), R"j({"when":"21","name":"Lamp 21"})j");
  EXPECT_EQ(text(out["data"]).substr(text(out["data"]).find("\"total_entries\"")),
            R"j("total_entries":45,"returned_entries":20,"limit":20,"offset":20,"has_more":true,)j"
            R"j("filters_applied":{"search":"LAMP"},"pagination_hint":"Showing entries 21-40 of 45. Next page: offset=40",)j"
            R"j("warnings":["Parameter 'level' only applies to source='system' or 'error_log'; ignored for source='logbook'"]})j");

  // Offset 40 leaves the last 5 matches; with nothing after them has_more is false and no
  // pagination_hint is added.
  out = result_json(call_tool("ha_get_logs", {{"offset", 40}, {"search", "lamp"}}));
  EXPECT_EQ(out["data"]["returned_entries"], 5);
  EXPECT_FALSE(out["data"]["has_more"].get<bool>());
  EXPECT_FALSE(out["data"].contains("pagination_hint"));

  // With limit 0 and no search, all 46 count and none return, so the hint reads 1-0 and the next
  // offset stays 0.
  out = result_json(call_tool("ha_get_logs", {{"limit", 0}}));
  EXPECT_EQ(out["data"]["pagination_hint"], "Showing entries 1-0 of 46. Next page: offset=0");
  // offset + limit stays at the largest count instead of wrapping around to a small one.
  out = result_json(call_tool("ha_get_logs", {{"offset", "18446744073709551615"}, {"limit", 5}}));
  // The largest 64-bit offset lies past every entry, so nothing returns.
  EXPECT_EQ(out["data"]["returned_entries"], 0);
  EXPECT_FALSE(out["data"]["has_more"].get<bool>());
}

TEST_F(Logs, SystemLogFiltersByLevelAndByEveryMessageText) {
  // Four records: an upper-case WARNING, an ERROR, a lower-case warning, and one whose level is
  // the number 3.
  ha.on_command("system_log/list", FakeHa::WsReply::result(Json::parse(R"j([
    {"name": "a", "message": ["first", "Zigbee boom"], "level": "WARNING", "count": 2},
    {"name": "zigbee.b", "message": ["x"], "level": "ERROR"},
    {"name": "zigbee.c", "message": ["y"], "level": "warning"},
    {"name": "d", "message": ["zigbee"], "level": 3}
  ])j")));
  // entity_id, end_time and hours_back are logbook parameters, but the warning names only the
  // first two.
  auto outcome = call_tool("ha_get_logs", {{"source", "system"}, {"level", "warning"}, {"search", "ZIGBEE"},
                                           {"entity_id", "x"}, {"end_time", "y"}, {"hours_back", 3}});
  // Level matching ignores case, so WARNING and warning pass while ERROR and the numeric 3 are
  // dropped. Search also ignores case and reads the name as well as each message line: a matches
  // on its second line, and zigbee.c on its name. The system answer is not wrapped in data.
  EXPECT_EQ(text(result_json(outcome)),
            R"j({"success":true,"source":"system","entries":[)j"
            R"j({"name":"a","message":["first","Zigbee boom"],"level":"WARNING","count":2},)j"
            R"j({"name":"zigbee.c","message":["y"],"level":"warning"}],)j"
            R"j("total_entries":2,"returned_entries":2,"limit":20,"filters_applied":{"level":"warning","search":"ZIGBEE"},)j"
            R"j("warnings":["Parameters entity_id, end_time only apply to source='logbook'; ignored for source='system'"]})j");
  // The websocket command carries only its type, so level and search are applied to the returned
  // list.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"({"id":1,"type":"system_log/list"})");

  // Without filters all four records count, limit 1 returns one, and filters_applied is left out.
  const Json limited = result_json(call_tool("ha_get_logs", {{"source", "system"}, {"limit", 1}}));
  EXPECT_EQ(limited["total_entries"], 4);
  EXPECT_EQ(limited["returned_entries"], 1);
  EXPECT_FALSE(limited.contains("filters_applied"));
}

TEST_F(Logs, RefusalsSendNothing) {
  // The refusal for an invalid level, with both a suggestion and a suggestions list; each call
  // below closes it or appends warnings.
  const char* invalid_level =
      R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid level 'TRACE'. Must be one of: ERROR, WARNING, INFO, DEBUG",)j"
      R"j("suggestion":"Check the parameter values and types","suggestions":["Check the parameter values and types","Refer to the tool documentation"]})j";
  EXPECT_EQ(text(result_json(call_tool("ha_get_logs", {{"source", "system"}, {"level", "TRACE"}}))),
            std::string(invalid_level) + "}");
  // For the error_log source, the refusal still carries the warning about logbook-only parameters.
  EXPECT_EQ(text(result_json(call_tool("ha_get_logs", {{"source", "error_log"}, {"level", "TRACE"}, {"entity_id", "x"}}))),
            std::string(invalid_level) +
                R"j(,"warnings":["Parameters entity_id only apply to source='logbook'; ignored for source='error_log'"]})j");
  // Source names match case-sensitively, and the unknown source is reported while the bad level is
  // not.
  EXPECT_EQ(text(result_json(call_tool("ha_get_logs", {{"source", "Logbook"}, {"level", "x"}}))),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)j"
            R"j("message":"Unknown log source: 'Logbook'. Use logbook, system, error_log, or supervisor.",)j"
            R"j("suggestion":"Check the parameter values and types","suggestions":["Check the parameter values and types","Refer to the tool documentation"]}})j");
  // An empty slug counts as missing and gets its own code and a suggestion naming ha_get_addon.
  EXPECT_EQ(text(result_json(call_tool("ha_get_logs", {{"source", "supervisor"}, {"slug", ""}}))),
            R"j({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER",)j"
            R"j("message":"The 'slug' parameter is required for source='supervisor'",)j"
            R"j("suggestion":"Provide the add-on slug, e.g. slug='core_mosquitto'. Use ha_get_addon() to find available slugs."}})j");
  // A slug is only ever letters, digits, "_" and "-".
  for (const char* slug : {"../../core/logs", "a b", "x%2F", "é"}) {
    // Path pieces, a space, a percent sign and a non-ASCII letter are each refused with the same
    // message.
    const Json out = result_json(call_tool("ha_get_logs", {{"source", "supervisor"}, {"slug", slug}}));
    EXPECT_EQ(out["error"]["message"], "Invalid parameter 'slug': use only letters, digits, '_' and '-'") << slug;
  }
  EXPECT_TRUE(ha.ws_commands_raw().empty());
  EXPECT_TRUE(ha.requests().empty());
}

TEST_F(Logs, ErrorLogKeepsTheLastMatchingLines) {
  std::string log;
  // 300 lines, each ending in CRLF; every third line (3, 6, ... 300) is ERROR and the rest are
  // INFO.
  for (int i = 1; i <= 300; ++i) log += "2024-01-01 00:00:00.000 " + std::string(i % 3 ? "INFO" : "ERROR") + " (MainThread) line " + std::to_string(i) + "\r\n";
  ha.on("GET", "/api/error_log", FakeHa::HttpReply::text(log));
  // The error log answer has no data wrapper, and with no filters it keeps the last 20 lines, 281
  // to 300.
  Json out = result_json(call_tool("ha_get_logs", {{"source", "error_log"}}));
  EXPECT_EQ(out["total_lines"], 300);
  EXPECT_EQ(out["returned_lines"], 20);
  // Lines are rejoined with LF, dropping each CR, and no newline follows the last one.
  EXPECT_TRUE(out["log"].get<std::string>().starts_with("2024-01-01 00:00:00.000 INFO (MainThread) line 281\n"));
  EXPECT_TRUE(out["log"].get<std::string>().ends_with("line 300"));

  out = result_json(call_tool("ha_get_logs", {{"source", "error_log"}, {"level", "Error"}, {"search", "LINE 29"}, {"limit", "2"}}));
  EXPECT_EQ(text(out), R"j({"success":true,"source":"error_log",)j"
                       R"j("log":"2024-01-01 00:00:00.000 ERROR (MainThread) line 294\n2024-01-01 00:00:00.000 ERROR (MainThread) line 297",)j"
                       R"j("total_lines":3,"returned_lines":2,"limit":2,"note":"Returned the most recent log lines matching filters",)j"
                       R"j("filters_applied":{"level":"Error","search":"LINE 29"}})j");
  // The error log request carries the fixture's token as a bearer Authorization header.
  const auto requests = ha.requests("GET", "/api/error_log");
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer " + ha.token());
}

TEST_F(Logs, ErrorLogStatusesOutside2xxAreErrors) {
  // A 500 reply becomes protocol error -32603, quoting the status, method, path and body.
  ha.on("GET", "/api/error_log", FakeHa::HttpReply::text("Server error", 500));
  EXPECT_EQ(result_text(call_tool("ha_get_logs", {{"source", "error_log"}})),
            "error -32603: HTTP 500 from GET /api/error_log: Server error");
  // A client built with a token the fake rejects turns the 401 into the access-token message.
  rest = make_rest("wrong token");
  EXPECT_EQ(result_text(call_tool("ha_get_logs", {{"source", "error_log"}})),
            "error -32603: Authentication failed (401) — check your access token");
}

TEST_F(Logs, AddOnLogIsReadAsText) {
  // Search B ignores case and matches beta and gamma bravo. Level and offset are not applied to an
  // add-on log, so only search appears in filters_applied, and the trailing newline leaves no
  // empty line.
  ha.on("GET", "/api/hassio/addons/core_mosquitto/logs", FakeHa::HttpReply::text("alpha\nbeta\ngamma bravo\n"));
  EXPECT_EQ(text(result_json(call_tool("ha_get_logs", {{"source", "supervisor"}, {"slug", "core_mosquitto"}, {"search", "B"},
                                                        {"level", "ERROR"}, {"offset", 3}}))),
            R"j({"success":true,"source":"supervisor","slug":"core_mosquitto","log":"beta\ngamma bravo",)j"
            R"j("total_lines":2,"returned_lines":2,"limit":20,"filters_applied":{"search":"B"}})j");
  // A 400 reply fails the call with the body quoted.
  ha.on("GET", "/api/hassio/addons/core_mosquitto/logs", FakeHa::HttpReply::text("Add-on is not running", 400));
  EXPECT_EQ(result_text(call_tool("ha_get_logs", {{"source", "supervisor"}, {"slug", "core_mosquitto"}})),
            "error -32603: HTTP 400 from GET /api/hassio/addons/core_mosquitto/logs: Add-on is not running");
}

// /api/hassio exists only under a Supervisor. Its 404 on an installation without one (no `hassio`
// component) fails as the Supervisor tools fail there; under a Supervisor, or when the components
// cannot be read, the 404 (an unknown add-on) is passed on.
TEST_F(Logs, AddOnLogOfAnInstallationWithoutASupervisor) {
  // hassio.sensor does not count as the hassio component, as the first case shows.
  const Json core_config = Json::parse(R"({"state":"RUNNING","components":["api","logbook","hassio.sensor"]})");
  const Json supervised_config = Json::parse(R"({"state":"RUNNING","components":["api","hassio","logbook"]})");
  // Registers the add-on log reply with the given status and a body that echoes it.
  const auto add_on_status = [&](int status) {
    ha.on("GET", "/api/hassio/addons/core_ssh/logs", FakeHa::HttpReply::text(std::to_string(status) + ": Not Found", status));
  };
  // What the Supervisor tools answer on such an installation (Home Assistant lacks "supervisor/api").
  const auto addon_refusal = call_tool("ha_get_addon", Json::object());
  // ha_get_addon is called first to capture its refusal, which the first case must match word for
  // word.
  ASSERT_FALSE(addon_refusal);
  const Json not_installed = Json::parse(addon_refusal.error().message);
  ASSERT_EQ(not_installed["error"]["code"], "COMPONENT_NOT_INSTALLED");

  const std::string kNotFound = "HTTP 404 from GET /api/hassio/addons/core_ssh/logs: 404: Not Found";
  struct Case {
    int status;
    std::optional<FakeHa::HttpReply> config;  // the answer of GET /api/config
    std::optional<std::string> passed_on;     // the failure's text when it is passed on
  };
  // Without a hassio component the 404 gives the Supervisor refusal. With hassio present, with
  // /api/config failing with 500, or with a config lacking components, the 404 is passed on. A 400
  // is passed on without reading /api/config.
  const Case cases[] = {
      {404, FakeHa::HttpReply::json(core_config), std::nullopt},
      {404, FakeHa::HttpReply::json(supervised_config), kNotFound},
      {404, FakeHa::HttpReply::text("no", 500), kNotFound},
      {404, FakeHa::HttpReply::json(Json::object()), kNotFound},
      {400, std::nullopt, "HTTP 400 from GET /api/hassio/addons/core_ssh/logs: 400: Not Found"},
  };
  for (const auto& c : cases) {
    // Labels each failure with the status and the config body.
    const std::string where = "status " + std::to_string(c.status) + (c.config ? ", config " + c.config->body : "");
    ha.clear_records();
    add_on_status(c.status);
    // The config reply is captured by copy into the handler.
    if (c.config) ha.on("GET", "/api/config", [reply = *c.config](const FakeHa::HttpRequest&) { return reply; });
    const auto out = call_tool("ha_get_logs", {{"source", "supervisor"}, {"slug", "core_ssh"}});
    ASSERT_FALSE(out) << where;
    EXPECT_EQ(out.error().code, -32603) << where;
    if (c.passed_on) {
      EXPECT_EQ(out.error().message, *c.passed_on) << where;
    } else {
      EXPECT_EQ(out.error().message, addon_refusal.error().message) << where;
    }
    // /api/config is read once after a 404 and never after the 400.
    EXPECT_EQ(ha.requests("GET", "/api/config").size(), c.config ? 1u : 0u) << where;
  }
}

TEST_F(Logs, OverPipesTheProgramReadsEachSource) {
  logbook(Json::array({kLogbookEntry}));
  ha.on("GET", "/api/error_log", FakeHa::HttpReply::text("one\ntwo ERROR here\nthree\n"));
  ServerProcess program(ha);
  // Explicit start and end are used as given, while the period text still reads 1 hours back from
  // the end.
  const Json answer = program.call_tool("ha_get_logs", {{"start_time", "2023-12-31T00:00:00Z"},
                                                        {"end_time", "2024-01-01T00:00:00Z"},
                                                        {"entity_id", "light.kitchen"},
                                                        {"limit", 1}});
  EXPECT_EQ(ServerProcess::result_text(answer), R"j({
  "success": true,
  "data": {
    "source": "logbook",
    "entries": [
)j" + kLogbookEntryCompacted + R"j(
    ],
    "period": "1 hours back from 2024-01-01T00:00:00Z",
    "start_time": "2023-12-31T00:00:00Z",
    "end_time": "2024-01-01T00:00:00Z",
    "entity_filter": "light.kitchen",
    "total_entries": 1,
    "returned_entries": 1,
    "limit": 1,
    "offset": 0,
    "has_more": false
  },
)j" + kParisMetadataIndented);
  // start_time goes into the path as given, percent-encoded, with the entity filter placed before
  // end_time.
  EXPECT_EQ(logbook_requests().at(0).target,
            "/api/logbook/2023-12-31T00%3A00%3A00Z?entity=light.kitchen&end_time=2024-01-01T00%3A00%3A00Z");
  // Level "error" ignores case and keeps the one line that holds ERROR.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_logs", {{"source", "error_log"}, {"level", "error"}})), R"j({
  "success": true,
  "source": "error_log",
  "log": "two ERROR here",
  "total_lines": 1,
  "returned_lines": 1,
  "limit": 20,
  "note": "Returned the most recent log lines matching filters",
  "filters_applied": {
    "level": "error"
  }
})j");
  ha.on("GET", "/api/error_log", FakeHa::HttpReply::text("nope", 404));
  // A 404 from the error log is passed on as a plain HTTP failure.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_logs", {{"source", "error_log"}})),
            "error -32603: HTTP 404 from GET /api/error_log: nope");
  // An invalid slug gets the generic suggestion and names the parameter.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_logs", {{"source", "supervisor"}, {"slug", "../x"}})), R"j({
  "success": false,
  "error": {
    "code": "VALIDATION_INVALID_PARAMETER",
    "message": "Invalid parameter 'slug': use only letters, digits, '_' and '-'",
    "suggestion": "Check the parameter value and type"
  },
  "parameter": "slug"
})j");
}

}  // namespace
}  // namespace domobridge::testing

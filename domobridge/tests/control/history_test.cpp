// ha_get_history (state history and statistics) against the fake Home Assistant; the fake clock
// reads 2024-01-01T00:00:00Z.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "support/server_process.hpp"

namespace domobridge::testing {
namespace {

// Drives the ha_get_history tool through call_tool against the fake. Each test checks both the
// JSON returned and the exact websocket command the fake records, for the history source
// (history/history_during_period) and the statistics source (recorder/statistics_during_period).
// kRows is the reply shared by the history cases: sensor.t holds two object rows plus a bare
// number, and sensor.other holds a string instead of a list, so each test also sees how malformed
// rows are treated. Refusals are checked to reach neither the websocket nor HTTP, and the last
// test repeats key cases through a separate server process over pipes.
const Json kRows = Json::parse(R"j({
  "sensor.t": [
    {"s": "21", "lu": 1700000000.5, "a": {"unit": "C"}},
    {"s": "22", "lc": 1700000100, "lu": "2023-11-14T22:15:00+00:00"},
    5
  ],
  "sensor.other": "not a list"
})j");

// Adds nothing to HaFixture; it only names the suite.
class History : public HaFixture {};

TEST_F(History, StateRowsAreExpandedCappedAndWrapped) {
  ha.on_command("history/history_during_period", FakeHa::WsReply::result(kRows));
  // The entity list is split on commas, trimmed, and empty items are dropped, so two ids are sent;
  // the limit arrives as the string "2" and still caps the rows.
  auto outcome = call_tool("ha_get_history", {{"entity_id", "sensor.t, sensor.other,,"}, {"limit", "2"}});
  // With no start or end, the window is the day before the fake clock, 2023-12-31T00:00Z to
  // 2024-01-01T00:00Z.
  const std::string period = R"j({"start":"2023-12-31T00:00:00+00:00","end":"2024-01-01T00:00:00+00:00"})j";
  // Epoch seconds 1700000000.5 become 2023-11-14T22:13:20.500+00:00, and a missing last_changed
  // takes last_updated's value. The second row's lc of 1700000100 is 100 s later, 22:15:00, and
  // its missing attribute map becomes {}. total_available counts all three rows of sensor.t, the
  // bare 5 included, and truncated is set because only two fit the limit. sensor.other's non-list
  // value yields an empty, untruncated entry.
  EXPECT_EQ(text(result_json(outcome)),
            R"j({"data":{"success":true,"source":"history","entities":[)j"
            R"j({"entity_id":"sensor.t","period":)j" + period + R"j(,"states":[)j"
            R"j({"state":"21","last_changed":"2023-11-14T22:13:20.500+00:00","last_updated":"2023-11-14T22:13:20.500+00:00","attributes":{"unit":"C"}},)j"
            R"j({"state":"22","last_changed":"2023-11-14T22:15:00+00:00","last_updated":"2023-11-14T22:15:00+00:00","attributes":{}}],)j"
            R"j("count":2,"total_available":3,"truncated":true},)j"
            R"j({"entity_id":"sensor.other","period":)j" + period + R"j(,"states":[],"count":0,"total_available":0,"truncated":false}],)j"
            R"j("period":)j" + period + R"j(,"query_params":{"minimal_response":false,"significant_changes_only":true,"limit":2}},)j" +
                kParisMetadata + "}");
  // The first recorded command has id 1 and carries the defaults minimal_response false,
  // significant_changes_only true and no_attributes false.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"j({"id":1,"type":"history/history_during_period","start_time":"2023-12-31T00:00:00+00:00",)j"
            R"j("end_time":"2024-01-01T00:00:00+00:00","entity_ids":["sensor.t","sensor.other"],)j"
            R"j("minimal_response":false,"significant_changes_only":true,"no_attributes":false})j");
}

TEST_F(History, MinimalRowsRelativeStartsAndFallbacks) {
  ha.on_command("history/history_during_period", FakeHa::WsReply::result(kRows));
  // A relative end counts back from now too.
  const Json out = result_json(call_tool("ha_get_history", {{"entity_id", R"( ["sensor.t"] )"},
                                                            {"start_time", "7d"},
                                                            {"end_time", "1d"},
                                                            {"minimal_response", "yes"},
                                                            {"significant_changes_only", false}}));
  // minimal_response given as "yes" counts as true and drops the attributes of every row; the bare
  // 5 now appears as state "unknown" with null times. No limit was passed, so all three rows come
  // back.
  EXPECT_EQ(text(out["data"]["entities"][0]["states"]),
            R"j([{"state":"21","last_changed":"2023-11-14T22:13:20.500+00:00","last_updated":"2023-11-14T22:13:20.500+00:00"},)j"
            R"j({"state":"22","last_changed":"2023-11-14T22:15:00+00:00","last_updated":"2023-11-14T22:15:00+00:00"},)j"
            R"j({"state":"unknown","last_changed":null,"last_updated":null}])j");
  // 7d and 1d count back from 2024-01-01T00:00Z, giving 2023-12-25 and 2023-12-31;
  // minimal_response also turns no_attributes on.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"j({"id":1,"type":"history/history_during_period","start_time":"2023-12-25T00:00:00+00:00",)j"
            R"j("end_time":"2023-12-31T00:00:00+00:00","entity_ids":["sensor.t"],)j"
            R"j("minimal_response":true,"significant_changes_only":false,"no_attributes":true})j");

  // limit 0: no row, but truncated when there were some.
  const Json none = result_json(call_tool("ha_get_history", {{"entity_id", "sensor.t"}, {"limit", 0}}));
  // With no start or end given, the one-day default window applies again.
  EXPECT_EQ(text(none["data"]["entities"][0]),
            R"j({"entity_id":"sensor.t","period":{"start":"2023-12-31T00:00:00+00:00","end":"2024-01-01T00:00:00+00:00"},)j"
            R"j("states":[],"count":0,"total_available":3,"truncated":true})j");
}

TEST_F(History, StatisticsKeepTheTypesInEffect) {
  // The bare 7 is not an object, and sensor.none is asked for but absent from the reply.
  ha.on_command("recorder/statistics_during_period", FakeHa::WsReply::result(Json::parse(R"j({
    "sensor.e": [{"start": 1704060000000, "end": 1704063600000, "mean": 1.5, "max": 2, "sum": 9, "unit_of_measurement": "kWh"}, 7]
  })j")));
  // Type names are trimmed and the empty one is dropped, leaving mean and max; the start
  // "yesterday" comes out as 2023-12-02, thirty days before the fake clock.
  auto outcome = call_tool("ha_get_history", {{"source", "statistics"},
                                              {"entity_id", R"(["sensor.e", "sensor.none"])"},
                                              {"statistic_types", {" mean ", "", "max"}},
                                              {"start_time", "yesterday"},
                                              {"end_time", "1d"}});
  // Each row keeps start plus only the requested types it holds, so end, sum and the unit are
  // dropped. The unit moves up to the entity, the bare 7 becomes {}, and the period defaults to
  // hour. An id with no rows gets a null unit and a warning naming it.
  EXPECT_EQ(result_text(outcome), std::string(R"j({
  "data": {
    "success": true,
    "source": "statistics",
    "entities": [
      {
        "entity_id": "sensor.e",
        "period": "hour",
        "statistics": [
          {
            "start": 1704060000000,
            "mean": 1.5,
            "max": 2
          },
          {}
        ],
        "count": 2,
        "unit_of_measurement": "kWh"
      },
      {
        "entity_id": "sensor.none",
        "period": "hour",
        "statistics": [],
        "count": 0,
        "unit_of_measurement": null
      }
    ],
    "period_type": "hour",
    "time_range": {
      "start": "2023-12-02T00:00:00+00:00",
      "end": "1d"
    },
    "statistic_types": [
      "mean",
      "max"
    ],
    "warnings": [
      "No statistics found for: sensor.none. These entities may not have state_class attribute or may not have recorded data yet."
    ]
  },
)j" + kParisMetadataIndented));
  // The statistics source passes its end text on unchanged, and sends `types` only when asked.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"j({"id":1,"type":"recorder/statistics_during_period","start_time":"2023-12-02T00:00:00+00:00",)j"
            R"j("end_time":"1d","period":"hour","statistic_ids":["sensor.e","sensor.none"],"types":["mean","max"]})j");

  // Records are cleared but the registered reply stays, so the next call gets the same rows.
  ha.clear_records();
  const Json all = result_json(call_tool("ha_get_history", {{"source", "statistics"}, {"entity_id", "sensor.e"}, {"period", "day"}}));
  // With no statistic_types, all six types are listed and the row keeps every one it holds: mean,
  // max and sum.
  EXPECT_EQ(text(all["data"]["statistic_types"]), R"(["mean","min","max","sum","state","change"])");
  EXPECT_EQ(text(all["data"]["entities"][0]["statistics"][0]), R"j({"start":1704060000000,"mean":1.5,"max":2,"sum":9})j");
  EXPECT_EQ(ha.ws_commands_raw().at(0).find("types"), std::string::npos);

  ha.clear_records();
  // A list holding only blanks trims to nothing, so the row keeps just start and an empty types
  // array is sent rather than left out.
  const Json empty_types =
      result_json(call_tool("ha_get_history", {{"source", "statistics"}, {"entity_id", "sensor.e"}, {"statistic_types", {" "}}}));
  EXPECT_EQ(text(empty_types["data"]["entities"][0]["statistics"][0]), R"j({"start":1704060000000})j");
  EXPECT_NE(ha.ws_commands_raw().at(0).find(R"("types":[])"), std::string::npos);
}

TEST_F(History, RefusalsSendNothing) {
  struct Case {
    Json arguments;
    const char* message;
    const char* suggestion;
  };
  const char* entity_hint = R"(Pass entity_id='sensor.temperature' or entity_id='["sensor.a","sensor.b"]')";
  // A blank entity_id and an unterminated JSON array give the same refusal, and the statistics
  // source needs entity_id as well.
  const std::vector<Case> cases = {
      {{{"entity_id", "   "}}, "history source requires entity_id (comma-separated list or JSON array)", entity_hint},
      {{{"entity_id", R"(["sensor.a")"}}, "history source requires entity_id (comma-separated list or JSON array)", entity_hint},
      {{{"source", "statistics"}}, "statistics source requires entity_id (comma-separated list or JSON array)", entity_hint},
      // The checks run in order: the period first.
      {{{"source", "statistics"}, {"period", "Hour"}, {"statistic_types", {"avg"}}},
       "Invalid period: Hour", "Use one of: 5minute, hour, day, week, month"},
      {{{"source", "statistics"}, {"statistic_types", {"avg", " mean", "to\"tal"}}},
       R"(Invalid statistic types: ["avg", "to\"tal"])", "Use one or more of: mean, min, max, sum, state, change"},
  };
  for (const auto& c : cases) {
    const Json out = result_json(call_tool("ha_get_history", c.arguments));
    // A refusal is an ordinary tool result with success false, not a protocol error.
    Json expected = {{"success", false},
                     {"error", {{"code", "VALIDATION_INVALID_PARAMETER"}, {"message", c.message}, {"suggestion", c.suggestion}}}};
    EXPECT_EQ(text(out), text(expected)) << text(c.arguments);
  }
  // Nothing reaches the fake on either channel.
  EXPECT_TRUE(ha.ws_commands_raw().empty());
  EXPECT_TRUE(ha.requests().empty());
}

TEST_F(History, SourceIsMatchedExactlyAndFailedCommandsAreErrors) {
  ha.on_command("history/history_during_period", FakeHa::WsReply::error("invalid_format", "bad time"));
  // "Statistics" differs from "statistics" only in case, and the history command it triggers shows
  // it is taken as the history source.
  const auto outcome = call_tool("ha_get_history", {{"entity_id", "sensor.t"}, {"source", "Statistics"}});
  ASSERT_FALSE(outcome.has_value());
  // A websocket error reply surfaces as protocol error -32603, whose message names the command and
  // carries the fake's text.
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_TRUE(outcome.error().message.starts_with("WS command 'history/history_during_period' failed:"))
      << outcome.error().message;
  EXPECT_NE(outcome.error().message.find("bad time"), std::string::npos);
}

TEST_F(History, OverPipesTheProgramAnswersTheSameObject) {
  ha.on_command("history/history_during_period", FakeHa::WsReply::result(kRows));
  // Runs the program as its own process, talking over pipes to the same fake.
  ServerProcess program(ha);
  const Json answer = program.call_tool("ha_get_history", {{"entity_id", "sensor.t"},
                                                           {"start_time", "2023-11-14T00:00:00Z"},
                                                           {"end_time", "2023-11-15T00:00:00+01:00"},
                                                           {"limit", 1},
                                                           {"minimal_response", true}});
  // Explicit times are sent and echoed as given, without converting the Z start or the +01:00 end;
  // limit 1 keeps the first of 3 rows and marks the entry truncated.
  EXPECT_EQ(ServerProcess::result_text(answer), R"j({
  "data": {
    "success": true,
    "source": "history",
    "entities": [
      {
        "entity_id": "sensor.t",
        "period": {
          "start": "2023-11-14T00:00:00Z",
          "end": "2023-11-15T00:00:00+01:00"
        },
        "states": [
          {
            "state": "21",
            "last_changed": "2023-11-14T22:13:20.500+00:00",
            "last_updated": "2023-11-14T22:13:20.500+00:00"
          }
        ],
        "count": 1,
        "total_available": 3,
        "truncated": true
      }
    ],
    "period": {
      "start": "2023-11-14T00:00:00Z",
      "end": "2023-11-15T00:00:00+01:00"
    },
    "query_params": {
      "minimal_response": true,
      "significant_changes_only": true,
      "limit": 1
    }
  },
)j" + kParisMetadataIndented);
  // An entity_id that is a JSON array value rather than a string is turned away with protocol
  // error -32602.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_history", {{"entity_id", {"sensor.t"}}})).substr(0, 13),
            "error -32602:");
  // Over pipes a validation failure is still a tool result, printed indented.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool("ha_get_history", {{"source", "statistics"}, {"entity_id", "s.a"},
                                                                            {"period", "year"}})),
            R"j({
  "success": false,
  "error": {
    "code": "VALIDATION_INVALID_PARAMETER",
    "message": "Invalid period: year",
    "suggestion": "Use one of: 5minute, hour, day, week, month"
  }
})j");
  // Replacing the handler makes the next history command fail, which is reported as error -32603.
  ha.on_command("history/history_during_period", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_TRUE(ServerProcess::result_text(program.call_tool("ha_get_history", {{"entity_id", "sensor.t"}}))
                  .starts_with("error -32603: WS command 'history/history_during_period' failed:"));
}

}  // namespace
}  // namespace domobridge::testing

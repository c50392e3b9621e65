// Condensing one run's trace: steps filed by path and ordered, the trigger, condition results, action
// steps with de-duplicated variables, and the section filter.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/automation/traces.hpp"
#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

namespace traces = tools::traces;
using Json = nlohmann::ordered_json;

// Dereferences the optional without checking it, so the text must be valid JSON.
Json parse(const std::string& text) { return *vexa::json::parse_ordered(text); }
std::string dump(const Json& value) { return vexa::json::dump(value); }

// A run with steps out of order, a step without a time stamp, equal time stamps, repeated and
// null variables, a step whose variables hold the trigger, and steps of no section.
const Json kRun = parse(R"({
  "timestamp": {"start": "2024-01-01T10:00:00+00:00", "finish": "2024-01-01T10:00:05+00:00"},
  "state": "stopped",
  "trigger": "only used without trigger steps",
  "trace": {
    "trigger/0": [{"path": "x", "timestamp": "2024-01-01T10:00:00", "changed_variables": {"trigger": {
      "platform": "state", "entity_id": "binary_sensor.hall", "to_state": {"state": "on"}, "from_state": "off",
      "description": "state of binary_sensor.hall"}}}],
    "condition/0": [{"timestamp": "2024-01-01T10:00:01", "result": {"result": true, "entities": []}}, "odd"],
    "action/1": [{"timestamp": "2024-01-01T10:00:03", "changed_variables": {"a": 1, "b": null}}],
    "action/0": [{"timestamp": "2024-01-01T10:00:02", "result": {"params": {"domain": "light"}},
                  "changed_variables": {"a": 1}, "child_id": {"domain": "script", "item_id": "s", "run_id": "r2"}}],
    "action/2": [{"timestamp": "2024-01-01T10:00:03", "variables": {"b": null, "a": 1}, "error": "boom", "result": {}}],
    "action/3": [{"timestamp": "2024-01-01T10:00:04", "changed_variables": {"trigger": {}, "c": 1}}],
    "action/4": [{"timestamp": "2024-01-01T10:00:05", "changed_variables": {"a": 1}}],
    "action/5": [{"changed_variables": {"a": 2}}],
    "sequence/0": [{"timestamp": "2024-01-01T10:00:06", "changed_variables": {"a": 2}}],
    "0": [{"timestamp": "2024-01-01T10:00:07"}],
    "stop": [{"timestamp": "x"}],
    "action/9": []
  },
  "config": {"mode": 5, "id": "1"},
  "error": "boom",
  "script_execution": "error",
  "logbook_entries": [1],
  "context": {"id": "c"}
})");

TEST(TraceDetail, CondensesTheRun) {
  // The fourth argument turns on de-duplication of variables, the fifth adds the detailed members,
  // and no sections means every section is included.
  const Json detail = traces::format_trace_detail("automation.hall", "r1", kRun, true, false, std::nullopt);
  // The run's "trigger" string is ignored because a trigger step exists. to_state is reduced to
  // its "state", and the string from_state becomes null. The non-object "odd" step gives null
  // result and path, and sorts first for lack of a time stamp. action/5 sorts first for the same
  // reason, and action/1 and action/2 share a time stamp, so they are ordered by path. Null
  // variables are dropped, variables equal to the most recent ones before them are dropped, steps
  // whose variables hold the trigger show none, the empty result {} and empty action/9 vanish, and
  // mode 5 is not a string, so "single" is reported.
  EXPECT_EQ(dump(detail),
            R"j({"automation_id":"automation.hall","run_id":"r1",)j"
            R"j("timestamp":{"start":"2024-01-01T10:00:00+00:00","finish":"2024-01-01T10:00:05+00:00"},"state":"stopped",)j"
            R"j("trigger":{"platform":"state","description":"state of binary_sensor.hall","to_state":"on","from_state":null,)j"
            R"j("entity_id":"binary_sensor.hall"},)j"
            R"j("condition_results":[{"result":null,"path":null},)j"
            R"j({"result":true,"path":"condition/0","timestamp":"2024-01-01T10:00:01"}],)j"
            R"j("action_trace":[{"path":"action/5","variables":{"a":2}},)j"
            R"j({"path":"action/0","timestamp":"2024-01-01T10:00:02","result":{"params":{"domain":"light"}},)j"
            R"j("variables":{"a":1},"child_id":{"domain":"script","item_id":"s","run_id":"r2"}},)j"
            R"j({"path":"action/1","timestamp":"2024-01-01T10:00:03"},)j"
            R"j({"path":"action/2","timestamp":"2024-01-01T10:00:03","error":"boom"},)j"
            R"j({"path":"action/3","timestamp":"2024-01-01T10:00:04"},)j"
            R"j({"path":"action/4","timestamp":"2024-01-01T10:00:05"},)j"
            R"j({"path":"sequence/0","timestamp":"2024-01-01T10:00:06","variables":{"a":2}}],)j"
            R"j("config_summary":{"alias":null,"mode":"single"},"error":"boom","script_execution":"error"})j");
}

// Without de-duplication the repeated {"a":1} variables all stay, but null values are still
// dropped and the step holding the trigger still shows none.
TEST(TraceDetail, WithoutDeduplicationAndWithDetails) {
  const Json detail = traces::format_trace_detail("automation.hall", "r1", kRun, false, true, std::nullopt);
  std::vector<std::string> shown;
  for (const Json& entry : detail["action_trace"])
    shown.push_back(entry.contains("variables") ? dump(entry["variables"]) : "-");
  // In order: action/5, action/0, action/1, action/2, action/3, action/4, sequence/0. action/2's
  // "variables" member is shown here, while with de-duplication it matched the {"a":1} before it
  // and was dropped.
  EXPECT_EQ(shown, (std::vector<std::string>{R"({"a":2})", R"({"a":1})", R"({"a":1})", R"({"a":1})", "-",
                                             R"({"a":1})", R"({"a":2})"}));
  // Only the detailed form adds the logbook entries and the context, copied as they are.
  EXPECT_EQ(dump(detail["logbook_entries"]), "[1]");
  EXPECT_EQ(dump(detail["context"]), R"({"id":"c"})");
}

TEST(TraceDetail, SectionFilter) {
  struct Case {
    const char* sections;
    bool detailed;
    const char* members;
  };
  // Section names are split on commas and trimmed, and they match case-sensitively, so "Actions"
  // selects nothing. Empty and unknown names are ignored, and logbook and context need detailed as
  // well. The first four members and script_execution are always present. The output order is
  // fixed, whatever the order of the names.
  const std::vector<Case> cases = {
      {"actions, error", false, "automation_id run_id timestamp state action_trace error script_execution"},
      {" trigger ,conditions,config", false,
       "automation_id run_id timestamp state trigger condition_results config_summary script_execution"},
      {"Actions", false, "automation_id run_id timestamp state script_execution"},
      {"", false, "automation_id run_id timestamp state script_execution"},
      {"logbook,,context,nothing", true, "automation_id run_id timestamp state script_execution logbook_entries context"},
      {"logbook", false, "automation_id run_id timestamp state script_execution"},
  };
  for (const auto& c : cases) {
    const Json detail = traces::format_trace_detail("automation.hall", "r1", kRun, true, c.detailed, std::string(c.sections));
    std::string members;
    // Joins the member names in output order, separated by single spaces.
    for (const auto& [key, value] : detail.items()) members += (members.empty() ? "" : " ") + key;
    EXPECT_EQ(members, c.members) << c.sections;
  }
}

TEST(TraceDetail, WhereTheTriggerComesFrom) {
  struct Case {
    const char* name;
    const char* run;
    const char* trigger;  // the `trigger` member, or "" for none
  };
  // A plain "trigger" key counts as a trigger step. An empty changed trigger falls back to the
  // step's "variables" trigger. platform and description are always present, and other members
  // only when the source has them, even if null. The run's own trigger string is used, as a
  // description alone, only when there is no trigger step at all.
  const std::vector<Case> cases = {
      {"empty changed trigger: the variables' trigger",
       R"({"trace":{"trigger":[{"changed_variables":{"trigger":{}},"variables":{"trigger":{"platform":"time"}}}]}})",
       R"({"platform":"time","description":null})"},
      {"changed trigger that is not an object", R"({"trace":{"trigger":[{"changed_variables":{"trigger":"t"}}]}})",
       R"({"platform":null,"description":null})"},
      {"trigger step without a trigger value", R"({"trace":{"trigger/0":[{"timestamp":"1"}]},"trigger":"x"})",
       R"({"platform":null,"description":null})"},
      {"no trigger step: the run's description", R"({"trace":{},"trigger":"manual run"})",
       R"({"description":"manual run"})"},
      {"first step by time stamp",
       R"({"trace":{"trigger/1":[{"timestamp":"2","changed_variables":{"trigger":{"platform":"b"}}}],)"
       R"("trigger/0":[{"timestamp":"1","changed_variables":{"trigger":{"platform":"a","to_state":null}}}]}})",
       R"({"platform":"a","description":null,"to_state":null})"},
      {"nothing", R"({"trace":"not an object"})", ""},
  };
  for (const auto& c : cases) {
    const Json detail = traces::format_trace_detail("automation.a", "r", parse(c.run), true, false, std::nullopt);
    EXPECT_EQ(detail.contains("trigger") ? dump(detail["trigger"]) : "", c.trigger) << c.name;
  }
  // Not an object at all: only the four first members, null where missing.
  EXPECT_EQ(dump(traces::format_trace_detail("script.s", "r", Json::array(), true, true, std::nullopt)),
            R"({"automation_id":"script.s","run_id":"r","timestamp":null,"state":null})");
}

// For a script, a key counts as an action step when it starts with a number that fits in 64 bits.
// "+1/repeat" and 2^64 - 1 pass, while 2^64, "1a" and a lone "+" do not. "action" counts for both
// domains, and "conditionx" never does.
TEST(TraceDetail, ScriptStepsFiledByNumber) {
  const Json run = parse(R"({"trace":{"0":[{}],"+1/repeat":[{}],"18446744073709551615":[{}],)"
                         R"("18446744073709551616":[{}],"1a":[{}],"action":[{}],"+":[{}],"conditionx":[{}]}})");
  auto paths = [&](std::string_view entity) {
    std::string out;
    const Json detail = traces::format_trace_detail(entity, "r", run, true, false, std::nullopt);
    for (const Json& entry : detail.value("action_trace", Json::array())) out += entry["path"].get<std::string>() + " ";
    return out;
  };
  // Equal (empty) time stamps: ordered by path, bytewise.
  EXPECT_EQ(paths("script.wake"), "+1/repeat 0 18446744073709551615 action ");
  EXPECT_EQ(paths("automation.wake"), "action ");
}

TEST(TraceDetail, OrderAndCanonicalText) {
  const Json a = parse(R"({"timestamp":"2024","path":"b"})");
  const Json b = parse(R"({"timestamp":"2024","path":"c"})");
  const Json prefix = parse(R"({"timestamp":"202","path":"z"})");
  const Json none = parse(R"({"path":"a"})");
  // Steps are compared as (timestamp, path) string pairs: the equal time stamps "2024" leave path
  // "b" before "c".
  EXPECT_TRUE(traces::trace_order_is_less(a, b));
  EXPECT_FALSE(traces::trace_order_is_less(b, a));
  // "202" is a prefix of "2024", so it sorts first even though its path "z" is larger.
  EXPECT_TRUE(traces::trace_order_is_less(prefix, a));
  // A missing time stamp counts as "", which sorts before any other.
  EXPECT_TRUE(traces::trace_order_is_less(none, prefix));
  EXPECT_FALSE(traces::trace_order_is_less(a, a));
  // A value that is not an object gives the empty key, the same as a step with neither member.
  EXPECT_EQ(traces::trace_sort_key(Json("x")), (std::pair<std::string, std::string>{"", ""}));

  // Object keys are sorted by byte at every depth, inside arrays too: "B" before "a", and "d"
  // before the multi-byte "é".
  EXPECT_EQ(traces::canonical_value_text(parse(R"({"b":[1,{"é":1.0,"d":"x"}],"a":null,"B":true})")),
            R"({"B":true,"a":null,"b":[1,{"d":"x","é":1.0}]})");
  // Integer and floating-point values of the same number give different texts.
  EXPECT_NE(traces::canonical_value_text(parse("1")), traces::canonical_value_text(parse("1.0")));
}

}  // namespace
}  // namespace domobridge

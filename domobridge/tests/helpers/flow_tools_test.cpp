// The config and options flow driver, ha_get_helper_schema and ha_set_config_entry_helper against
// the fake's scripted flows; and the five helper tools through the real program over pipes.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helper_test_support.hpp"
#include "support/server_process.hpp"
#include "tools/config/flows.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace helpers = tools::helpers;

// Collection path where config flows start. Each step is a POST to this path plus "/flow-N", and
// closing a flow is a DELETE to the same path.
constexpr const char* kFlowPath = "/api/config/config_entries/flow";
// Collection path for options flows. Steps and closing DELETEs go to this path plus "/flow-N", as
// with config flows.
constexpr const char* kOptionsPath = "/api/config/config_entries/options/flow";

// A minimal form reply with one schema field. Every expected "data_schema":[{"name":"name"}] in
// the answers below comes from this helper.
Json form(const char* step_id) {
  return {{"type", "form"}, {"step_id", step_id}, {"data_schema", Json::array({{{"name", "name"}}})}};
}
// Sets "errors" to whatever is given, including null or an empty string. This lets the cases show
// which error values count as a failed step.
Json form_with_errors(const char* step_id, Json errors) {
  Json f = form(step_id);
  f["errors"] = std::move(errors);
  return f;
}
// Menu reply whose step_id is always "user". The default options account for the
// ["light","switch"] lists seen in the menu answers.
Json menu(std::vector<std::string> options = {"light", "switch"}) {
  return {{"type", "menu"}, {"step_id", "user"}, {"menu_options", options}};
}
// A create_entry reply. The driver's success answer carries it back as "result" (see kCreated).
Json created(const char* entry_id = "e1") {
  return {{"type", "create_entry"}, {"title", "T"}, {"result", {{"entry_id", entry_id}}}};
}
// A null reason leaves out the "reason" member entirely, so the "unknown" cases test a missing key
// rather than a null one.
Json aborted(Json reason) {
  Json a = {{"type", "abort"}};
  if (!reason.is_null()) a["reason"] = std::move(reason);
  return a;
}

// Calls run_config_flow and run_options_flow directly against the fake's scripted replies, without
// going through a tool.
class FlowDriver : public HelperFixture {
 protected:
  // One scripted flow. The first entry of script is the reply to the start; each later entry
  // answers one step submission, in order.
  struct Case {
    const char* name;
    std::vector<Json> script;
    Json config;
    std::string expected;             // the driver's answer, compact
    std::vector<std::string> steps;   // bodies of the step submissions
    // Counts DELETEs. The cases expect 0 when the flow ends by itself (created or aborted) and 1
    // when the driver gives up on a flow that is still open.
    std::size_t aborts;               // DELETEs sent
  };

  // Starts a flow of the script (as the tool does) and drives it with the configuration.
  void check(const Case& c, bool options_flow) {
    // Restarting the ids makes the flow started here "flow-1", which the path checks in the
    // request loop rely on.
    flows.reset();  // flow ids from flow-1 again
    // Only this case's requests may be counted, so earlier records are dropped.
    ha.clear_records();
    vexa::Result<Json> first;
    // Options flows are scripted under entry e1 and started through the options endpoint. Config
    // flows use handler "group" with source "user".
    if (options_flow) {
      flows.script_options("e1", c.script);
      first = rest->start_options_flow("e1");
    } else {
      flows.script("group", c.script);
      first = rest->start_config_flow("group", {{"source", "user"}});
    }
    // The driver does not start the flow itself: it is handed the start reply, so the start must
    // succeed here.
    ASSERT_TRUE(first.has_value()) << c.name;
    // "group" is passed as the helper type in both branches, which is why options-flow answers
    // also name helper_type "group".
    const Json out = options_flow ? helpers::run_options_flow(*rest, "group", "e1", c.config, *first)
                                  : helpers::run_config_flow(*rest, "group", c.config, *first);
    EXPECT_EQ(text(out), c.expected) << c.name;
    // The start POST goes to the collection path itself and is skipped. Every other POST is a step
    // submission, and its body is kept in order.
    const std::string base = options_flow ? kOptionsPath : kFlowPath;
    std::vector<std::string> steps;
    std::size_t deletes = 0;
    for (const auto& r : ha.requests()) {
      if (r.method == "POST" && r.path != base) {
        EXPECT_EQ(r.path, base + "/flow-1") << c.name;
        steps.push_back(r.body);
      }
      // A DELETE must target the same flow. Any DELETE at all counts toward the expected aborts.
      if (r.method == "DELETE") {
        EXPECT_EQ(r.path, base + "/flow-1") << c.name;
        ++deletes;
      }
    }
    // Bodies are compared as exact text, so the order of members in each submission matters.
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(deletes, c.aborts) << c.name;
  }
};

// The create reply as the driver returns it, with flow_id "flow-1" as its last member.
constexpr const char* kCreated = R"j({"type":"create_entry","title":"T","result":{"entry_id":"e1"},"flow_id":"flow-1"})j";

TEST_F(FlowDriver, AnswersFormsAndMenusFromTheConfiguration) {
  // steps_completed counts submissions, not replies. For example, menu, form, created is three
  // replies but only two POSTs.
  const std::string success2 =
      std::string(R"j({"success":true,"helper_type":"group","action":"create","steps_completed":2,"result":)j") + kCreated + "}";
  // Traces: a menu takes group_type (or next_step_id, or menu_option) as next_step_id, and the
  // first form gets every remaining key. For {a,group_type,b,c}, removing index 1 moves the last
  // member c into its place, giving {a,c,b}. group_type is used before next_step_id, so the second
  // menu gets "n". A null config submits "{}". Empty or null errors do not fail a step.
  const std::vector<Case> cases = {
      {"created at once", {created()}, Json::object(),
       std::string(R"j({"success":true,"helper_type":"group","action":"create","steps_completed":0,"result":)j") + kCreated + "}",
       {}, 0},
      {"menu then form", {menu(), form("light"), created()}, {{"group_type", "light"}, {"name", "a"}}, success2,
       {R"j({"next_step_id":"light"})j", R"j({"name":"a"})j"}, 0},
      {"one form takes every other key", {form("user"), form("more"), created()},
       {{"name", "a"}, {"entities", {"x"}}}, success2, {R"j({"name":"a","entities":["x"]})j", "{}"}, 0},
      {"menu answer taken out by swap-remove", {menu(), form("x"), created()},
       {{"a", 1}, {"group_type", "x"}, {"b", 2}, {"c", 3}}, success2,
       {R"j({"next_step_id":"x"})j", R"j({"a":1,"c":3,"b":2})j"}, 0},
      {"group_type before next_step_id", {menu(), menu(), created()}, {{"next_step_id", "n"}, {"group_type", "g"}},
       success2, {R"j({"next_step_id":"g"})j", R"j({"next_step_id":"n"})j"}, 0},
      {"menu_option of any kind", {menu(), form("x"), created()}, {{"menu_option", 5}}, success2,
       {R"j({"next_step_id":5})j", "{}"}, 0},
      {"no configuration object", {form("user"), created()}, nullptr,
       std::string(R"j({"success":true,"helper_type":"group","action":"create","steps_completed":1,"result":)j") + kCreated + "}",
       {"{}"}, 0},
      {"empty errors pass", {form_with_errors("user", Json::object()), form_with_errors("more", nullptr), created()},
       Json::object(), success2, {"{}", "{}"}, 0},
  };
  // Every case here is a config flow.
  for (const auto& c : cases) check(c, false);
}

// Covers each way a config flow can end without a created entry.
TEST_F(FlowDriver, EveryEndingOfAConfigFlow) {
  // An abort at the start reports step 0 and sends no DELETE. A reply without a type ends in
  // INTERNAL_ERROR and closes the flow. A form drops the selection keys, so a later menu finds
  // none. Text config cannot answer a menu. An "errors" of "" fails step 2. A missing scripted
  // reply makes the fake answer HTTP 500. A null flow_id stops before any POST or DELETE.
  const std::vector<Case> cases = {
      {"abort first", {aborted("already_configured")}, Json::object(),
       R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Config flow aborted after step 0: already_configured",)j"
       R"j("suggestion":"Check the helper type configuration"},"helper_type":"group","reason":"already_configured"})j",
       {}, 0},
      {"abort without a reason", {form("user"), aborted(nullptr)}, {{"name", "a"}},
       R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Config flow aborted after step 1: unknown",)j"
       R"j("suggestion":"Check the helper type configuration"},"helper_type":"group","reason":"unknown"})j",
       {R"j({"name":"a"})j"}, 0},
      {"no type", {{{"step_id", "x"}}}, Json::object(),
       R"j({"success":false,"error":{"code":"INTERNAL_ERROR","message":"Unexpected config flow result type: unknown",)j"
       R"j("suggestion":"This is likely a Home Assistant version mismatch"},"helper_type":"group","step":1,)j"
       R"j("details":{"step_id":"x","flow_id":"flow-1"}})j",
       {}, 1},
      {"selection keys are dropped by a form", {form("user"), menu({"a"})}, {{"group_type", "g"}, {"name", "a"}},
       R"j({"success":false,"error":{"code":"CONFIG_MISSING_REQUIRED_FIELDS",)j"
       R"j("message":"Menu step requires a selection (group_type / next_step_id / menu_option) in config",)j"
       R"j("suggestion":"Add 'group_type' or 'next_step_id' to your config"},"helper_type":"group","step_id":"user","menu_options":["a"]})j",
       {R"j({"name":"a"})j"}, 1},
      {"a text as configuration", {menu()}, "text",
       R"j({"success":false,"error":{"code":"CONFIG_MISSING_REQUIRED_FIELDS",)j"
       R"j("message":"Menu step requires a selection (group_type / next_step_id / menu_option) in config",)j"
       R"j("suggestion":"Add 'group_type' or 'next_step_id' to your config"},"helper_type":"group","step_id":"user",)j"
       R"j("menu_options":["light","switch"]})j",
       {}, 1},
      {"validation errors", {form("user"), form_with_errors("more", "")}, {{"name", "a"}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Config flow step 2 validation failed",)j"
       R"j("suggestion":"Check the 'errors' field for which fields failed validation","suggestions":[)j"
       R"j("Check the 'errors' field for which fields failed validation",)j"
       R"j("Inspect 'data_schema' to see the expected field types and constraints","Adjust the config and retry"]},)j"
       R"j("helper_type":"group","step_number":2,"step_id":"more","errors":"","data_schema":[{"name":"name"}]})j",
       {R"j({"name":"a"})j"}, 1},
      {"a failed submission", {form("user")}, Json::object(),
       R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Config flow step 1 failed: )j"
       R"j(HTTP 500 from POST /api/config/config_entries/flow/flow-1: no scripted result",)j"
       R"j("suggestion":"Check the config values match the expected schema"},"helper_type":"group","step":1})j",
       {"{}"}, 1},
      // A result without a flow id has no flow path: nothing is posted to the flow collection.
      {"no flow id", {{{"type", "form"}, {"flow_id", nullptr}}}, Json::object(),
       R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Config flow step 1 failed: the flow result has no flow_id",)j"
       R"j("suggestion":"Check the config values match the expected schema"},"helper_type":"group","step":1})j",
       {}, 0},
  };
  // As in the first test, each case runs as a config flow.
  for (const auto& c : cases) check(c, false);
}

TEST_F(FlowDriver, TenStepsAtMost) {
  // Eleven form replies, s1 to s11, so the eleventh reply arrives after the tenth submission.
  std::vector<Json> forms;
  for (int i = 1; i <= 11; ++i) forms.push_back(form(("s" + std::to_string(i)).c_str()));
  // The first form takes the only key, "name"; the nine forms after it submit "{}".
  std::vector<std::string> ten(10, "{}");
  ten[0] = R"j({"name":"a"})j";
  // After ten submissions the reply is still a form. The driver stops, names s11 as next_step, and
  // deletes the flow.
  check({"eleven forms", forms, {{"name", "a"}},
         R"j({"success":false,"error":{"code":"TIMEOUT_OPERATION","message":"Config flow exceeded 10 steps. Additional configuration required.",)j"
         R"j("suggestion":"Simplify the helper config or contact the addon/integration author"},)j"
         R"j("helper_type":"group","next_step":"s11","data_schema":[{"name":"name"}]})j",
         ten, 1},
        false);
  // If the tenth submission is answered with a created entry, the flow succeeds at exactly the
  // limit, with no DELETE.
  forms.back() = created();
  check({"created at the tenth reply", forms, {{"name", "a"}},
         std::string(R"j({"success":true,"helper_type":"group","action":"create","steps_completed":10,"result":)j") + kCreated + "}",
         ten, 0},
        false);
}

// Options flows add entry_id "e1" and report action "update". Their menu error carries entry_id
// but no helper_type, and the validation message still reads "Config flow step".
TEST_F(FlowDriver, OptionsFlowsNameTheEntry) {
  const std::vector<Case> cases = {
      {"updated", {form("init"), created()}, {{"name", "a"}},
       std::string(R"j({"success":true,"helper_type":"group","entry_id":"e1","action":"update","steps_completed":1,"result":)j") +
           kCreated + "}",
       {R"j({"name":"a"})j"}, 0},
      {"validation errors", {form_with_errors("init", {{"base", "x"}})}, Json::object(),
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Config flow step 1 validation failed",)j"
       R"j("suggestion":"Check the 'errors' field for which fields failed validation","suggestions":[)j"
       R"j("Check the 'errors' field for which fields failed validation",)j"
       R"j("Inspect 'data_schema' to see the expected field types and constraints","Adjust the config and retry"]},)j"
       R"j("helper_type":"group","step_number":1,"step_id":"init","errors":{"base":"x"},"data_schema":[{"name":"name"}],"entry_id":"e1"})j",
       {}, 1},
      {"menu without an answer", {menu()}, Json::object(),
       R"j({"success":false,"error":{"code":"CONFIG_MISSING_REQUIRED_FIELDS",)j"
       R"j("message":"Menu step requires a selection (group_type / next_step_id / menu_option) in config",)j"
       R"j("suggestion":"Add 'group_type' or 'next_step_id' to your config"},"entry_id":"e1","step_id":"user",)j"
       R"j("menu_options":["light","switch"]})j",
       {}, 1},
      {"a failed submission", {form("init")}, Json::object(),
       R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Options flow step 1 failed: )j"
       R"j(HTTP 500 from POST /api/config/config_entries/options/flow/flow-1: no scripted result",)j"
       R"j("suggestion":"Check the config values match the expected schema"},"entry_id":"e1","step":1})j",
       {"{}"}, 1},
      {"aborted", {form("init"), aborted("gone")}, Json::object(),
       R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Options flow aborted after step 1: gone",)j"
       R"j("suggestion":"Check the helper type configuration"},"helper_type":"group","entry_id":"e1","reason":"gone",)j"
       R"j("details":{"type":"abort","reason":"gone","flow_id":"flow-1"}})j",
       {"{}"}, 0},
      {"unexpected type", {{{"type", "progress"}}}, Json::object(),
       R"j({"success":false,"error":{"code":"INTERNAL_ERROR","message":"Unexpected options flow result type: progress",)j"
       R"j("suggestion":"This is likely a Home Assistant version mismatch"},"entry_id":"e1","step":1,)j"
       R"j("details":{"type":"progress","flow_id":"flow-1"}})j",
       {}, 1},
  };
  // Each case runs as an options flow of entry e1.
  for (const auto& c : cases) check(c, true);

  // Eleven "init" forms show that options flows stop after ten steps as well.
  std::vector<Json> forms(11, form("init"));
  check({"step limit", forms, Json::object(),
         R"j({"success":false,"error":{"code":"TIMEOUT_OPERATION","message":"Options flow exceeded 10 steps. Additional configuration required.",)j"
         R"j("suggestion":"Simplify the helper config or contact the addon/integration author"},)j"
         R"j("helper_type":"group","entry_id":"e1","next_step":"init","data_schema":[{"name":"name"}]})j",
         std::vector<std::string>(10, "{}"), 1},
        true);
}

TEST_F(FlowDriver, AnAbortThatHangsIsGivenUpAfterItsLimit) {
  // A form with errors makes the driver give up on the flow and send a DELETE.
  flows.script("group", {form_with_errors("user", {{"base", "x"}})});
  // The fake's DELETE handler never answers, so the driver's own time bound is what ends the call.
  flows.set_aborts_hang(true);
  auto first = rest->start_config_flow("group", {{"source", "user"}});
  ASSERT_TRUE(first.has_value());
  const auto start = std::chrono::steady_clock::now();
  // The last argument bounds how long the driver waits for the closing DELETE, here 50 ms.
  const Json out = helpers::run_config_flow(*rest, "group", Json::object(), *first, {std::chrono::milliseconds(50)});
  // The client's own limit is 5 s; the driver does not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // The hung DELETE does not change the answer: it is still the validation failure, and the DELETE
  // was still sent once.
  EXPECT_EQ(out["error"]["code"], "VALIDATION_INVALID_PARAMETER");
  EXPECT_EQ(ha.requests("DELETE", std::string(kFlowPath) + "/flow-1").size(), 1u);
}

TEST_F(FlowDriver, ACancelledCallStillClosesItsFlow) {
  flows.script("group", {form("user"), created()});
  auto first = rest->start_config_flow("group", {{"source", "user"}});
  ASSERT_TRUE(first.has_value());
  // The flag is set before driving, so the first step should already see the cancellation.
  cancelled->store(true);
  // The cancellation is given to a client wrapped by with_cancellation; the fixture's own client
  // stays as it was.
  const Json out = helpers::run_config_flow(rest->with_cancellation(cancelled), "group", {{"name", "a"}}, *first);
  EXPECT_EQ(out["error"]["code"], "SERVICE_CALL_FAILED");
  EXPECT_TRUE(ha.requests("POST", std::string(kFlowPath) + "/flow-1").empty()) << "no step is sent once cancelled";
  // Even when cancelled, the driver still closes the open flow with a DELETE.
  EXPECT_EQ(ha.requests("DELETE", std::string(kFlowPath) + "/flow-1").size(), 1u);
}

// These tests call ha_get_helper_schema through call_tool rather than calling the driver directly.
class HelperSchema : public HelperFixture {};

TEST_F(HelperSchema, DescribesTheFirstStepAndAbortsTheFlow) {
  flows.script("template", {form("user")});
  // For a form, the tool reports the first step's schema and sets description_placeholders to null
  // when the reply has none.
  EXPECT_EQ(result_text(call_tool("ha_get_helper_schema", {{"helper_type", "template"}})), R"j({
  "success": true,
  "helper_type": "template",
  "flow_type": "form",
  "step_id": "user",
  "data_schema": [
    {
      "name": "name"
    }
  ],
  "description_placeholders": null
})j");
  const auto requests = ha.requests();
  // Exactly two requests: the start, then the DELETE that closes the flow after it has been
  // described.
  ASSERT_EQ(requests.size(), 2u);
  // The start asks for advanced options and gives source "user".
  EXPECT_EQ(requests[0].body, R"j({"handler":"template","show_advanced_options":true,"context":{"source":"user"}})j");
  EXPECT_EQ(requests[1].method + " " + requests[1].path, "DELETE /api/config/config_entries/flow/flow-1");
  // No flow stays open in the fake after describing.
  EXPECT_TRUE(flows.open_flows().empty());

  // A menu reply without menu_options is shown with an empty list.
  flows.script("group", {{{"type", "menu"}, {"step_id", "user"}}});
  EXPECT_EQ(answer("ha_get_helper_schema", {{"helper_type", "group"}}),
            R"j({"success":true,"helper_type":"group","flow_type":"menu","step_id":"user","menu_options":[],)j"
            R"j("description":"This helper type has sub-types. Use menu_option parameter to see the form for a specific sub-type."})j");
  EXPECT_TRUE(flows.open_flows().empty());
}

// Each pair is a reason in the abort reply and how it appears in the answer. A number is kept as a
// number, and a missing reason becomes "unknown".
TEST_F(HelperSchema, AbortResults) {
  const std::vector<std::pair<Json, const char*>> reasons = {
      {"not_supported", R"j("not_supported")j"}, {5, "5"}, {nullptr, R"j("unknown")j"}};
  for (const auto& [reason, shown] : reasons) {
    flows.script("x", {aborted(reason)});
    ha.clear_records();
    EXPECT_EQ(answer("ha_get_helper_schema", {{"helper_type", "x"}}),
              std::string(R"j({"success":true,"helper_type":"x","flow_type":"abort","step_id":null,"reason":)j") + shown +
                  R"j(,"description":"This helper type is not available or requires additional setup."})j");
    // An abort reply ends the flow, so describing it sends no DELETE.
    for (const auto& r : ha.requests()) EXPECT_NE(r.method, "DELETE") << r.path;
  }
}

TEST_F(HelperSchema, MenuOptions) {
  // Not a menu: the flow is aborted and the type is named, an abort result included.
  flows.script("template", {form("user")});
  // A form-type helper with menu_option is refused, and the flow type is named in the suggestion.
  EXPECT_EQ(answer("ha_get_helper_schema", {{"helper_type", "template"}, {"menu_option", "sensor"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"menu_option is not applicable for this helper type",)j"
            R"j("suggestion":"Helper type 'template' uses a form flow, not a menu flow. Omit menu_option."},)j"
            R"j("helper_type":"template","flow_type":"form"})j");
  flows.script("x", {aborted("no")});
  // The flow type is inserted verbatim into "uses a ... flow", which gives "uses a abort flow".
  EXPECT_THAT(answer("ha_get_helper_schema", {{"helper_type", "x"}, {"menu_option", "a"}}), HasSubstr("uses a abort flow"));
  // Ids keep counting across calls in this test, so this second flow is flow-2. It is deleted even
  // though its reply was an abort.
  EXPECT_EQ(ha.requests("DELETE", std::string(kFlowPath) + "/flow-2").size(), 1u);

  // A branch that opens with a form.
  ha.clear_records();
  flows.script("group", {menu(), form("light")});
  // The tool submits the option as next_step_id, then describes the form that follows.
  EXPECT_EQ(answer("ha_get_helper_schema", {{"helper_type", "group"}, {"menu_option", "light"}}),
            R"j({"success":true,"helper_type":"group","flow_type":"form","step_id":"light","data_schema":[{"name":"name"}],)j"
            R"j("description_placeholders":null})j");
  EXPECT_EQ(ha.requests("POST", std::string(kFlowPath) + "/flow-3").at(0).body, R"j({"next_step_id":"light"})j");
  // The flow opened to look at the branch is still deleted afterwards.
  EXPECT_EQ(ha.requests("DELETE", std::string(kFlowPath) + "/flow-3").size(), 1u);

  // A branch that cannot be opened: the menu itself is described.
  flows.script("group", {menu({"a"})});
  // Option "b" is not in the menu and the fake has no further reply, so the menu itself is
  // returned.
  EXPECT_THAT(answer("ha_get_helper_schema", {{"helper_type", "group"}, {"menu_option", "b"}}),
              HasSubstr(R"j("flow_type":"menu","step_id":"user","menu_options":["a"])j"));
  EXPECT_EQ(ha.requests("DELETE", std::string(kFlowPath) + "/flow-4").size(), 1u);
}

// Looking at a flow that needs no input has created a config entry: the answer says so.
TEST_F(HelperSchema, AFlowThatCreatesAtOnceIsReported) {
  flows.script("min_max", {created("new1")});
  // The warning names the entry that was created by starting the flow, so the caller can remove
  // it.
  EXPECT_EQ(answer("ha_get_helper_schema", {{"helper_type", "min_max"}}),
            R"j({"success":true,"helper_type":"min_max","flow_type":"create_entry","step_id":null,"entry_id":"new1",)j"
            R"j("warning":"Starting this flow created the config entry new1 without asking for input; there is no schema )j"
            R"j(to show. Remove it with ha_delete_config_entry if it is not wanted."})j");
  flows.script("group", {menu(), {{"type", "create_entry"}}});
  // A create_entry reply without "result" gives a null entry_id.
  EXPECT_EQ(result_json(call_tool("ha_get_helper_schema", {{"helper_type", "group"}, {"menu_option", "light"}}))["entry_id"], nullptr);

  // An unknown handler makes the fake answer HTTP 404. That surfaces as a protocol error text, not
  // a success:false body.
  EXPECT_EQ(result_text(call_tool("ha_get_helper_schema", {{"helper_type", "unknown"}})),
            R"j(error -32603: HTTP 404 from POST /api/config/config_entries/flow: {"message":"Invalid handler specified"})j");
}

// These tests call ha_set_config_entry_helper through call_tool.
class ConfigEntryHelper : public HelperFixture {};

TEST_F(ConfigEntryHelper, CreatesThroughTheConfigFlow) {
  flows.script("group", {menu(), form("light"), created()});
  // Without entry_id the tool creates through the config flow. The pretty-printed text shows the
  // same answer the driver returns.
  EXPECT_EQ(result_text(call_tool("ha_set_config_entry_helper",
                                  {{"helper_type", "group"}, {"config", {{"group_type", "light"}, {"name", "Lights"}}}})),
            R"j({
  "success": true,
  "helper_type": "group",
  "action": "create",
  "steps_completed": 2,
  "result": {
    "type": "create_entry",
    "title": "T",
    "result": {
      "entry_id": "e1"
    },
    "flow_id": "flow-1"
  }
})j");

  flows.script("group", {aborted("already_configured")});
  // A null config is accepted. An abort at the start is reported without a step number, and no
  // DELETE is sent.
  EXPECT_EQ(answer("ha_set_config_entry_helper", {{"helper_type", "group"}, {"config", nullptr}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Config flow aborted: already_configured",)j"
            R"j("suggestion":"This helper type may not be available or requires additional setup"},)j"
            R"j("helper_type":"group","reason":"already_configured"})j");
  EXPECT_TRUE(ha.requests("DELETE", std::string(kFlowPath) + "/flow-2").empty());

  // An unknown handler fails the start with HTTP 404, which becomes a protocol error.
  EXPECT_THAT(result_text(call_tool("ha_set_config_entry_helper", {{"helper_type", "nope"}, {"config", Json::object()}})),
              ::testing::StartsWith("error -32603: HTTP 404 from POST /api/config/config_entries/flow"));
}

TEST_F(ConfigEntryHelper, UpdatesThroughTheOptionsFlowOfAnEntryOfTheSameDomain) {
  // e0 has another domain, e1 differs from "group" only in case, e2 has an empty domain, and e3
  // has no domain.
  flows.set_entries(Json::parse(R"j([{"entry_id":"e0","domain":"template"},{"entry_id":"e1","domain":"Group"},)j"
                                R"j({"entry_id":"e2","domain":""},{"entry_id":"e3"}])j"));
  // Domains are compared case-sensitively. The mismatch is refused before any options flow is
  // started.
  EXPECT_EQ(answer("ha_set_config_entry_helper", {{"helper_type", "group"}, {"entry_id", "e1"}, {"config", Json::object()}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)j"
            R"j("message":"Config entry 'e1' belongs to domain 'Group', not 'group'",)j"
            R"j("suggestion":"Use the correct helper_type for this entry_id"},"entry_id":"e1","actual_domain":"Group","expected":"group"})j");
  EXPECT_TRUE(ha.requests("POST", kOptionsPath).empty());

  // An empty, missing or unknown entry goes on to the options flow.
  for (const char* entry : {"e2", "e3", "e9"}) {
    flows.script_options(entry, {form("init"), created(entry)});
    const Json out = result_json(call_tool("ha_set_config_entry_helper",
                                           {{"helper_type", "group"}, {"entry_id", entry}, {"config", {{"hide_members", true}}}}));
    EXPECT_EQ(out["action"], "update") << entry;
    EXPECT_EQ(out["entry_id"], entry);
  }
  // The options flow is started with the entry id as its handler.
  EXPECT_EQ(ha.requests("POST", kOptionsPath).at(0).body, R"j({"handler":"e2"})j");
  // The config object is submitted to the first form unchanged.
  EXPECT_EQ(ha.requests("POST", std::string(kOptionsPath) + "/flow-1").at(0).body, R"j({"hide_members":true})j");

  // A list that cannot be read does not stop the update.
  ha.on("GET", "/api/config/config_entries/entry", FakeHa::HttpReply::text("down", 500));
  flows.script_options("e1", {created()});
  EXPECT_EQ(result_json(call_tool("ha_set_config_entry_helper", {{"helper_type", "group"}, {"entry_id", "e1"}, {"config", 1}}))
                ["steps_completed"],
            0);
}

TEST_F(ConfigEntryHelper, OptionsFlowsThatDoNotStart) {
  // e5 has no scripted options flow, so the fake answers 404. The HTTP error text is placed inside
  // the message.
  EXPECT_EQ(answer("ha_set_config_entry_helper", {{"helper_type", "group"}, {"entry_id", "e5"}, {"config", Json::object()}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to start options flow: )j"
            R"j(HTTP 404 from POST /api/config/config_entries/options/flow: {\"message\":\"Invalid handler specified\"}",)j"
            R"j("suggestion":"The config entry may not support options editing"},"entry_id":"e5"})j");
  // An options flow that aborts at once reports "unknown" for its missing reason.
  flows.script_options("e5", {aborted(nullptr)});
  EXPECT_EQ(answer("ha_set_config_entry_helper", {{"helper_type", "group"}, {"entry_id", "e5"}, {"config", Json::object()}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Options flow aborted: unknown",)j"
            R"j("suggestion":"The config entry may not support options editing"},"entry_id":"e5","reason":"unknown"})j");
}

// The five tools through the real program over pipes.
TEST_F(HelperFixture, OverPipesTheProgramRunsTheHelperTools) {
  // Runs the real program against the fake.
  ServerProcess program(ha);
  // result_compact renders each tool answer as one line of compact JSON.
  auto call = [&](const char* tool, Json arguments) {
    return ServerProcess::result_compact(program.call_tool(tool, std::move(arguments)));
  };
  // The id "level" and entity_id "input_number.level" follow from the name "Level".
  EXPECT_EQ(call("ha_config_set_helper", {{"helper_type", "input_number"}, {"name", "Level"},
                                          {"config", {{"min", 0}, {"max", 10}, {"step", 0.5}}}}),
            R"j({"success":true,"action":"create","helper_type":"input_number","entity_id":"input_number.level",)j"
            R"j("helper_data":{"id":"level","name":"Level","min":0,"max":10,"step":0.5},)j"
            R"j("message":"Successfully created input_number: Level"})j");
  // A bare id as entity_id finds the stored helper. The stored min, max and step are kept while
  // the name changes.
  EXPECT_EQ(call("ha_config_set_helper", {{"helper_type", "input_number"}, {"name", "Water level"}, {"entity_id", "level"}}),
            R"j({"success":true,"action":"update","helper_type":"input_number","entity_id":"input_number.level",)j"
            R"j("updated_data":{"id":"level","name":"Water level","min":0,"max":10,"step":0.5},)j"
            R"j("message":"Successfully updated input_number: input_number.level"})j");
  EXPECT_EQ(call("ha_config_list_helpers", {{"helper_type", "input_number"}}),
            R"j({"success":true,"helper_type":"input_number","count":1,)j"
            R"j("helpers":[{"id":"level","name":"Water level","min":0,"max":10,"step":0.5}],"message":"Found 1 input_number helper(s)"})j");
  // The message prints 1 as "1", while the data member is the float 1.0.
  EXPECT_EQ(call("ha_config_set_helper", {{"helper_type", "input_number"}, {"name", "N"}, {"config", {{"min", 2.5}, {"max", 1}}}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)j"
            R"j("message":"Minimum value (2.5) cannot be greater than maximum value (1)","suggestion":"Swap the min and max values"},)j"
            R"j("min":2.5,"max":1.0})j");
  // Removing the helper reports its unique_id and the deletion method.
  EXPECT_EQ(call("ha_config_remove_helper", {{"entity_id", "input_number.level"}}),
            R"j({"success":true,"action":"delete","helper_type":"input_number","entity_id":"input_number.level",)j"
            R"j("unique_id":"level","method":"standard","result":null,"message":"Successfully deleted input_number: input_number.level"})j");
  EXPECT_TRUE(store.items("input_number").empty());
  // An entity id without a domain is read as an invalid helper type.
  EXPECT_THAT(call("ha_config_remove_helper", {{"entity_id", "kitchen"}}), HasSubstr("Invalid helper type 'kitchen'"));

  flows.script("template", {form("user")});
  EXPECT_EQ(call("ha_get_helper_schema", {{"helper_type", "template"}}),
            R"j({"success":true,"helper_type":"template","flow_type":"form","step_id":"user",)j"
            R"j("data_schema":[{"name":"name"}],"description_placeholders":null})j");
  // The schema call above used flow-1, so this config flow is flow-2.
  flows.script("group", {menu(), form("light"), created()});
  EXPECT_EQ(call("ha_set_config_entry_helper", {{"helper_type", "group"}, {"config", {{"group_type", "light"}, {"name", "L"}}}}),
            R"j({"success":true,"helper_type":"group","action":"create","steps_completed":2,)j"
            R"j("result":{"type":"create_entry","title":"T","result":{"entry_id":"e1"},"flow_id":"flow-2"}})j");
  // The entry's domain matches "group", so the update passes the domain check.
  flows.set_entries(Json::parse(R"j([{"entry_id":"e1","domain":"group"}])j"));
  flows.script_options("e1", {form("init"), created()});
  EXPECT_THAT(call("ha_set_config_entry_helper", {{"helper_type", "group"}, {"entry_id", "e1"}, {"config", {{"name", "M"}}}}),
              HasSubstr(R"j("entry_id":"e1","action":"update","steps_completed":1)j"));
  // No flow is left open after the whole sequence of calls.
  EXPECT_TRUE(flows.open_flows().empty());
}

}  // namespace
}  // namespace domobridge::testing

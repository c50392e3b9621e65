/*
 * Checks how tool failures and successes become JSON replies: the name and default suggestions of
 * each error code, the error object built by error_response and its helpers, the success wrapper,
 * and the text result that tool_json_result wraps around a value. Every expectation compares a
 * compact dump. The ordered_json alias keeps members in insertion order, so member order is tested
 * as strictly as content.
 */
#include "error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

using json = nlohmann::ordered_json;
using Code = ToolErrorCode;

// Dumps without spaces, so the expected strings below are byte-exact and also fix the order of
// members.
std::string compact(const json& v) { return vexa::json::dump(v); }

TEST(ErrorCodes, NamesAndDefaultSuggestions) {
  EXPECT_EQ(error_code_name(Code::AUTH_INVALID_TOKEN), "AUTH_INVALID_TOKEN");
  EXPECT_EQ(error_code_name(Code::COMPONENT_NOT_INSTALLED), "COMPONENT_NOT_INSTALLED");
  EXPECT_EQ(error_code_name(Code::TIMEOUT_API_REQUEST), "TIMEOUT_API_REQUEST");
  // The loop casts every integer from 0 up to kToolErrorCodeCount to a code, so the codes must be
  // contiguous and each must have a non-empty name. Exactly 8 of them carry default suggestions.
  int with_defaults = 0;
  for (int i = 0; i < kToolErrorCodeCount; ++i) {
    auto name = error_code_name(Code(i));
    EXPECT_FALSE(name.empty());
    if (!default_suggestions(Code(i)).empty()) ++with_defaults;
  }
  EXPECT_EQ(with_defaults, 8);
  EXPECT_EQ(default_suggestions(Code::TIMEOUT_OPERATION),
            (std::vector<std::string>{"The operation may still complete — check the entity state",
                                      "Increase the timeout if needed"}));
}

TEST(ErrorResponse, BuildsTheErrorObject) {
  struct Case {
    const char* name;
    json built;
    std::string expected;
  };
  // details holds success and error members that must not override the reply's own, and extra
  // members (entity_id, z) that are appended after error.
  const json details = json::parse(R"({"entity_id":"light.x","success":true,"error":"hidden","z":[1]})");
  // With no suggestions given, the code's defaults are used, if it has any. A single suggestion
  // produces only "suggestion". Two or more produce "suggestion" set to the first one plus the
  // whole "suggestions" list. For example, the three ENTITY_NOT_FOUND defaults give suggestion
  // equal to the first and a suggestions list of all three. Given suggestions replace the defaults
  // rather than adding to them.
  std::vector<Case> cases = {
      {"no suggestions, no defaults", error_response(Code::SERVICE_CALL_FAILED, "boom"),
       R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"boom"}})"},
      {"defaults of the code", error_response(Code::ENTITY_NOT_FOUND, "missing"),
       R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"missing","suggestion":"Use ha_search_entities to find the correct entity ID","suggestions":["Use ha_search_entities to find the correct entity ID","Verify the entity exists in Home Assistant","Check for typos in the entity_id"]}})"},
      {"one given suggestion replaces the defaults", error_response(Code::ENTITY_NOT_FOUND, "m", {"only"}),
       R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"m","suggestion":"only"}})"},
      {"two given suggestions", error_response(Code::INTERNAL_ERROR, "m", {"a", "b"}),
       R"({"success":false,"error":{"code":"INTERNAL_ERROR","message":"m","suggestion":"a","suggestions":["a","b"]}})"},
      {"details follow, and cannot hide the failure", error_response(Code::INTERNAL_ERROR, "m", {}, details),
       R"({"success":false,"error":{"code":"INTERNAL_ERROR","message":"m"},"entity_id":"light.x","z":[1]})"},
      {"details that are not an object add nothing", error_response(Code::INTERNAL_ERROR, "m", {}, json::array({1})),
       R"({"success":false,"error":{"code":"INTERNAL_ERROR","message":"m"}})"},
      {"error_with_suggestion defaults", error_with_suggestion(Code::TIMEOUT_OPERATION, "slow"),
       R"({"success":false,"error":{"code":"TIMEOUT_OPERATION","message":"slow","suggestion":"The operation may still complete — check the entity state","suggestions":["The operation may still complete — check the entity state","Increase the timeout if needed"]}})"},
      {"error_with_suggestion given", error_with_suggestion(Code::TIMEOUT_OPERATION, "slow", "wait"),
       R"({"success":false,"error":{"code":"TIMEOUT_OPERATION","message":"slow","suggestion":"wait"}})"},
      {"invalid parameter", invalid_parameter_error("radius", "must be positive"),
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'radius': must be positive","suggestion":"Check the parameter value and type"},"parameter":"radius"})"},
      {"resource not found", resource_not_found_error("Automation", "automation.x"),
       R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Automation 'automation.x' not found","suggestion":"Check the ID and try again"},"resource_type":"Automation","resource_id":"automation.x"})"},
  };
  // The case name is streamed into the failure message, so a mismatch names its row.
  for (const auto& c : cases) EXPECT_EQ(compact(c.built), c.expected) << c.name;
}

TEST(SuccessResponse, SuccessComesFirstAndStaysTrue) {
  struct Case {
    json data;
    std::string expected;
  };
  // success is placed first and forced to true even when data says false. Members of an object
  // follow in their own order. Data that is not an object (an array, text or null) adds nothing.
  for (const auto& c : std::vector<Case>{
           {json::parse(R"({"b":1,"a":2})"), R"({"success":true,"b":1,"a":2})"},
           {json::parse(R"({"success":false,"a":1})"), R"({"success":true,"a":1})"},
           {json::array({1, 2}), R"({"success":true})"},
           {json("text"), R"({"success":true})"},
           {json(nullptr), R"({"success":true})"},
       }) {
    EXPECT_EQ(compact(success_response(c.data)), c.expected);
  }
}

TEST(ToolJsonResult, OneIndentedTextItem) {
  // The result is JSON text, so it is parsed back before comparing the compact dump.
  auto result = tool_json_result(json::parse(R"({"a":[1,2]})"));
  ASSERT_TRUE(result);
  auto parsed = json::parse(*result);
  // The value is pretty-printed with a two-space indent inside one text item, and isError is
  // false.
  EXPECT_EQ(compact(parsed), R"({"content":[{"type":"text","text":"{\n  \"a\": [\n    1,\n    2\n  ]\n}"}],"isError":false})");

  auto empty = json::parse(*tool_json_result(json::object()));
  EXPECT_EQ(empty["content"][0]["text"], "{}");
  // A non-ASCII name survives the round trip unchanged in the pretty text.
  auto unicode = json::parse(*tool_json_result(json{{"name", "Küche"}}));
  EXPECT_EQ(unicode["content"][0]["text"], "{\n  \"name\": \"Küche\"\n}");
}

}  // namespace
}  // namespace domobridge

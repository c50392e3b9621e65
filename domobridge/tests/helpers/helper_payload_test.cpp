// The settings sent for helper creates and updates, schedule normalisation, the plain-decimal numbers
// of messages, strict JSON equality and the form-error check of flow results.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/config/flows.hpp"
#include "tools/config/helper_payload.hpp"
#include "util/json_equal.hpp"
#include "util/numbers.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::helpers {
namespace {

using Json = nlohmann::ordered_json;

// Parses text into the ordered JSON type, so member order follows the text.
Json parse(const char* text) { return Json::parse(text); }
// Compact text. The expected strings below rely on this exact form.
std::string dump(const Json& value) { return vexa::json::dump(value); }

// No exponent is used: 1e20 is written with every digit and 1e-7 with its leading zeros. Whole
// values such as 10.0 and -3.0 get no fraction.
TEST(PlainDecimal, NoExponentFewestDigitsNoFractionWhenWhole) {
  const std::vector<std::pair<double, const char*>> cases = {
      {10.0, "10"},  {2.5, "2.5"},           {-4.75, "-4.75"}, {0.1, "0.1"},
      {1e20, "100000000000000000000"},       {1e-7, "0.0000001"}, {123456789.125, "123456789.125"},
      {0.0, "0"},    {-3.0, "-3"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(util::plain_decimal(value), expected) << expected;
}

// Comparison is strict on number form: integer 1 differs from float 1.0, and "1" differs from 1.
// Unsigned 1 equals signed 1, and object member order does not matter.
TEST(JsonEqual, NumberFormsAndTextsDiffer) {
  struct Case {
    Json a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {Json(1), Json(1.0), false},          {Json("1"), Json(1), false},
      {Json(1u), Json(1), true},            {Json(-1), Json(-1), true},
      {Json(2.5), Json(2.5), true},         {parse(R"({"a":1,"b":[2]})"), parse(R"({"b":[2],"a":1})"), true},
      {parse("[1,2]"), parse("[1,2.0]"), false}, {Json(nullptr), Json(false), false},
      {Json(18446744073709551615u), Json(-1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(util::json_equal(c.a, c.b), c.equal) << dump(c.a) << " vs " << dump(c.b);
  // json_contains uses the same strict comparison, so the string "1" is not found among [ "a", 1
  // ].
  EXPECT_TRUE(util::json_contains(parse(R"(["a",1])"), Json(1)));
  EXPECT_FALSE(util::json_contains(parse(R"(["a",1])"), Json("1")));
}

// One call to build_helper_payload, with the name always "N".
struct BuildCase {
  const char* type;
  const char* config;  // JSON text, or nullptr for no config
  std::optional<std::string> icon;
  // When true, entity "x" is passed, which marks the call as an update.
  bool update;
  const char* expected;  // the payload, or the error object, as compact JSON
};

// Output is name, then icon, then the type's own members in a fixed order, whatever the config's
// order. Person and tag drop the icon. Creating an input_boolean maps "Yes" to true but "enabled"
// and 1 to false. input_button copies every key, and its "name" wins. An input_select initial
// outside the options is dropped, matched strictly. Nothing is compared against the string min
// "10".
TEST(BuildHelperPayload, MembersPerTypeInOrder) {
  const std::vector<BuildCase> cases = {
      {"input_boolean", R"({"initial":"Yes","other":1})", "mdi:x", false, R"({"name":"N","icon":"mdi:x","initial":true})"},
      {"input_boolean", R"({"initial":"enabled"})", std::nullopt, false, R"({"name":"N","initial":false})"},
      {"input_boolean", R"({"initial":1})", std::nullopt, false, R"({"name":"N","initial":false})"},
      {"input_boolean", nullptr, std::nullopt, false, R"({"name":"N"})"},
      {"input_button", R"({"b":1,"name":"M","a":[2]})", "mdi:b", false, R"({"name":"M","icon":"mdi:b","b":1,"a":[2]})"},
      {"input_select", R"({"initial":"c","options":["a","b"]})", std::nullopt, false, R"({"name":"N","options":["a","b"]})"},
      {"input_select", R"({"initial":"a","options":["a","b"]})", std::nullopt, false,
       R"({"name":"N","options":["a","b"],"initial":"a"})"},
      {"input_select", R"({"initial":"1","options":[1]})", std::nullopt, false, R"({"name":"N","options":[1]})"},
      {"input_select", R"({"initial":"a"})", std::nullopt, true, R"({"name":"N"})"},
      {"input_number", R"({"mode":"box","max":5,"min":1,"step":0.5,"unit_of_measurement":"°C","x":1})", std::nullopt,
       false, R"({"name":"N","min":1,"max":5,"step":0.5,"unit_of_measurement":"°C","mode":"box"})"},
      {"input_number", R"({"min":5,"max":5})", std::nullopt, false, R"({"name":"N","min":5,"max":5})"},
      {"input_number", R"({"min":"10","max":5})", std::nullopt, false, R"({"name":"N","min":"10","max":5})"},
      {"input_text", R"({"pattern":"[a-z]+","initial":"x","mode":"text","max":9,"min":1})", std::nullopt, false,
       R"({"name":"N","min":1,"max":9,"mode":"text","initial":"x","pattern":"[a-z]+"})"},
      {"input_datetime", R"({"has_time":true,"initial":"10:00"})", std::nullopt, false,
       R"({"name":"N","has_date":false,"has_time":true,"initial":"10:00"})"},
      {"input_datetime", R"({})", std::nullopt, false, R"({"name":"N","has_date":true,"has_time":true})"},
      // One flag given as false: the other is sent true, so that the helper keeps a date or a time.
      {"input_datetime", R"({"has_date":false})", std::nullopt, false, R"({"name":"N","has_date":false,"has_time":true})"},
      {"input_datetime", R"({"has_date":"no","has_time":false})", std::nullopt, false,
       R"({"name":"N","has_date":true,"has_time":false})"},
      {"counter", R"({"restore":false,"min_value":0,"step":2.5,"initial":3})", std::nullopt, false,
       R"({"name":"N","initial":3,"step":2.5,"minimum":0,"restore":false})"},
      {"counter", R"({"min_value":0,"minimum":1,"max_value":9})", std::nullopt, false,
       R"({"name":"N","minimum":1,"maximum":9})"},
      {"timer", R"({"restore":true,"duration":"00:05:00"})", std::nullopt, false,
       R"({"name":"N","duration":"00:05:00","restore":true})"},
      {"zone", R"({"passive":false,"radius":50,"longitude":2,"latitude":1})", "mdi:home", false,
       R"({"name":"N","icon":"mdi:home","latitude":1,"longitude":2,"radius":50,"passive":false})"},
      {"person", R"({"picture":"/p.png","user_id":"u1"})", "mdi:p", false, R"({"name":"N","user_id":"u1","picture":"/p.png"})"},
      {"tag", R"({"description":"d","tag_id":"t1"})", "mdi:t", false, R"({"name":"N","tag_id":"t1","description":"d"})"},
      {"input_boolean", R"("not an object")", std::nullopt, false, R"({"name":"N"})"},
  };
  for (const auto& c : cases) {
    // A null config stands for an empty object.
    const Json config = c.config ? Json::parse(c.config) : Json::object();
    const std::optional<std::string> entity = c.update ? std::optional<std::string>("x") : std::nullopt;
    auto payload = build_helper_payload(c.type, "N", c.icon, entity, config);
    ASSERT_TRUE(payload.has_value()) << c.type << " " << dump(payload.error());
    EXPECT_EQ(dump(*payload), c.expected) << c.type << " " << (c.config ? c.config : "");
  }
}

// Compare the cases: min > max shows whole numbers in the message but 10.0 and 5.0 in the data. An
// options string, a missing options member and a null config all give the "requires options field"
// error.
TEST(BuildHelperPayload, Refusals) {
  const std::vector<BuildCase> cases = {
      {"input_number", R"({"min":10,"max":5})", std::nullopt, false,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)"
       R"j("message":"Minimum value (10) cannot be greater than maximum value (5)","suggestion":"Swap the min and max values"},)j"
       R"("min":10.0,"max":5.0})"},
      {"input_number", R"({"min":2.5,"max":-0.125})", std::nullopt, true,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)"
       R"j("message":"Minimum value (2.5) cannot be greater than maximum value (-0.125)","suggestion":"Swap the min and max values"},)j"
       R"("min":2.5,"max":-0.125})"},
      {"input_select", R"({"options":[]})", std::nullopt, true,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"input_select requires non-empty options list",)"
       R"("suggestion":"Provide at least one option"}})"},
      {"input_select", R"({"options":"a,b"})", std::nullopt, true,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"input_select requires options field",)"
       R"("suggestion":"Provide an 'options' array with at least one item"}})"},
      {"input_select", R"({})", std::nullopt, false,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"input_select requires options field",)"
       R"("suggestion":"Provide an 'options' array with at least one item"}})"},
      {"input_select", R"(null)", std::nullopt, false,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"input_select requires options field",)"
       R"("suggestion":"Provide an 'options' array with at least one item"}})"},
      {"input_datetime", R"({"has_date":false,"has_time":false})", std::nullopt, false,
       R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)"
       R"("message":"At least one of has_date or has_time must be True for input_datetime",)"
       R"("suggestion":"Set has_date=true, has_time=true, or both"},"helper_type":"input_datetime"})"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> entity = c.update ? std::optional<std::string>("x") : std::nullopt;
    // Each config here is a JSON text; none is null.
    auto payload = build_helper_payload(c.type, "N", c.icon, entity, Json::parse(c.config));
    ASSERT_FALSE(payload.has_value()) << c.type << " " << c.config;
    EXPECT_EQ(dump(payload.error()), c.expected) << c.config;
  }
}

// Integer fields are truncated toward zero: -4.9 becomes -4, 1.9 becomes 1 and 2.5 becomes 2.
// Values past the range clamp to the largest signed 64-bit value, and strings pass through. On
// update, input_boolean maps 1 and "ON" to true, but 0, 2.0 and the largest unsigned value to
// false. Without a stored item, input_select gets empty options and input_number gets min 0 and
// max 100.
TEST(ApplyUpdateFields, IntegersFlagsAndStoredValues) {
  struct Case {
    const char* type;
    const char* config;
    const char* stored;  // nullptr: no stored item
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"counter", R"({"step":2.5,"initial":-4.9,"min_value":1.9,"maximum":1e30})", nullptr,
       R"({"name":"N","initial":-4,"maximum":9223372036854775807,"step":2,"minimum":1})"},
      {"counter", R"({"minimum":18446744073709551615,"max_value":"9"})", nullptr,
       R"({"name":"N","minimum":9223372036854775807,"maximum":"9"})"},
      {"input_text", R"({"min":4.9,"max":-4.9,"pattern":"x"})", nullptr, R"({"name":"N","min":4,"max":-4,"pattern":"x"})"},
      {"input_boolean", R"({"initial":1})", nullptr, R"({"name":"N","initial":true})"},
      {"input_boolean", R"({"initial":0})", nullptr, R"({"name":"N","initial":false})"},
      {"input_boolean", R"({"initial":2.0})", nullptr, R"({"name":"N","initial":false})"},
      {"input_boolean", R"({"initial":18446744073709551615})", nullptr, R"({"name":"N","initial":false})"},
      {"input_boolean", R"({"initial":"ON"})", nullptr, R"({"name":"N","initial":true})"},
      {"input_select", R"({"initial":"b"})", R"({"id":"s","options":["a","b"]})",
       R"({"name":"N","options":["a","b"],"initial":"b"})"},
      {"input_select", R"({"initial":"b"})", nullptr, R"({"name":"N","options":[]})"},
      {"input_number", R"({"max":7})", R"({"id":"n","min":2,"max":3})", R"({"name":"N","max":7,"min":2})"},
      {"input_number", R"({})", nullptr, R"({"name":"N","min":0,"max":100})"},
      {"input_datetime", R"({"has_date":"yes"})", nullptr, R"({"name":"N","has_date":"yes","has_time":true})"},
      // A zone's name is sent only when config names it; removal moves the last member into its place.
      {"zone", R"({"latitude":1,"longitude":2})", nullptr, R"({"longitude":2,"icon":"mdi:i","latitude":1})"},
      {"zone", R"({"name":"Z","latitude":1})", nullptr, R"({"name":"N","icon":"mdi:i","latitude":1})"},
      {"schedule", R"({"monday":[]})", nullptr, R"({"name":"N","icon":"mdi:i","monday":[]})"},
  };
  for (const auto& c : cases) {
    const Json config = Json::parse(c.config);
    // Only zone and schedule are given an icon, which shows that it survives the update step.
    const std::optional<std::string> icon =
        std::string(c.type) == "zone" || std::string(c.type) == "schedule" ? std::optional<std::string>("mdi:i")
                                                                          : std::nullopt;
    // Every case is an update of entity "x".
    auto payload = build_helper_payload(c.type, "N", icon, std::string("x"), config);
    ASSERT_TRUE(payload.has_value()) << c.config;
    const Json stored = c.stored ? Json::parse(c.stored) : Json(nullptr);
    // A null pointer means no stored item.
    apply_update_fields(c.type, *payload, config, c.stored ? &stored : nullptr);
    EXPECT_EQ(dump(*payload), c.expected) << c.type << " " << c.config;
  }
}

// The stored item without its id is the base, and the payload's members are laid over it.
TEST(UpdateSettings, StartFromTheStoredItemAndTakeWhatTheCallSets) {
  struct Case {
    const char* type;
    const char* config;
    const char* stored;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // Only the name changes: every stored setting is sent back, without the id.
      {"counter", R"({})", R"({"id":"c","name":"Old","initial":1,"minimum":0,"maximum":9,"step":2,"restore":true})",
       R"({"name":"N","initial":1,"minimum":0,"maximum":9,"step":2,"restore":true})"},
      {"counter", R"({"max_value":5.5})", R"({"id":"c","name":"Old","minimum":0,"maximum":9})",
       R"({"name":"N","minimum":0,"maximum":5})"},
      {"schedule", R"({"monday":[{"from":"07:00","to":"08:00"}]})",
       R"({"id":"s","name":"Old","monday":[],"tuesday":[{"from":"01:00:00","to":"02:00:00"}]})",
       R"({"name":"N","monday":[{"from":"07:00:00","to":"08:00:00"}],"tuesday":[{"from":"01:00:00","to":"02:00:00"}]})"},
      {"input_number", R"({})", R"({"id":"n","name":"Old","min":2,"max":30,"step":0.5,"mode":"box"})",
       R"({"name":"N","min":2,"max":30,"step":0.5,"mode":"box"})"},
      // Flags the call does not give stay as stored.
      {"input_datetime", R"({})", R"({"id":"d","name":"Old","has_date":true,"has_time":false})",
       R"({"name":"N","has_date":true,"has_time":false})"},
      {"input_datetime", R"({"has_time":true})", R"({"id":"d","name":"Old","has_date":true,"has_time":false})",
       R"({"name":"N","has_date":true,"has_time":true})"},
      // New options drop a stored initial that is no longer one of them.
      {"input_select", R"({"options":["x","y"]})", R"({"id":"s","name":"Old","options":["a"],"initial":"a","icon":"mdi:s"})",
       R"({"name":"N","options":["x","y"],"icon":"mdi:s"})"},
      {"input_select", R"({"options":["a","y"],"initial":"y"})", R"({"id":"s","name":"Old","options":["a"],"initial":"a"})",
       R"({"name":"N","options":["a","y"],"initial":"y"})"},
      // A zone keeps its stored name unless config names one.
      {"zone", R"({"radius":5})", R"({"id":"z","name":"Home","latitude":1,"longitude":2,"radius":100})",
       R"({"name":"Home","latitude":1,"longitude":2,"radius":5})"},
  };
  for (const auto& c : cases) {
    const Json config = Json::parse(c.config);
    const Json stored = Json::parse(c.stored);
    auto payload = build_helper_payload(c.type, "N", std::nullopt, std::string("x"), config);
    ASSERT_TRUE(payload.has_value()) << c.config;
    apply_update_fields(c.type, *payload, config, &stored);
    // Schedule times from the call are widened to seconds, while stored days the call leaves out
    // are kept as stored.
    EXPECT_EQ(dump(update_settings(c.type, stored, *payload, config)), c.expected) << c.type << " " << c.config;
  }
}

TEST(ScheduleNormalisation, DaysRangesAndTimes) {
  // Mixes valid days with a non-array day, an unknown key, extra range members and a non-object
  // range.
  const Json config = parse(
      R"({"sunday":[{"to":"10:00"}],"monday":[{"from":"07:00","to":"09:00:00","data":{"x":1},"extra":true},"text"],)"
      R"("tuesday":"07:00","friday":[],"other":[1]})");
  // Days come out in weekday order, whatever the input order. Non-array days and unknown keys are
  // dropped. Each range keeps only from, to and data, and a non-object range becomes {}.
  EXPECT_EQ(dump(normalize_schedule_days(config)),
            R"({"monday":[{"from":"07:00:00","to":"09:00:00","data":{"x":1}},{}],"friday":[],"sunday":[{"to":"10:00:00"}]})");
  // Input that is not an object gives an empty object.
  EXPECT_EQ(dump(normalize_schedule_days(parse("[1]"))), "{}");

  const std::vector<std::pair<Json, Json>> times = {
      {"07:30", "07:30:00"}, {"0730", "0730"}, {"07:30:00", "07:30:00"}, {":", "::00"}, {730, 730}, {nullptr, nullptr}};
  for (const auto& [in, out] : times) EXPECT_EQ(dump(normalize_schedule_time(in)), dump(out)) << dump(in);
}

// A step fails only when "errors" is present and is neither null, an empty object nor an empty
// array. So "", false, 0 and a non-empty array all fail.
TEST(CheckFormErrors, OnlyNonEmptyErrorsFail) {
  const Json form = parse(R"({"type":"form","step_id":"user","data_schema":[{"name":"x"}]})");
  for (const char* passing : {"{}", "null", "[]"}) {
    Json result = form;
    result["errors"] = Json::parse(passing);
    EXPECT_FALSE(check_form_errors("template", result, 1, std::nullopt)) << passing;
  }
  EXPECT_FALSE(check_form_errors("template", form, 1, std::nullopt));
  // A result that is not an object never fails.
  EXPECT_FALSE(check_form_errors("template", Json("errors"), 1, std::nullopt));
  for (const char* failing : {R"({"base":"invalid"})", R"("")", "false", "0", R"(["x"])"}) {
    Json result = form;
    result["errors"] = Json::parse(failing);
    EXPECT_TRUE(check_form_errors("template", result, 1, std::nullopt)) << failing;
  }
  Json result = parse(R"({"type":"form","errors":{"base":"x"}})");
  // A missing step_id or data_schema is shown as null, and the entry id is appended last.
  EXPECT_EQ(dump(*check_form_errors("group", result, 3, std::string("e1"))),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Config flow step 3 validation failed",)"
            R"("suggestion":"Check the 'errors' field for which fields failed validation",)"
            R"("suggestions":["Check the 'errors' field for which fields failed validation",)"
            R"("Inspect 'data_schema' to see the expected field types and constraints","Adjust the config and retry"]},)"
            R"("helper_type":"group","step_number":3,"step_id":null,"errors":{"base":"x"},"data_schema":null,"entry_id":"e1"})");
}

}  // namespace
}  // namespace domobridge::tools::helpers

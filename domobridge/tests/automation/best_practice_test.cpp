// Normalisation of automation configurations and the best-practice review.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/best_practice.hpp"
#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

namespace bp = util::best_practice;
using Json = nlohmann::ordered_json;

// Dereferences the parse result unchecked, so every literal handed to it must be well-formed JSON.
// The ordered type keeps member order, and the expected strings depend on that order.
Json parse(const std::string& text) { return *vexa::json::parse_ordered(text); }
// Compact text from the project's writer. Every expectation compares these strings, so member
// order and spacing both matter.
std::string dump(const Json& value) { return vexa::json::dump(value); }

// ---- Normalisation ----------------------------------------------------------------------------

struct NormaliseCase {
  // Label streamed with a failed expectation so the failing case can be identified.
  const char* name;
  // JSON text that is parsed and then changed in place.
  const char* input;
  // Compact dump the changed value must equal exactly.
  const char* expected;
};

// Renaming works by swap-removal: the plural key is erased, the last member moves into its slot,
// and the singular key is appended. In "two moves", {triggers,actions,alias} first becomes
// {alias,actions,trigger}. Then actions is replaced by the last member, trigger, and action is
// appended, giving {alias,trigger,action}.
TEST(NormalizeSectionKeys, MovesKeysInTheOrderThatSwapRemovalGives) {
  // The cases show that a singular key beside its plural drops the plural. Plural keys inside
  // actions keep their names, while sequences are renamed at every depth. Conditions are renamed
  // in nested objects but kept in choose options, if lists and logical conditions. A non-object is
  // left alone.
  const std::vector<NormaliseCase> cases = {
      // A re-keyed member goes last; the last member fills the gap.
      {"rekeyed member last", R"({"alias":"a","triggers":[],"mode":"single"})",
       R"({"alias":"a","mode":"single","trigger":[]})"},
      {"two moves", R"({"triggers":1,"actions":2,"alias":3})", R"({"alias":3,"trigger":1,"action":2})"},
      {"singular wins", R"({"trigger":[1],"triggers":[2],"x":1})", R"({"trigger":[1],"x":1})"},
      {"plural top-level keys stay below the top", R"({"action":[{"actions":[1],"triggers":[2]}]})",
       R"({"action":[{"actions":[1],"triggers":[2]}]})"},
      {"sequences at every depth", R"({"action":[{"repeat":{"sequences":[{"sequences":[]}],"until":[]}}]})",
       R"({"action":[{"repeat":{"until":[],"sequence":[{"sequence":[]}]}}]})"},
      {"choose options keep conditions",
       R"({"action":[{"choose":[{"conditions":[{"conditions":[],"x":1}],"sequence":[]}]}]})",
       R"({"action":[{"choose":[{"conditions":[{"x":1,"condition":[]}],"sequence":[]}]}]})"},
      {"a plural key beside its singular is dropped", R"({"action":[{"condition":"state","conditions":[1],"x":2}]})",
       R"({"action":[{"condition":"state","x":2}]})"},
      {"if lists keep conditions", R"({"action":[{"if":[{"conditions":[]}],"then":[]}]})",
       R"({"action":[{"if":[{"conditions":[]}],"then":[]}]})"},
      {"logical conditions keep conditions",
       R"({"conditions":[{"condition":"and","conditions":[{"condition":"or","conditions":[]}]}]})",
       R"({"condition":[{"condition":"and","conditions":[{"condition":"or","conditions":[]}]}]})"},
      {"other nested objects move conditions", R"({"action":[{"repeat":{"conditions":[],"x":1}}]})",
       R"({"action":[{"repeat":{"x":1,"condition":[]}}]})"},
      {"not an object", R"("triggers")", R"("triggers")"},
  };
  for (const auto& c : cases) {
    Json value = parse(c.input);
    // Works in place on the parsed value and returns nothing that is checked.
    bp::normalize_section_keys(value);
    EXPECT_EQ(dump(value), c.expected) << c.name;
  }
}

// Two passes are tested separately: filling in the trigger type, and dropping empty sections of
// blueprint configurations.
TEST(NormalizeSectionKeys, TriggerTypeAndEmptyBlueprintSections) {
  // A trigger without platform has its trigger key removed and platform appended at the end. A
  // present platform leaves trigger untouched, and non-object list entries and nested members are
  // not changed.
  const std::vector<NormaliseCase> platforms = {
      {"list", R"([{"trigger":"state","entity_id":"a"},{"platform":"sun","trigger":"x"},"text"])",
       R"([{"entity_id":"a","platform":"state"},{"platform":"sun","trigger":"x"},"text"])"},
      {"one trigger", R"({"trigger":"time","at":"07:00"})", R"({"at":"07:00","platform":"time"})"},
      {"members are not visited", R"([{"trigger":"state","for":{"trigger":"x"}}])",
       R"([{"for":{"trigger":"x"},"platform":"state"}])"},
  };
  for (const auto& c : platforms) {
    Json value = parse(c.input);
    // Accepts either a list of triggers or one trigger object.
    bp::add_trigger_platform(value);
    EXPECT_EQ(dump(value), c.expected) << c.name;
  }

  // Only with use_blueprint present are empty list sections dropped, the plural actions included.
  // A non-empty list, or an empty object such as sequence {}, is kept.
  const std::vector<NormaliseCase> blueprints = {
      {"empty sections dropped", R"({"use_blueprint":{},"trigger":[],"action":[1],"condition":[]})",
       R"({"use_blueprint":{},"action":[1]})"},
      {"non-empty and non-list kept", R"({"use_blueprint":{},"trigger":[1],"sequence":{},"actions":[]})",
       R"({"use_blueprint":{},"trigger":[1],"sequence":{}})"},
      {"without use_blueprint nothing is dropped", R"({"trigger":[],"action":[]})", R"({"trigger":[],"action":[]})"},
  };
  for (const auto& c : blueprints) {
    Json value = parse(c.input);
    bp::strip_empty_blueprint_sections(value);
    EXPECT_EQ(dump(value), c.expected) << c.name;
  }
}

// ---- Warnings ---------------------------------------------------------------------------------

const std::string kRef = " See skill://home-assistant-best-practices/references/";
// Entry 0 is empty so that index n is warning n, as the test names W9 and W10 use. The texts,
// dashes included, must match the produced warnings byte for byte.
const std::vector<std::string> kW = {
    "",
    "Condition uses template with float/int comparison — use native `numeric_state` condition instead." + kRef +
        "automation-patterns.md#native-conditions",
    "Condition uses template referencing `sun.sun` — use native `sun` condition instead." + kRef +
        "automation-patterns.md#native-conditions",
    "Condition uses template with `is_state()` — use native `state` condition instead." + kRef +
        "automation-patterns.md#native-conditions",
    "Condition uses template with `now().hour/minute` — use native `time` condition instead." + kRef +
        "automation-patterns.md#native-conditions",
    "Condition uses template for day-of-week check — use native `time` condition with `weekday:` list instead." +
        kRef + "automation-patterns.md#native-conditions",
    "Condition uses template with `states(...) in [...]` — use native `state` condition with `state:` list "
    "instead." + kRef + "automation-patterns.md#native-conditions",
    "Template uses `states.domain.entity.state` direct access which errors if entity doesn't exist — use "
    "`states('entity_id')` function instead." + kRef + "template-guidelines.md#common-patterns",
    "Action uses `wait_template` — consider `wait_for_trigger` with a state trigger (note: different semantics — "
    "`wait_for_trigger` waits for a *change*, `wait_template` passes immediately if already true)." + kRef +
        "automation-patterns.md#wait-actions",
    "Trigger uses template with float/int comparison — use native `numeric_state` trigger instead." + kRef +
        "automation-patterns.md#trigger-types",
    "Trigger uses template with `is_state()` — use native `state` trigger instead." + kRef +
        "automation-patterns.md#trigger-types",
    "Trigger uses `device` platform with `device_id` — prefer `state` or `event` trigger with `entity_id` when "
    "possible (device_id breaks on re-add)." + kRef + "device-control.md#entity-id-vs-device-id",
    "Automation uses motion trigger with delay/wait but `mode: single` (default) — consider `mode: restart` so "
    "re-triggers reset the timer." + kRef + "automation-patterns.md#automation-modes",
};

// Keeps the order given, since the expected vector is compared element by element. A number past
// the table is not checked.
std::vector<std::string> ids(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back(kW[n]);
  return out;
}

// A configuration whose one condition is this template.
std::string condition(const std::string& template_text) {
  // Dumping a JSON string yields a quoted, escaped literal, so templates containing quotes embed
  // correctly in the configuration text.
  return R"({"condition":[{"condition":"template","value_template":)" + dump(Json(template_text)) + "}]}";
}

// Like NormaliseCase, but the expectation is the list of warning texts in order.
struct WarningCase {
  const char* name;
  std::string config;
  std::vector<std::string> expected;
};

// The cases show that one template text can raise several warnings, and that sun.sun takes
// precedence over is_state. Matching is case-sensitive, and value_template is searched even
// without braces. A bare string condition is searched only when it has braces, condition takes
// precedence over conditions, only template-type conditions are read, and repeated warnings appear
// once.
TEST(BestPracticeWarnings, TemplatesInConditions) {
  const std::vector<WarningCase> cases = {
      {"float compare", condition("{{ states('sensor.t') | float > 20 }}"), ids({1})},
      {"float() compare", condition("{{ float(x) >= 3 }}"), ids({1})},
      {"sun.sun wins over is_state", condition("{{ is_state('sun.sun', 'below_horizon') }}"), ids({2})},
      {"is_state", condition("{{ is_state('light.a', 'on') }}"), ids({3})},
      {"is_state is case-sensitive", condition("{{ IS_STATE('light.a', 'on') }}"), {}},
      {"now().hour", condition("{{ now().hour > 7 }}"), ids({4})},
      {"strftime %a", condition("{{ now().strftime('%a') == 'Mon' }}"), ids({5})},
      {"weekday()", condition("{{ now().weekday() < 5 }}"), ids({5})},
      {"states in list", condition("{{ states('sensor.x') in ['a', 'b'] }}"), ids({6})},
      {"direct state access", condition("{{ states.light.kitchen.state == 'on' }}"), ids({7})},
      {"several in one text",
       condition("{{ states('sensor.t')|int > 3 and is_state('light.a','on') and now().minute == 0 }}"), ids({1, 3, 4})},
      {"value_template without braces", condition("is_state('light.a', 'on')"), ids({3})},
      {"string condition without braces", R"j({"condition":["is_state('light.a', 'on')"]})j", {}},
      {"string condition with braces", R"({"condition":"{{ is_state('light.a', 'on') }}"})", ids({3})},
      {"nested conditions", R"({"conditions":[{"condition":"or","conditions":[{"condition":"template",)"
                            R"("value_template":"{{ now().hour > 1 }}"}]}]})", ids({4})},
      {"condition wins over conditions",
       R"({"condition":[],"conditions":[{"condition":"template","value_template":"{{ now().hour > 1 }}"}]})", {}},
      {"not a template condition", R"({"condition":[{"condition":"state","value_template":"{{ now().hour > 1 }}"}]})",
       {}},
      // \b and \w are Unicode-aware: "é" is a word character, so this is no is_state call.
      {"unicode word boundary", condition("{{ éis_state('light.a', 'on') }}"), {}},
      {"repeats removed", R"({"condition":[{"condition":"template","value_template":"{{ is_state('a.b','on') }}"},)"
                          R"({"condition":"template","value_template":"{{ is_state('c.d','on') }}"}]})",
       ids({3})},
  };
  // Each configuration is parsed fresh, and vector equality checks both content and order.
  for (const auto& c : cases) EXPECT_EQ(bp::best_practice_warnings(parse(c.config)), c.expected) << c.name;
}

// Several points are shown here. Even a null wait_template warns. Choose options, if, then and
// repeat-while are walked in that order. A then that is not a list, or an action's own sequence,
// is skipped. Sections given as single objects are still read. Warnings come in pattern order, W9
// before W10, though is_state comes first in the text.
TEST(BestPracticeWarnings, ActionsTriggersAndModes) {
  // A template condition that yields W4 on its own.
  const std::string tmpl = R"({"condition":"template","value_template":"{{ now().hour > 1 }}"})";
  const std::vector<WarningCase> cases = {
      {"wait_template", R"({"action":[{"wait_template":null}]})", ids({8})},
      {"choose options, if, then, repeat",
       R"({"actions":[{"choose":[{"conditions":[)" + tmpl + R"(],"sequence":[{"wait_template":"x"}]}],)"
       R"("if":[{"condition":"template","value_template":"{{ is_state('a.b','on') }}"}],)"
       R"("then":[{"repeat":{"while":[{"condition":"template","value_template":"{{ states.a.b.state }}"}]}}]}]})",
       ids({4, 8, 3, 7})},
      {"then that is not a list is not walked", R"({"action":[{"then":{"wait_template":"x"}}]})", {}},
      {"an action's own sequence is not walked", R"({"action":[{"sequence":[{"wait_template":"x"}]}]})", {}},
      {"template trigger: W9 then W10",
       R"({"trigger":[{"platform":"template","value_template":"{{ is_state('a.b','on') and states('s.t')|int > 3 }}"}]})",
       ids({9, 10})},
      {"trigger key names the type", R"({"triggers":[{"trigger":"device","device_id":"d"}]})", ids({11})},
      {"platform wins over trigger", R"({"trigger":[{"platform":"state","trigger":"device"}]})", {}},
      {"document order: conditions, actions, triggers",
       R"({"trigger":{"platform":"device"},"action":{"wait_template":"x"},"condition":[)" + tmpl + "]}",
       ids({4, 8, 11})},
      {"blueprint configurations are not reviewed",
       R"({"use_blueprint":{},"action":[{"wait_template":"x"}],"trigger":[{"platform":"device"}]})", {}},
      {"not an object", R"(["x"])", {}},
  };
  // Output order is fixed by section, not by member order in the configuration text.
  for (const auto& c : cases) EXPECT_EQ(bp::best_practice_warnings(parse(c.config)), c.expected) << c.name;
}

// The motion warning needs a binary_sensor entity whose id contains motion in any case, a delay or
// wait anywhere in the actions, and a mode that is absent, single or not a string.
TEST(BestPracticeWarnings, MotionTriggerWithDelayInSingleMode) {
  // Entity ids in a list are each checked, and the mixed-case second entry is the one that
  // matches.
  const std::string trigger = R"("trigger":[{"platform":"state","entity_id":["light.a","binary_sensor.Hall_MOTION"]}])";
  // The delay sits inside then, so the actions are searched below the top level.
  const std::string nested_delay = R"("action":[{"if":[],"then":[{"delay":5}]}])";
  const std::vector<WarningCase> cases = {
      {"no mode", "{" + trigger + "," + nested_delay + "}", ids({12})},
      {"single", "{" + trigger + "," + nested_delay + R"(,"mode":"single"})", ids({12})},
      {"mode not a text counts as single", "{" + trigger + "," + nested_delay + R"(,"mode":5})", ids({12})},
      {"restart", "{" + trigger + "," + nested_delay + R"(,"mode":"restart"})", {}},
      {"no delay", "{" + trigger + R"(,"action":[{"service":"light.turn_on"}]})", {}},
      {"Unicode word characters before motion",
       R"({"trigger":{"platform":"state","entity_id":"binary_sensor.küche_motion"},"action":{"wait_for_trigger":[]}})",
       ids({12})},
      {"wait inside a choose option",
       R"({"trigger":{"entity_id":"binary_sensor.motion"},"action":[{"choose":{"sequence":[{"wait_template":"x"}]}}]})",
       ids({8, 12})},
      {"delay inside a repeat",
       R"({"trigger":{"entity_id":"binary_sensor.motion"},"action":[{"repeat":{"sequence":{"delay":1}}}]})", ids({12})},
      {"no motion sensor", R"({"trigger":{"entity_id":"sensor.motion"},"action":{"delay":1}})", {}},
  };
  // A plain sensor domain gives no motion warning even with motion in its name.
  for (const auto& c : cases) EXPECT_EQ(bp::best_practice_warnings(parse(c.config)), c.expected) << c.name;
}

// Only sequence is reviewed. The template condition and device trigger beside it give nothing, and
// two wait_template actions give one W8.
TEST(BestPracticeWarnings, ScriptsAreReviewedFromTheirSequenceOnly) {
  const Json script = parse(R"({"sequence":[{"wait_template":"x"},{"wait_template":"y"}],)"
                            R"("condition":[{"condition":"template","value_template":"{{ now().hour > 1 }}"}],)"
                            R"("trigger":[{"platform":"device"}]})");
  EXPECT_EQ(bp::script_best_practice_warnings(script), ids({8}));
  // A blueprint script is skipped entirely, as blueprint automations are.
  EXPECT_TRUE(bp::script_best_practice_warnings(parse(R"({"use_blueprint":{},"sequence":[{"wait_template":"x"}]})")).empty());
  // Keeps the first occurrence of each text and its position.
  EXPECT_EQ(bp::dedupe_warnings({"b", "a", "b", "c", "a"}), (bp::Warnings{"b", "a", "c"}));
}

// Hostile templates end quickly and give no warning: a text beyond the checked length is not
// searched (one pattern takes time quadratic in it), and ill-formed UTF-8 never matches.
TEST(BestPracticeWarnings, LongAndIllFormedTemplatesNeitherStallNorMatch) {
  // Repeats "|int(" until the text is at least four times the checked length.
  std::string hostile;
  while (hostile.size() < 4 * bp::kMaxCheckedText) hostile += "|int(";
  EXPECT_FALSE(bp::pattern_matches(bp::Pattern::FloatIntCompare, hostile));
  // The appended is_state( would match alone, but the whole text is over the limit, so it is not
  // searched at all.
  EXPECT_TRUE(bp::best_practice_warnings(parse(condition(hostile + " is_state("))).empty());

  // With 10 characters in " is_state(", this text is the limit minus 10 long and is searched. The
  // next line adds 27 more, making it the limit plus 17, so it is not.
  std::string within(bp::kMaxCheckedText - 20, 'x');
  EXPECT_TRUE(bp::pattern_matches(bp::Pattern::IsState, within + " is_state("));
  EXPECT_FALSE(bp::pattern_matches(bp::Pattern::IsState, within + "xxxxxxxxxxxxxxxxxxxxxxxxxxx is_state("));

  // Ill-formed bytes with no complete call give no match.
  EXPECT_FALSE(bp::pattern_matches(bp::Pattern::IsState, "\xff\xfe is_stat\xc3"));
  // A lone invalid byte ahead of a complete call still matches.
  EXPECT_TRUE(bp::pattern_matches(bp::Pattern::IsState, "\xff is_state("));
}

// Concurrent first uses compile each pattern once and agree.
TEST(BestPracticeWarnings, ConcurrentCallsShareThePatterns) {
  // A template that raises both W3 and W4, so each thread uses two patterns.
  const Json config = parse(condition("{{ is_state('light.a', 'on') and now().hour > 1 }}"));
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes only its own slot and the vector never
  // reallocates.
  std::vector<bp::Warnings> results(8);
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = bp::best_practice_warnings(config); });
  // Joining before the checks makes every result visible to this thread.
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, ids({3, 4}));
}

}  // namespace
}  // namespace domobridge

/*
 * Flags Home Assistant automation and script configurations whose templates, waits, triggers or
 * mode have native or sturdier replacements, and rewrites a configuration's section keys into one
 * form. Eight regular expressions are compiled with PCRE2 on first use and searched through
 * pattern_matches. check_template, check_conditions and check_actions walk conditions and nested
 * actions (choose, if, then/else/default, repeat) and push warning texts, each ending in a
 * reference link. best_practice_warnings adds trigger and mode checks; both entry points skip
 * blueprint-based configurations and drop repeated warnings, keeping first order.
 * normalize_section_keys, add_trigger_platform and strip_empty_blueprint_sections change a
 * configuration in place.
 */
#include "util/best_practice.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::util::best_practice {
namespace {

// ---- Patterns ---------------------------------------------------------------------------------

constexpr std::array<const char*, 8> kPatterns = {
    R"re(\|\s*(?:float|int)\s*(?:\([^)]*\)\s*)?[><]=?|(?:float|int)\s*\([^)]*\)\s*[><]=?)re",
    R"re(\bis_state\s*\()re",
    R"re(\bnow\(\)\s*\.\s*(?:hour|minute)\b)re",
    R"re(\bnow\(\)\s*\.\s*(?:weekday|isoweekday)\s*\(|\bnow\(\)\s*\.\s*strftime\s*\(\s*['"]%[Aaw]['"])re",
    R"re((?:is_state|state_attr|states)\s*\(\s*['"]sun\.sun['"]\s*)re",
    R"re(states\s*\([^)]+\)\s+in\s+[\[(])re",
    R"re(\bstates\.\w+\.\w+\.state\b)re",
    R"re((?i)binary_sensor\.\w*motion)re",
};

// Bounds on one search, so that a huge or hostile template ends quickly: reaching either counts as
// no match. Ordinary templates stay far below them.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

// Deleters that let unique_ptr release each PCRE2 object with its own free function.
struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// One compiled pattern with its match limits. Unicode-aware (\w, \b, \s follow Unicode properties);
// ill-formed UTF-8 in a subject simply does not match.
struct Compiled {
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_context, ContextFree> context;

  explicit Compiled(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // A failed compile leaves code null, and search then treats every text as no match. The error
    // code and offset are not reported further.
    code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    // If the context cannot be created, search likewise returns false.
    context.reset(pcre2_match_context_create(nullptr));
    if (context) {
      pcre2_set_match_limit(context.get(), kMatchLimit);
      pcre2_set_depth_limit(context.get(), kDepthLimit);
    }
  }

  bool search(std::string_view text) const {
    if (!code || !context) return false;
    // A fresh match data block is made for each search, so concurrent callers share only the
    // compiled code and the context, which pcre2_match only reads.
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data) return false;
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                               context.get());
    return rc >= 0;  // no match and every error (limits included) alike
  }
};

// Each pattern is compiled on its first use, once, even when several calls arrive together.
template <std::size_t I>
const Compiled& compiled() {
  static const Compiled pattern(kPatterns[I]);
  return pattern;
}

// ---- Warnings ---------------------------------------------------------------------------------

constexpr std::string_view kReferenceBase = "skill://home-assistant-best-practices/references";

std::string warning(std::string_view message, std::string_view reference) {
  std::string out(message);
  out += " See ";
  out += kReferenceBase;
  out += '/';
  out += reference;
  return out;
}

// Template checks give w1 to w7, wait_template actions w8, triggers w9 to w11 and the mode check
// w12. Each call builds its text anew.
std::string w1() {
  return warning("Condition uses template with float/int comparison — use native `numeric_state` condition instead.",
                 "automation-patterns.md#native-conditions");
}
std::string w2() {
  return warning("Condition uses template referencing `sun.sun` — use native `sun` condition instead.",
                 "automation-patterns.md#native-conditions");
}
std::string w3() {
  return warning("Condition uses template with `is_state()` — use native `state` condition instead.",
                 "automation-patterns.md#native-conditions");
}
std::string w4() {
  return warning("Condition uses template with `now().hour/minute` — use native `time` condition instead.",
                 "automation-patterns.md#native-conditions");
}
std::string w5() {
  return warning(
      "Condition uses template for day-of-week check — use native `time` condition with `weekday:` list instead.",
      "automation-patterns.md#native-conditions");
}
std::string w6() {
  return warning(
      "Condition uses template with `states(...) in [...]` — use native `state` condition with `state:` list instead.",
      "automation-patterns.md#native-conditions");
}
std::string w7() {
  return warning("Template uses `states.domain.entity.state` direct access which errors if entity doesn't exist — use "
                 "`states('entity_id')` function instead.",
                 "template-guidelines.md#common-patterns");
}
std::string w8() {
  return warning("Action uses `wait_template` — consider `wait_for_trigger` with a state trigger (note: different "
                 "semantics — `wait_for_trigger` waits for a *change*, `wait_template` passes immediately if already "
                 "true).",
                 "automation-patterns.md#wait-actions");
}
std::string w9() {
  return warning("Trigger uses template with float/int comparison — use native `numeric_state` trigger instead.",
                 "automation-patterns.md#trigger-types");
}
std::string w10() {
  return warning("Trigger uses template with `is_state()` — use native `state` trigger instead.",
                 "automation-patterns.md#trigger-types");
}
std::string w11() {
  return warning("Trigger uses `device` platform with `device_id` — prefer `state` or `event` trigger with "
                 "`entity_id` when possible (device_id breaks on re-add).",
                 "device-control.md#entity-id-vs-device-id");
}
std::string w12() {
  return warning("Automation uses motion trigger with delay/wait but `mode: single` (default) — consider "
                 "`mode: restart` so re-triggers reset the timer.",
                 "automation-patterns.md#automation-modes");
}

// ---- Small readers ----------------------------------------------------------------------------

bool has(const Json& object, std::string_view key) { return member(object, key) != nullptr; }

// The member `first` when present, else `second` (none when neither is).
const Json* first_of(const Json& object, std::string_view first, std::string_view second) {
  const Json* v = member(object, first);
  return v ? v : member(object, second);
}

// False for a missing value, a non-string value or different text.
bool is_text(const Json* value, std::string_view text) {
  return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

// ---- Normalisation helpers --------------------------------------------------------------------

struct KeyMove {
  std::string_view from;
  std::string_view to;
};

// Moves member `from` to key `to` (appended last), or drops it when `to` is already there.
void move_key(Json& object, const KeyMove& move) {
  // Example: {"triggers":[t]} moved from "triggers" to "trigger" becomes {"trigger":[t]}. When
  // both keys are present, the plural is erased and the singular's value is kept.
  auto it = object.find(move.from);
  if (it == object.end()) return;
  if (object.contains(move.to)) {
    vexa::json::erase_member(object, move.from);
    return;
  }
  Json value = std::move(*it);
  vexa::json::erase_member(object, move.from);
  object[std::string(move.to)] = std::move(value);
}

// In an and/or/not condition, "conditions" holds the sub-conditions, so normalize_section_keys
// leaves that key as it is.
bool is_logical_condition(const Json& object) {
  const Json* c = member(object, "condition");
  return is_text(c, "and") || is_text(c, "or") || is_text(c, "not");
}

}  // namespace

// The kPatterns indices, in order: 0 is a float or int filter or call followed by a comparison ("|
// float > 5", "int(x) <= 3"); 1 is is_state(; 2 is now().hour or .minute; 3 is weekday or
// isoweekday calls, or strftime with %A, %a or %w; 4 is sun.sun as the first argument of is_state,
// state_attr or states; 5 is states(...) in [ or (; 6 is states.domain.object.state; 7 is
// binary_sensor. then a name containing motion, in any case.
bool pattern_matches(Pattern pattern, std::string_view text) {
  // A text longer than kMaxCheckedText is not searched and counts as no match.
  if (text.size() > kMaxCheckedText) return false;
  switch (pattern) {
    case Pattern::FloatIntCompare:
      return compiled<0>().search(text);
    case Pattern::IsState:
      return compiled<1>().search(text);
    case Pattern::NowHourMinute:
      return compiled<2>().search(text);
    case Pattern::Weekday:
      return compiled<3>().search(text);
    case Pattern::SunSun:
      return compiled<4>().search(text);
    case Pattern::StatesIn:
      return compiled<5>().search(text);
    case Pattern::StatesDirect:
      return compiled<6>().search(text);
    case Pattern::Motion:
      return compiled<7>().search(text);
  }
  return false;
}

void normalize_section_keys(Json& value, std::optional<std::string_view> parent_key, bool inside_branch,
                            bool top_level) {
  if (value.is_array()) {
    // Elements of a list under "if" or "choose" are branches, and their "conditions" key is kept;
    // elements of any other list are not branches.
    const bool branch = parent_key == "if" || parent_key == "choose";
    for (Json& element : value) normalize_section_keys(element, parent_key, branch, false);
    return;
  }
  if (!value.is_object()) return;

  std::vector<KeyMove> moves;
  // Only the root renames "triggers" and "actions". "sequences" is renamed at every level, and so
  // is "conditions" outside branches and logical conditions. Example: the root {"triggers":[],
  // "conditions":[]} becomes {"trigger":[], "condition":[]}.
  if (top_level) {
    moves.push_back({"triggers", "trigger"});
    moves.push_back({"actions", "action"});
  }
  moves.push_back({"sequences", "sequence"});
  if (!inside_branch && !is_logical_condition(value)) moves.push_back({"conditions", "condition"});
  for (const KeyMove& move : moves) move_key(value, move);

  // The keys are copied first, then each member is revisited with its own key as parent_key, so
  // renamed sections are walked too.
  std::vector<std::string> keys;
  keys.reserve(value.size());
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  for (const std::string& key : keys) normalize_section_keys(value[key], key, false, false);
}

void add_trigger_platform(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) add_trigger_platform(element);
    return;
  }
  // Recurses only through arrays, never into object members. Example:
  // [{"trigger":"state","entity_id":"x"}] becomes [{"entity_id":"x","platform":"state"}], and an
  // object that already has "platform" keeps both keys.
  if (!value.is_object() || !value.contains("trigger") || value.contains("platform")) return;
  Json type = std::move(value["trigger"]);
  vexa::json::erase_member(value, "trigger");
  value["platform"] = std::move(type);
}

void strip_empty_blueprint_sections(Json& config) {
  // Acts only on blueprint-based configurations and removes only empty arrays, so a non-empty or
  // non-array section stays.
  if (!config.is_object() || !config.contains("use_blueprint")) return;
  for (std::string_view key : {"trigger", "triggers", "action", "actions", "condition", "conditions", "sequence"}) {
    const Json* v = member(config, key);
    if (v && v->is_array() && v->empty()) vexa::json::erase_member(config, key);
  }
}

// Absent or null gives an empty list, an array gives its elements, and any other value gives a
// one-item list of itself. The pointers stay valid only while the section does.
std::vector<const Json*> as_list(const Json* section) {
  std::vector<const Json*> out;
  if (!section || section->is_null()) return out;
  if (section->is_array()) {
    for (const Json& element : *section) out.push_back(&element);
  } else {
    out.push_back(section);
  }
  return out;
}

void check_template(std::string_view text, Warnings& warnings) {
  const auto matches = [text](Pattern p) { return pattern_matches(p, text); };
  if (matches(Pattern::FloatIntCompare)) warnings.push_back(w1());
  // The sun check comes first, so is_state('sun.sun', 'above_horizon') yields only the sun warning
  // and not the is_state one as well.
  if (matches(Pattern::SunSun)) {
    warnings.push_back(w2());
  } else if (matches(Pattern::IsState)) {
    warnings.push_back(w3());
  }
  if (matches(Pattern::NowHourMinute)) warnings.push_back(w4());
  if (matches(Pattern::Weekday)) warnings.push_back(w5());
  if (matches(Pattern::StatesIn)) warnings.push_back(w6());
  if (matches(Pattern::StatesDirect)) warnings.push_back(w7());
}

void check_conditions(const Json* section, Warnings& warnings) {
  for (const Json* element : as_list(section)) {
    // A string condition is the template shorthand, and it is checked only when it holds "{{".
    if (element->is_string()) {
      const auto& text = element->get_ref<const std::string&>();
      if (text.find("{{") != std::string::npos) check_template(text, warnings);
    } else if (element->is_object()) {
      const Json* value_template = member(*element, "value_template");
      if (is_text(member(*element, "condition"), "template") && value_template && value_template->is_string())
        check_template(value_template->get_ref<const std::string&>(), warnings);
      // The nested "conditions" of any object are walked, such as those of and, or and not.
      if (const Json* nested = member(*element, "conditions")) check_conditions(nested, warnings);
    }
  }
}

void check_actions(const Json* section, Warnings& warnings) {
  for (const Json* element : as_list(section)) {
    if (!element->is_object()) continue;
    const Json& action = *element;
    if (has(action, "wait_template")) warnings.push_back(w8());
    // Each choose option's conditions are checked as a condition list and its sequence as an
    // action list.
    if (const Json* choose = member(action, "choose")) {
      for (const Json* option : as_list(choose)) {
        if (!option->is_object()) continue;
        check_conditions(member(*option, "conditions"), warnings);
        check_actions(member(*option, "sequence"), warnings);
      }
    }
    if (const Json* condition = member(action, "if")) check_conditions(condition, warnings);
    for (std::string_view branch : {"then", "else", "default"}) {
      const Json* v = member(action, branch);
      // Branches count only when they are arrays; a single action object under then, else or
      // default is not walked.
      if (v && v->is_array()) check_actions(v, warnings);
    }
    if (const Json* repeat = member(action, "repeat"); repeat && repeat->is_object()) {
      check_conditions(member(*repeat, "while"), warnings);
      check_conditions(member(*repeat, "until"), warnings);
      check_actions(member(*repeat, "sequence"), warnings);
    }
  }
}

// Follows the same nesting as check_actions, plus any action's "sequence". Returns true on the
// first delay, wait_for_trigger or wait_template found at any depth.
bool has_delay_or_wait(const Json* section) {
  for (const Json* element : as_list(section)) {
    if (!element->is_object()) continue;
    const Json& action = *element;
    if (has(action, "delay") || has(action, "wait_for_trigger") || has(action, "wait_template")) return true;
    for (std::string_view branch : {"then", "else", "default", "sequence"}) {
      const Json* v = member(action, branch);
      if (v && has_delay_or_wait(v)) return true;
    }
    if (const Json* choose = member(action, "choose")) {
      for (const Json* option : as_list(choose))
        if (option->is_object() && has_delay_or_wait(member(*option, "sequence"))) return true;
    }
    if (const Json* repeat = member(action, "repeat"); repeat && repeat->is_object())
      if (has_delay_or_wait(member(*repeat, "sequence"))) return true;
  }
  return false;
}

Warnings best_practice_warnings(const Json& config) {
  // Non-object and blueprint-based configurations yield no warnings.
  if (!config.is_object() || config.contains("use_blueprint")) return {};
  Warnings warnings;
  // When a configuration has both the singular and the plural key, only the singular is checked.
  check_conditions(first_of(config, "condition", "conditions"), warnings);
  check_actions(first_of(config, "action", "actions"), warnings);

  const std::vector<const Json*> triggers = as_list(first_of(config, "trigger", "triggers"));
  for (const Json* trigger : triggers) {
    if (!trigger->is_object()) continue;
    const Json* type = first_of(*trigger, "platform", "trigger");
    if (!type || !type->is_string()) continue;
    const auto& name = type->get_ref<const std::string&>();
    // Template triggers get only the float/int and is_state checks. Unlike conditions, a sun.sun
    // template here still gives w10 when it uses is_state.
    if (name == "template") {
      const Json* value_template = member(*trigger, "value_template");
      if (value_template && value_template->is_string()) {
        const auto& text = value_template->get_ref<const std::string&>();
        if (pattern_matches(Pattern::FloatIntCompare, text)) warnings.push_back(w9());
        if (pattern_matches(Pattern::IsState, text)) warnings.push_back(w10());
      }
    } else if (name == "device") {
      // Each device trigger pushes w11, and dedupe_warnings merges the copies into one.
      warnings.push_back(w11());
    }
  }

  const Json* mode = member(config, "mode");
  // A missing or non-string mode counts as "single".
  const bool single = !(mode && mode->is_string()) || mode->get_ref<const std::string&>() == "single";
  if (single) {
    bool motion = false;
    for (const Json* trigger : triggers) {
      if (!trigger->is_object()) continue;
      for (const Json* entity : as_list(member(*trigger, "entity_id"))) {
        // Example: entity_id "binary_sensor.Hall_Motion" matches pattern 7, which ignores case. A
        // list of entity ids is checked item by item.
        if (entity->is_string() && pattern_matches(Pattern::Motion, entity->get_ref<const std::string&>())) {
          motion = true;
          break;
        }
      }
      if (motion) break;
    }
    // w12 needs both a motion trigger and a delay or wait somewhere in the actions.
    if (motion && has_delay_or_wait(first_of(config, "action", "actions"))) warnings.push_back(w12());
  }
  return dedupe_warnings(std::move(warnings));
}

Warnings script_best_practice_warnings(const Json& config) {
  if (!config.is_object() || config.contains("use_blueprint")) return {};
  Warnings warnings;
  // Scripts are checked only through their "sequence" actions; they get no trigger or mode checks
  // here.
  check_actions(member(config, "sequence"), warnings);
  return dedupe_warnings(std::move(warnings));
}

// Keeps the first of each equal text, in its original order; for example, two device triggers give
// a single w11.
Warnings dedupe_warnings(Warnings warnings) {
  std::unordered_set<std::string> seen;
  Warnings out;
  for (auto& w : warnings)
    if (seen.insert(w).second) out.push_back(std::move(w));
  return out;
}

}  // namespace domobridge::util::best_practice

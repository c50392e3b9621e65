/*
 * Answers ha_get_automation_traces for automations and scripts. get_automation_traces checks the
 * entity id's domain, picks the trace item id from the registry's unique_id (else the object id),
 * then either fetches one run and shapes it with format_trace_detail or lists run summaries,
 * adding diagnostics when there are none. format_trace_detail sorts the trace's step records by
 * path into trigger, condition and action lists, orders each by timestamp then path, summarizes
 * them and builds the config, error and detailed sections. Filtering by section names runs last,
 * on the finished object.
 */
#include "tools/automation/traces.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "client/commands/automation.hpp"
#include "client/commands/registry.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::traces {

namespace {

// Sent with every listing so the caller knows how to ask for one run's details.
constexpr std::string_view kHint = "Use run_id with this tool to get detailed trace information";

// Section name and the result member it selects, in the order of the filter.
constexpr std::pair<std::string_view, std::string_view> kSections[] = {
    {"trigger", "trigger"},   {"conditions", "condition_results"}, {"actions", "action_trace"},
    {"config", "config_summary"}, {"error", "error"},              {"logbook", "logbook_entries"},
    {"context", "context"}};

// Members the section filter never removes.
constexpr std::string_view kAlwaysKept[] = {"state", "run_id", "timestamp", "automation_id", "script_execution"};

// The text after the first "." up to the next "." or the end.
std::string object_id_of(std::string_view entity_id) {
  // For example "automation.kitchen_light" gives "kitchen_light", "a.b.c" gives "b" and an id
  // without a dot gives "".
  const auto dot = entity_id.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view rest = entity_id.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('.')));
}

enum class StepKind { Trigger, Condition, Action, None };

bool is_section(std::string_view path, std::string_view name) {
  // A name matches itself or a path continuing with '/': "trigger" and "trigger/0" match,
  // "triggers" does not.
  return path == name || (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '/');
}

// Only the first path segment is tested; "sequence/..." paths are actions for both kinds, while a
// bare numbered segment such as "0/..." counts as an action only for scripts.
StepKind kind_of(std::string_view path, bool script) {
  if (is_section(path, "trigger")) return StepKind::Trigger;
  if (is_section(path, "condition")) return StepKind::Condition;
  if (is_section(path, "action") || path.starts_with("sequence/")) return StepKind::Action;
  if (script && is_script_step_number(path)) return StepKind::Action;
  return StepKind::None;
}

// The state text of a to_state/from_state value: its `state` when it is an object holding one.
Json state_of(const Json& value) { return value.is_object() ? util::copy_member(value, "state") : Json(nullptr); }

// The trigger value of the first trigger step: the changed trigger unless it is an empty object,
// else the trigger among the step's variables.
const Json* trigger_value(const Json& step) {
  // An empty-object changed trigger is skipped so the trigger held among the step's variables is
  // used instead.
  if (const Json* changed = util::member(step, "changed_variables"))
    if (const Json* t = util::member(*changed, "trigger"); t && !(t->is_object() && t->empty())) return t;
  if (const Json* variables = util::member(step, "variables"))
    if (const Json* t = util::member(*variables, "trigger")) return t;
  return nullptr;
}

Json trigger_summary(const Json* value) {
  const Json none = nullptr;
  // A missing value is read as null, giving null platform and description and no state members.
  const Json& t = value ? *value : none;
  Json out = Json::object();
  out["platform"] = util::copy_member(t, "platform");
  out["description"] = util::copy_member(t, "description");
  // to_state and from_state are reduced to their state text; entity_id is copied as it is.
  if (t.is_object()) {
    if (const Json* to = util::member(t, "to_state")) out["to_state"] = state_of(*to);
    if (const Json* from = util::member(t, "from_state")) out["from_state"] = state_of(*from);
    if (const Json* entity = util::member(t, "entity_id")) out["entity_id"] = *entity;
  }
  return out;
}

// Builds the action entries, showing a step's variables only when they differ from the last ones
// shown (with `deduplicate`).
Json action_entries(const std::vector<Json>& steps, bool deduplicate) {
  Json entries = Json::array();
  std::optional<std::string> last_shown;
  for (const Json& step : steps) {
    Json entry = Json::object();
    entry["path"] = util::copy_member(step, "path");
    if (const Json* v = util::member(step, "timestamp")) entry["timestamp"] = *v;
    // A result is shown only when it is a non-empty object.
    if (const Json* v = util::member(step, "result"); v && v->is_object() && !v->empty()) entry["result"] = *v;
    if (const Json* v = util::member(step, "error")) entry["error"] = *v;

    const Json* variables = util::member(step, "variables");
    // The full variables are preferred; changed_variables are read only when a step has no
    // variables member.
    if (!variables) variables = util::member(step, "changed_variables");
    // Variables holding a trigger are never shown, and null values are dropped; if nothing is left
    // the entry gets no variables.
    if (variables && variables->is_object() && !variables->contains("trigger")) {
      Json kept = Json::object();
      for (const auto& [key, value] : variables->items())
        if (!value.is_null()) kept[key] = value;
      if (!kept.empty()) {
        if (!deduplicate) {
          entry["variables"] = std::move(kept);
        } else {
          // Compared as canonical text, so {"a":1,"b":2} and {"b":2,"a":1} count as equal and the
          // second is omitted; last_shown changes only when variables are shown.
          std::string text = canonical_value_text(kept);
          if (!last_shown || *last_shown != text) {
            entry["variables"] = std::move(kept);
            last_shown = std::move(text);
          }
        }
      }
    }
    if (const Json* v = util::member(step, "child_id")) entry["child_id"] = *v;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Keeps the members that a named section selects and those never removed, in their order.
Json filter_sections(const Json& result, std::string_view sections) {
  // Always-kept names are in the list from the start, whatever sections are named.
  std::vector<std::string_view> allowed(std::begin(kAlwaysKept), std::end(kAlwaysKept));
  std::size_t start = 0;
  // Using <= lets the piece after the last comma be read: "trigger, actions" selects trigger and
  // action_trace, an unknown name selects nothing, and an empty text keeps only the always-kept
  // members.
  while (start <= sections.size()) {
    auto comma = sections.find(',', start);
    if (comma == std::string_view::npos) comma = sections.size();
    const std::string_view piece = vexa::text::trim_white_space(sections.substr(start, comma - start));
    for (const auto& [name, member] : kSections)
      if (piece == name) allowed.push_back(member);
    start = comma + 1;
  }
  Json out = Json::object();
  // Goes through the result's own members, so the output keeps their order.
  for (const auto& [key, value] : result.items())
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) out[key] = value;
  return out;
}

Json run_summary(const Json& run) {
  Json out = Json::object();
  out["run_id"] = util::copy_member(run, "run_id");
  out["timestamp"] = util::copy_member(run, "timestamp");
  out["state"] = util::copy_member(run, "state");
  if (const Json* v = util::member(run, "trigger")) out["trigger"] = *v;
  if (const Json* v = util::member(run, "error")) out["error"] = *v;
  // The run's script_execution is shown under the name "execution".
  if (const Json* v = util::member(run, "script_execution")) out["execution"] = *v;
  return out;
}

// Why an automation or script has no stored runs.
Json diagnostics(const ToolHandles& h, const std::string& entity_id, const std::string& domain) {
  // Defaults describe a missing entity and are overwritten step by step as the checks below
  // succeed.
  Json out = Json::object();
  out["automation_exists"] = false;
  out["automation_enabled"] = false;
  out["trace_storage_enabled"] = true;
  out["last_triggered"] = nullptr;
  out["suggestion"] = "";

  // Any failure of the state fetch is reported as the entity not being found.
  auto state = h.rest.get_state(entity_id);
  if (!state) {
    out["suggestion"] = "Could not find " + entity_id + ". Verify the entity_id is correct using ha_search_entities().";
    return out;
  }
  out["automation_exists"] = true;
  const std::string state_text = util::text_member_or(*state, "state", "unknown");
  out["automation_enabled"] = state_text == "on";
  const Json* attributes_member = util::member(*state, "attributes");
  // Attributes are copied, with an empty object when the state has none.
  const Json attributes = attributes_member ? *attributes_member : Json::object();
  if (const Json* last = util::member(attributes, "last_triggered")) out["last_triggered"] = *last;

  const Json* id = util::member(attributes, "id");
  // The trace settings are asked for only for automations whose state has a text id attribute.
  if (domain == "automation" && id && id->is_string()) {
    // Home Assistant answers {"config": {...}}; the trace settings sit in the configuration.
    if (auto answer = h.ws.command(ha::commands::automation_config(entity_id))) {
      const Json* config = util::member(*answer, "config");
      const Json* trace = config ? util::member(*config, "trace") : nullptr;
      const Json* stored = trace ? util::member(*trace, "stored_traces") : nullptr;
      // Zero or a negative count marks storage off; an unsigned value is compared as unsigned so a
      // large count is never read as int64.
      if (stored && stored->is_number_integer() &&
          (stored->is_number_unsigned() ? stored->get<std::uint64_t>() < 1 : stored->get<std::int64_t>() < 1))
        out["trace_storage_enabled"] = false;
    }
  }

  // Causes are tried in order: not "on" first, then never triggered, then storage off, else
  // expiry.
  if (state_text != "on") {
    out["suggestion"] = "The " + domain + " is currently disabled (state: off). Enable it to start recording traces.";
  } else if (out["last_triggered"].is_null()) {
    out["suggestion"] = "The " + domain +
                        " has never been triggered. Wait for it to trigger or manually trigger it to generate traces.";
  } else if (!out["trace_storage_enabled"].get<bool>()) {
    out["suggestion"] =
        "Trace storage is disabled for this automation. Set 'stored_traces' to a positive number in the automation "
        "config.";
  } else {
    out["suggestion"] =
        "Traces may have been cleared or expired. Home Assistant only keeps a limited number of recent traces.";
  }
  return out;
}

}  // namespace

// True when the first segment is digits with an optional leading '+' and fits in 64 bits:
// "3/sequence/0" and "+12" pass, "", "-1" and "a/0" fail.
bool is_script_step_number(std::string_view path) {
  std::string_view first = path.substr(0, path.find('/'));
  if (first.starts_with('+')) first.remove_prefix(1);
  if (first.empty()) return false;
  std::uint64_t value = 0;
  for (char c : first) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = std::uint64_t(c - '0');
    // Rejects the digit when value * 10 + digit would exceed the uint64 maximum, so too long a
    // number is not a step number.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Both parts compare as text, so "action/10" sorts before "action/2" when the timestamps are
// equal.
std::pair<std::string, std::string> trace_sort_key(const Json& step) {
  return {std::string(util::text_member(step, "timestamp")), std::string(util::text_member(step, "path"))};
}

bool trace_order_is_less(const Json& a, const Json& b) { return trace_sort_key(a) < trace_sort_key(b); }

// Same value, same text: object keys are sorted, array order is kept, there is no spacing, and
// scalars are dumped.
std::string canonical_value_text(const Json& value) {
  if (value.is_array()) {
    std::string out = "[";
    bool first = true;
    for (const Json& element : value) {
      if (!first) out += ',';
      first = false;
      out += canonical_value_text(element);
    }
    return out + "]";
  }
  if (value.is_object()) {
    std::vector<std::pair<std::string_view, const Json*>> members;
    for (const auto& [key, member] : value.items()) members.emplace_back(key, &member);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "{";
    bool first = true;
    for (const auto& [key, member] : members) {
      if (!first) out += ',';
      first = false;
      vexa::json::append_quoted(out, key);
      out += ':';
      out += canonical_value_text(*member);
    }
    return out + "}";
  }
  return vexa::json::dump(value);
}

Json format_trace_detail(std::string_view entity_id, std::string_view run_id, const Json& trace, bool deduplicate,
                         bool detailed, const std::optional<std::string>& sections) {
  // Any entity id not starting with "automation." is handled as a script, which lets numbered
  // paths count as actions.
  const bool script = !entity_id.starts_with("automation.");
  Json out = Json::object();
  out["automation_id"] = std::string(entity_id);
  out["run_id"] = std::string(run_id);
  out["timestamp"] = util::copy_member(trace, "timestamp");
  out["state"] = util::copy_member(trace, "state");

  std::vector<Json> trigger_steps, condition_steps, action_steps;
  if (const Json* steps = util::member(trace, "trace"); steps && steps->is_object()) {
    for (const auto& [path, records] : steps->items()) {
      // Path entries that are not arrays or are empty add no steps.
      if (!records.is_array() || records.empty()) continue;
      const StepKind kind = kind_of(path, script);
      for (const Json& record : records) {
        // Records under a path of no known kind are skipped one by one, so they reach no list.
        if (kind == StepKind::None) continue;
        Json step = record;
        // Each object record gets its path so sorting and entry building can read it; non-object
        // records are kept without one.
        if (step.is_object()) step["path"] = path;
        (kind == StepKind::Trigger     ? trigger_steps
         : kind == StepKind::Condition ? condition_steps
                                       : action_steps)
            .push_back(std::move(step));
      }
    }
  }
  // stable_sort keeps records with equal timestamp and path in the order they were read.
  for (auto* list : {&trigger_steps, &condition_steps, &action_steps})
    std::stable_sort(list->begin(), list->end(), trace_order_is_less);

  // The earliest trigger step supplies the summary; without trigger steps the trace's own trigger
  // member, if any, is wrapped as a description.
  if (!trigger_steps.empty()) {
    out["trigger"] = trigger_summary(trigger_value(trigger_steps.front()));
  } else if (const Json* given = util::member(trace, "trigger")) {
    out["trigger"] = Json{{"description", *given}};
  }

  if (!condition_steps.empty()) {
    Json results = Json::array();
    for (const Json& step : condition_steps) {
      Json entry = Json::object();
      const Json* result = util::member(step, "result");
      // The condition outcome sits one level down, at the step's result.result.
      entry["result"] = result ? util::copy_member(*result, "result") : Json(nullptr);
      entry["path"] = util::copy_member(step, "path");
      if (const Json* v = util::member(step, "timestamp")) entry["timestamp"] = *v;
      results.push_back(std::move(entry));
    }
    out["condition_results"] = std::move(results);
  }

  if (!action_steps.empty()) out["action_trace"] = action_entries(action_steps, deduplicate);

  if (trace.is_object()) {
    if (const Json* config = util::member(trace, "config")) {
      const Json* mode = util::member(*config, "mode");
      Json summary = Json::object();
      summary["alias"] = util::copy_member(*config, "alias");
      // A missing or non-text mode is shown as "single".
      summary["mode"] = mode && mode->is_string() ? *mode : Json("single");
      out["config_summary"] = std::move(summary);
    }
    if (const Json* v = util::member(trace, "error")) out["error"] = *v;
    if (const Json* v = util::member(trace, "script_execution")) out["script_execution"] = *v;
    // Logbook entries and context are added only on request.
    if (detailed) {
      if (const Json* v = util::member(trace, "logbook_entries")) out["logbook_entries"] = *v;
      if (const Json* v = util::member(trace, "context")) out["context"] = *v;
    }
  }

  // Applied last, so it can drop any section built above but never the always-kept members.
  if (sections) return filter_sections(out, *sections);
  return out;
}

vexa::Result<Json> get_automation_traces(const ToolHandles& h, const params::GetAutomationTracesParams& p) {
  const std::string& entity_id = p.entity_id;
  const bool automation = entity_id.starts_with("automation.");
  if (!automation && !entity_id.starts_with("script.")) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "Invalid entity_id format: " + entity_id +
                                     ". Must start with 'automation.' or 'script.'",
                                 "Provide a valid automation or script entity_id");
  }
  const std::string domain = automation ? "automation" : "script";
  std::string item_id = object_id_of(entity_id);
  // A failed lookup or missing unique_id leaves the object id; an automation's stored id can
  // differ from its object id.
  if (auto entry = h.ws.command(ha::commands::entity_registry_get(entity_id)))
    if (const Json* unique_id = util::member(*entry, "unique_id"); unique_id && unique_id->is_string())
      item_id = unique_id->get<std::string>();

  if (p.run_id) {
    auto trace = h.ws.command(ha::commands::trace_get(domain, item_id, *p.run_id));
    if (!trace) return vexa::fail(trace.error());
    return success_response(format_trace_detail(entity_id, *p.run_id, *trace, p.deduplicate, p.detailed, p.sections));
  }

  auto listed = h.ws.command(ha::commands::trace_list(domain, item_id));
  if (!listed) return vexa::fail(listed.error());
  // An answer that is not an array counts as no runs.
  const bool any = listed->is_array() && !listed->empty();
  const std::size_t total = any ? listed->size() : 0;
  Json summaries = Json::array();
  if (any)
    for (std::size_t i = 0; i < std::min(p.limit, total); ++i) summaries.push_back(run_summary((*listed)[i]));

  Json out = Json::object();
  out["automation_id"] = entity_id;
  out["item_id"] = item_id;
  out["trace_count"] = summaries.size();
  out["total_available"] = total;
  out["traces"] = std::move(summaries);
  out["hint"] = kHint;
  // Diagnostics are added only when no run is stored at all, not when the limit hides runs.
  if (!any) out["diagnostics"] = diagnostics(h, entity_id, domain);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::traces

namespace domobridge::tools {

// Hands the moved parameters on to the body as a const reference.
BodyResult run_ha_get_automation_traces(const ToolHandles& h, params::GetAutomationTracesParams&& p) {
  return traces::get_automation_traces(h, p);
}

}  // namespace domobridge::tools

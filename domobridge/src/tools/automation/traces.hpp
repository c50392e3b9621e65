#pragma once
// ha_get_automation_traces: the stored runs of an automation or script (with diagnostics when there
// are none), or one run's trace condensed into its trigger, condition results, action steps with the
// variables they changed, a configuration summary and the error.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge::tools::traces {

using Json = nlohmann::ordered_json;

// The detail result of one run (before success_response): the answer of trace/get condensed, then
// trimmed to the named sections (comma-separated) when `sections` is given.
Json format_trace_detail(std::string_view entity_id, std::string_view run_id, const Json& trace, bool deduplicate,
                         bool detailed, const std::optional<std::string>& sections);

// A step's timestamp and path, each empty unless the step is an object holding it as text.
std::pair<std::string, std::string> trace_sort_key(const Json& step);
// By timestamp, then by path, bytewise.
bool trace_order_is_less(const Json& a, const Json& b);

// A text equal for equal values: objects with their members in ascending name order, everything
// else as compact JSON.
std::string canonical_value_text(const Json& value);

// Whether a step filed under this path belongs to the actions of a script: its first segment is an
// unsigned decimal number ("+" allowed) below 2^64.
bool is_script_step_number(std::string_view path);

// The tool's body.
vexa::Result<Json> get_automation_traces(const ToolHandles& h, const params::GetAutomationTracesParams& p);

}  // namespace domobridge::tools::traces

#pragma once
// Home Assistant's config and options flows for helpers that are config entries (template, group,
// min_max ...): a driver that answers every form and menu of a flow from one configuration object,
// and the two tools that use it (ha_get_helper_schema looks at a flow's first step, and
// ha_set_config_entry_helper runs a flow to its end).
//
// A flow result is the object Home Assistant answers to every flow request: its `type` ("form",
// "menu", "create_entry", "abort"), `flow_id`, `step_id`, `data_schema`, `errors`, `menu_options` and
// `reason`.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
}

namespace domobridge::tools::helpers {

using Json = nlohmann::ordered_json;

// At most this many step inputs are submitted in one flow.
inline constexpr std::uint64_t kFlowStepLimit = 10;

struct FlowOptions {
  // How long the driver waits for the DELETE that aborts a flow it leaves unfinished.
  std::chrono::milliseconds abort_limit{5000};
};

// Drives a config flow from its first result to its end, answering menus with "group_type",
// "next_step_id" or "menu_option" taken out of `config` and the first form with the rest of it.
// Gives the success object (create_entry) or an error object; never fails. A flow it leaves
// unfinished is aborted.
Json run_config_flow(const RestClient& rest, std::string_view helper_type, const Json& config, Json first,
                     const FlowOptions& options = {});

// The same for the options flow of config entry `entry_id`.
Json run_options_flow(const RestClient& rest, std::string_view helper_type, std::string_view entry_id,
                      const Json& config, Json first, const FlowOptions& options = {});

// The validation error object of a form result whose `errors` holds anything but null, {} or [].
std::optional<Json> check_form_errors(std::string_view helper_type, const Json& result, std::uint64_t step,
                                      const std::optional<std::string>& entry_id);

// Best-effort aborts: the DELETE is given at most `limit`, its outcome is discarded, and an empty
// flow id sends nothing.
void abort_config_flow(const RestClient& rest, std::string_view flow_id, std::chrono::milliseconds limit);
void abort_options_flow(const RestClient& rest, std::string_view flow_id, std::chrono::milliseconds limit);

vexa::Result<Json> get_helper_schema(const RestClient& rest, const params::GetHelperSchemaParams& p);

vexa::Result<Json> set_config_entry_helper(const RestClient& rest, const params::SetConfigEntryHelperParams& p,
                                           const FlowOptions& options = {});

}  // namespace domobridge::tools::helpers

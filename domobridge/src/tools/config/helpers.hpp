#pragma once
// Home Assistant's stored helpers (input_*, counter, timer, schedule, zone, person, tag): listing
// them, creating and updating them with their registry entry (area, labels, category), and removing
// them by their storage id.
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge::tools::helpers {

using Json = nlohmann::ordered_json;

// The helper types these tools handle, in the order the type error lists them.
inline constexpr std::array<std::string_view, 12> kHelperTypes = {
    "input_button", "input_boolean", "input_select", "input_number", "input_text", "input_datetime",
    "counter",      "timer",         "schedule",     "zone",         "person",     "tag"};

// How many times removal looks the storage id up in the entity registry.
inline constexpr int kRegistryLookupAttempts = 3;

// The waits and pauses of the helper tools (all on the call's clock).
struct HelperTimings {
  // How long a create, update or removal waits for the entity to appear or vanish.
  std::chrono::milliseconds entity_wait{10000};
  // The pause before the second registry lookup of a removal; it doubles before each later one.
  std::chrono::milliseconds lookup_pause{500};
};

// Nothing for one of the twelve types (exact, case-sensitive), else the error object to answer.
std::optional<Json> validate_helper_type(std::string_view helper_type);

// The first object of `items` whose `id` is a text equal to `id`, or null.
const Json* find_item_by_id(const Json& items, std::string_view id);

vexa::Result<Json> config_list_helpers(const ToolHandles& h, const params::ListHelpersParams& p);

// Creates a helper (no entity_id) or updates one. Failures of Home Assistant before anything was
// stored fail the call; once the helper is stored, problems after it (registry assignment, category,
// the wait) are warnings in the success object, so that the call is not repeated.
vexa::Result<Json> config_set_helper(const ToolHandles& h, const params::SetHelperParams& p,
                                     const HelperTimings& timings = {});

vexa::Result<Json> config_remove_helper(const ToolHandles& h, const params::RemoveHelperParams& p,
                                        const HelperTimings& timings = {});

}  // namespace domobridge::tools::helpers

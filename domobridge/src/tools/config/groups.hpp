#pragma once
// Home Assistant's entity groups ("group." entities): listed from the states, created and changed
// through the service group.set, removed through group.remove, each followed by a wait for the
// entity to appear or vanish.
#include <chrono>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge::tools::groups {

using Json = nlohmann::ordered_json;

// How long set and remove wait for the group entity to appear or vanish.
inline constexpr std::chrono::milliseconds kGroupWait{10000};

// The summary of every state whose entity id begins with "group.", in the listed order.
std::vector<Json> summarize_group_states(const Json& states);

// The list order: friendly name (else entity id, else "") lower-cased, compared byte for byte.
bool friendly_name_order_is_less(const Json& a, const Json& b);

vexa::Result<Json> set_group(const ToolHandles& h, const params::SetGroupParams& p,
                             std::chrono::milliseconds wait = kGroupWait);
vexa::Result<Json> remove_group(const ToolHandles& h, const params::RemoveGroupParams& p,
                                std::chrono::milliseconds wait = kGroupWait);

}  // namespace domobridge::tools::groups

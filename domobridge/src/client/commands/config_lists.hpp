#pragma once
// Commands that list stored configurations: helpers of one type, automations and scripts.
// (Dashboards: lovelace.hpp.)
#include <string>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// "<helper type>/list" (input_boolean/list, counter/list ...).
inline Command helper_list(std::string_view helper_type) { return bare(std::string(helper_type) + "/list"); }

// The configuration list commands tried for automations and scripts, in the order they are tried.
inline constexpr const char* kAutomationConfigLists[] = {"config/automation/config/list", "automation/config/list"};
inline constexpr const char* kScriptConfigLists[] = {"config/script/config/list", "script/config/list"};

}  // namespace domobridge::ha::commands

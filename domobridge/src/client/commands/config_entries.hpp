#pragma once
// Commands on Home Assistant's config entries (the installed instances of integrations).
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// "config_entries/disable": entry_id, then disabled_by, which is always sent: null enables the
// entry, "user" disables it.
inline Command config_entry_set_disabled(std::string_view entry_id, bool disabled) {
  Command c{"config_entries/disable", nlohmann::ordered_json{{"entry_id", entry_id}}};
  c.params["disabled_by"] = disabled ? nlohmann::ordered_json("user") : nlohmann::ordered_json(nullptr);
  return c;
}

}  // namespace domobridge::ha::commands

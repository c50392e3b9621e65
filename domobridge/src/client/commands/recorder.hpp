#pragma once
// Commands of Home Assistant's recorder: state history and long-term statistics.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// The recorded states of these entities in a window; `no_attributes` follows `minimal_response`.
inline Command history_during_period(std::string_view start_time, std::string_view end_time,
                                     const std::vector<std::string>& entity_ids, bool minimal_response,
                                     bool significant_changes_only) {
  Command c = bare("history/history_during_period");
  c.params["start_time"] = start_time;
  c.params["end_time"] = end_time;
  c.params["entity_ids"] = entity_ids;
  c.params["minimal_response"] = minimal_response;
  c.params["significant_changes_only"] = significant_changes_only;
  c.params["no_attributes"] = minimal_response;
  return c;
}

// The statistics of these ids per period; `types` only when the caller named some (possibly none).
inline Command statistics_during_period(std::string_view start_time, std::string_view end_time,
                                        std::string_view period, const std::vector<std::string>& statistic_ids,
                                        const std::optional<std::vector<std::string>>& types) {
  Command c = bare("recorder/statistics_during_period");
  c.params["start_time"] = start_time;
  c.params["end_time"] = end_time;
  c.params["period"] = period;
  c.params["statistic_ids"] = statistic_ids;
  if (types) c.params["types"] = *types;
  return c;
}

}  // namespace domobridge::ha::commands

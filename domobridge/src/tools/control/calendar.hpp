#pragma once
// The calendar tools: ha_config_get_calendar_events reads the events of one calendar in a window,
// ha_config_set_calendar_event creates or changes an event, ha_config_remove_calendar_event deletes one.
#include <chrono>

namespace domobridge::tools::calendar {

// Length of the window read when the caller names no end.
inline constexpr std::chrono::seconds kDefaultWindow{7 * 24 * 3600};

}  // namespace domobridge::tools::calendar

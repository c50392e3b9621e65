#pragma once
// Commands that change the events of a calendar entity. (Creating an event is the calendar's
// create_event service; Home Assistant has no services that change or delete one.)
#include <optional>
#include <string>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// The new content of an event; only the members given are sent, in this order. `dtstart` and
// `dtend` are a date-time or a date.
struct CalendarEventChanges {
  std::string summary;
  std::optional<std::string> dtstart;
  std::optional<std::string> dtend;
  std::optional<std::string> description;
  std::optional<std::string> location;
};

// {"entity_id", "uid", "event": {"summary", "dtstart"?, "dtend"?, "description"?, "location"?}}.
inline Command calendar_event_update(std::string_view entity_id, std::string_view uid,
                                     const CalendarEventChanges& changes) {
  nlohmann::ordered_json event = nlohmann::ordered_json::object();
  event["summary"] = changes.summary;
  if (changes.dtstart) event["dtstart"] = *changes.dtstart;
  if (changes.dtend) event["dtend"] = *changes.dtend;
  if (changes.description) event["description"] = *changes.description;
  if (changes.location) event["location"] = *changes.location;
  Command c{"calendar/event/update", nlohmann::ordered_json::object()};
  c.params["entity_id"] = entity_id;
  c.params["uid"] = uid;
  c.params["event"] = std::move(event);
  return c;
}

// {"entity_id", "uid", "recurrence_id"?, "recurrence_range"?}.
inline Command calendar_event_delete(std::string_view entity_id, std::string_view uid,
                                     const std::optional<std::string>& recurrence_id,
                                     const std::optional<std::string>& recurrence_range) {
  Command c{"calendar/event/delete", nlohmann::ordered_json::object()};
  c.params["entity_id"] = entity_id;
  c.params["uid"] = uid;
  if (recurrence_id) c.params["recurrence_id"] = *recurrence_id;
  if (recurrence_range) c.params["recurrence_range"] = *recurrence_range;
  return c;
}

}  // namespace domobridge::ha::commands

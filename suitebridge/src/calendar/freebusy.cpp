// When a set of calendars is busy.
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "calendar/common.hpp"
#include "calendar/tools.hpp"
#include "google/reply.hpp"

namespace suitebridge::calendar {

namespace {

using nlohmann::json;
using google::text_member;

// One calendar's line of the digest: its busy periods, "unavailable (<reason>)" when Google could not
// read it (not found, no access), else "Free".
std::string calendar_line(const std::string& id, const json& entry) {
  const json* errors = google::member(entry, "errors");
  if (errors != nullptr && errors->is_array() && !errors->empty()) {
    return "- " + id + ": unavailable (" + text_member(errors->front(), "reason").value_or("unknown") + ")";
  }
  const json* busy = google::member(entry, "busy");
  if (busy == nullptr || !busy->is_array() || busy->empty()) return "- " + id + ": Free";
  std::string line = "- " + id + ": ";
  for (std::size_t i = 0; i < busy->size(); ++i) {
    const json& period = (*busy)[i];
    if (i > 0) line += ", ";
    line += "Busy " + text_member(period, "start").value_or("") + " to " + text_member(period, "end").value_or("");
  }
  return line;
}

}  // namespace

vexa::Result<json> run_calendar_query_freebusy(const GoogleClient& client, tools::QueryFreeBusyParams&& p) {
  json items = json::array();
  if (p.calendar_ids.empty()) items.push_back({{"id", "primary"}});
  for (const std::string& id : p.calendar_ids) items.push_back({{"id", id}});
  // Google takes the interval only with offsets. The calendars asked about may be other people's, whose
  // settings the user cannot always read, so a date or a time without an offset is read in the time
  // zone of the user's own primary calendar, fetched only when a bound needs it.
  CalendarZone zone(client, "primary");
  auto time_min = list_bound("time_min", p.time_min, Edge::Start, zone);
  if (!time_min) return vexa::fail(time_min.error());
  auto time_max = list_bound("time_max", p.time_max, Edge::End, zone);
  if (!time_max) return vexa::fail(time_max.error());
  const json body = {{"timeMin", std::move(*time_min)}, {"timeMax", std::move(*time_max)}, {"items", std::move(items)}};
  auto reply = client.post(client.url(google::Host::CalendarApi, "/calendar/v3/freeBusy"), body);
  if (!reply) return vexa::fail(reply.error());

  std::string digest = "Free/busy from " + text_member(*reply, "timeMin").value_or("") + " to " +
                       text_member(*reply, "timeMax").value_or("") + ":";
  if (const json* calendars = google::member(*reply, "calendars"); calendars != nullptr && calendars->is_object()) {
    // An object's members come in ascending order of their names (the calendar ids).
    for (const auto& [id, entry] : calendars->items()) digest += "\n" + calendar_line(id, entry);
  }
  json result;
  result["summary"] = std::move(digest);
  for (const char* name : {"calendars", "timeMax", "timeMin"}) result[name] = google::copied_member(*reply, name);
  return result;
}

}  // namespace suitebridge::calendar

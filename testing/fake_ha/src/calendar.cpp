// The fake calendars of FakeCalendar (declared in fake_ha/utility.hpp).
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "fake_ha/utility.hpp"
#include "vexa/http.hpp"

namespace vexa::testing {

namespace {

using Json = nlohmann::ordered_json;
using HttpReply = FakeHa::HttpReply;
using WsReply = FakeHa::WsReply;

std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Seconds since 1970 of a date (its midnight UTC) or of a date-time "YYYY-MM-DDTHH:MM:SS", any
// fraction ignored, with "Z" or an offset; none when the text is neither.
std::optional<std::int64_t> seconds_of(std::string_view text) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  using namespace std::chrono;
  std::int64_t seconds =
      sys_days(std::chrono::year(*year) / std::chrono::month(*month) / std::chrono::day(*day)).time_since_epoch() /
      std::chrono::seconds(1);
  if (text.size() == 10) return seconds;
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!hour || !minute || !second) return std::nullopt;
  seconds += *hour * 3600 + *minute * 60 + *second;
  std::size_t at = 19;
  while (at < text.size() && (text[at] == '.' || (text[at] >= '0' && text[at] <= '9'))) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const auto oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
    if (!oh || !om) return std::nullopt;
    seconds -= (text[at] == '+' ? 1 : -1) * (*oh * 3600 + *om * 60);
  }
  return seconds;
}

// An event's "start" or "end" as the list shows it ({"dateTime"} or {"date"}), in seconds.
std::optional<std::int64_t> bound_of(const Json& event, const char* key) {
  if (!event.is_object() || !event.contains(key)) return std::nullopt;
  const Json& when = event[key];
  for (const char* form : {"dateTime", "date"})
    if (when.is_object() && when.contains(form) && when[form].is_string())
      return seconds_of(when[form].get<std::string>());
  return std::nullopt;
}

// The value of one query pair, form-decoded; empty when absent.
std::string query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      std::string value(pair.substr(name.size() + 1));
      for (char& c : value)
        if (c == '+') c = ' ';
      return vexa::http::percent_decode(value);
    }
  }
  return {};
}

// The events that overlap the window, as Home Assistant answers: an event that starts before its end
// and ends after its start. Events without readable bounds are always listed; so are all events when
// the window cannot be read.
Json in_window(const Json& events, const std::string& query) {
  const auto from = seconds_of(query_value(query, "start"));
  const auto until = seconds_of(query_value(query, "end"));
  if (!from || !until) return events;
  Json out = Json::array();
  for (const Json& event : events) {
    const auto start = bound_of(event, "start");
    const auto end = bound_of(event, "end");
    if (!start || !end || (*start < *until && *end > *from)) out.push_back(event);
  }
  return out;
}

bool is_date(const Json& text) { return text.is_string() && text.get<std::string>().find('T') == std::string::npos; }

// A bound as the list shows it: a time with its date and time, else a date.
Json when(const Json& text) { return is_date(text) ? Json{{"date", text}} : Json{{"dateTime", text}}; }

bool is_occurrence(const Json& event) {
  for (const char* key : {"rrule", "recurrence_id"})
    if (event.contains(key) && event[key].is_string()) return true;
  return false;
}

}  // namespace

struct FakeCalendar::State {
  std::mutex mu;
  std::map<std::string, Json> events;

  // The event with that uid in that calendar, or null.
  Json* find(const Json& message) {
    auto calendar = events.find(message.value("entity_id", ""));
    if (calendar == events.end()) return nullptr;
    for (auto& event : calendar->second)
      if (event.is_object() && event.value("uid", "") == message.value("uid", "")) return &event;
    return nullptr;
  }

  // A series takes the new content on each of its occurrences; those that start before the start it
  // is given are gone, as Home Assistant moves the series' start there.
  void update_series(Json& list, const std::string& uid, const Json& changes) {
    const Json& dtstart = changes["dtstart"];
    const auto new_start = dtstart.is_string() ? seconds_of(dtstart.get<std::string>()) : std::nullopt;
    Json kept = Json::array();
    for (Json& event : list) {
      if (event.value("uid", "") == uid) {
        const auto start = bound_of(event, "start");
        if (new_start && start && *start < *new_start) continue;
        for (const char* key : {"summary", "description", "location"})
          if (changes.contains(key)) event[key] = changes[key];
      }
      kept.push_back(std::move(event));
    }
    list = std::move(kept);
  }
};

FakeCalendar::FakeCalendar(FakeHa& ha) : state_(std::make_shared<State>()) {
  auto s = state_;
  ha.on_prefix("GET", "/api/calendars/", [s](const FakeHa::HttpRequest& req) {
    std::lock_guard lock(s->mu);
    auto it = s->events.find(req.path.substr(std::string("/api/calendars/").size()));
    // Home Assistant answers a calendar it does not have with a bare 400.
    if (it == s->events.end()) return HttpReply::text("", 400);
    return HttpReply::json(in_window(it->second, req.query));
  });
  ha.on_command("calendar/event/update", [s](const FakeHa::WsCommand& c) {
    const Json changes = c.message.value("event", Json::object());
    for (const char* key : {"dtstart", "dtend", "summary"})
      if (!changes.contains(key))
        return WsReply::error("invalid_format",
                              std::string("required key not provided @ data['event']['") + key + "']");
    if (is_date(changes["dtstart"]) != is_date(changes["dtend"]))
      return WsReply::error("invalid_format", "Expected all values to be the same type: ('dtstart', 'dtend')");
    std::lock_guard lock(s->mu);
    if (!s->events.contains(c.message.value("entity_id", ""))) return WsReply::error("not_found", "Entity not found");
    Json* event = s->find(c.message);
    const std::string uid = c.message.value("uid", "");
    if (!event)
      return WsReply::error("failed",
                            "Error while updating event: No existing item with uid/recurrence_id: " + uid + "/None");
    if (is_occurrence(*event)) {
      s->update_series(s->events[c.message.value("entity_id", "")], uid, changes);
      return WsReply::result(nullptr);
    }
    (*event)["start"] = when(changes["dtstart"]);
    (*event)["end"] = when(changes["dtend"]);
    (*event)["summary"] = changes["summary"];
    for (const char* key : {"description", "location"})
      if (changes.contains(key)) (*event)[key] = changes[key];
    return WsReply::result(nullptr);
  });
  ha.on_command("calendar/event/delete", [s](const FakeHa::WsCommand& c) {
    std::lock_guard lock(s->mu);
    if (!s->events.contains(c.message.value("entity_id", ""))) return WsReply::error("not_found", "Entity not found");
    Json* event = s->find(c.message);
    if (!event)
      return WsReply::error("failed", "Error while deleting event: No existing item with uid/recurrence_id: " +
                                          c.message.value("uid", "") + "/None");
    Json& list = s->events[c.message.value("entity_id", "")];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (&*it == event) {
        list.erase(it);
        break;
      }
    }
    return WsReply::result(nullptr);
  });
}

void FakeCalendar::set_events(const std::string& entity_id, Json events) {
  std::lock_guard lock(state_->mu);
  state_->events[entity_id] = std::move(events);
}

Json FakeCalendar::events(const std::string& entity_id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->events.find(entity_id);
  return it == state_->events.end() ? Json(nullptr) : it->second;
}

}  // namespace vexa::testing

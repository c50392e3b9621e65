// The calendar tools against the fake Home Assistant and its fake calendars.
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/ha_fixture.hpp"
#include "tools/control/calendar_lookup.hpp"

namespace domobridge::testing {
namespace {

using vexa::testing::FakeCalendar;

// As Home Assistant lists events: a timed event's bounds with their date and time, an all-day
// event's as dates.
constexpr const char* kEvents =
    R"([{"uid":"u1","summary":"Dentist","start":{"dateTime":"2024-01-02T09:00:00+00:00"},)"
    R"("end":{"dateTime":"2024-01-02T10:00:00+00:00"},"description":"Check-up"},)"
    R"({"uid":"u2","summary":"Holiday","start":{"date":"2024-01-05"},"end":{"date":"2024-01-06"}}])";

class Calendar : public HaFixture {
 protected:
  // Every test starts with calendar.home listing the two events of kEvents. It also has a state,
  // so the tools find the calendar; without a state, a failing call would be answered with
  // ENTITY_NOT_FOUND.
  Calendar() {
    calendars.set_events("calendar.home", Json::parse(kEvents));
    ha.set_state(Json{{"entity_id", "calendar.home"}, {"state", "off"}, {"attributes", Json::object()}});
  }

  // Calls the tool and renders its JSON answer as one compact text, so a test can compare a whole
  // answer with a single string literal.
  std::string answer(const char* tool, Json arguments) { return text(result_json(call_tool(tool, std::move(arguments)))); }

  // Built on the fixture's fake Home Assistant. The base class and its ha are built before this
  // member, and this member is built before the constructor body, so the body can already set
  // events.
  FakeCalendar calendars{ha};
};

// The window defaults to now through now plus seven days. After the 1.5 s advance, that is
// 2024-01-01T00:00:01.500 through 2024-01-08T00:00:01.500.
TEST_F(Calendar, DefaultWindowIsTheNextSevenDays) {
  // The fake clock's calendar time is 2024-01-01T00:00:00Z; a fraction shows with its shortest digits.
  clock->advance(std::chrono::milliseconds(1500));
  // With no max_results, both events come back unchanged and in their listed order, so count and
  // total_available are both 2.
  EXPECT_EQ(answer("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}}),
            R"({"success":true,"entity_id":"calendar.home","events":)" + std::string(kEvents) +
                R"(,"count":2,"total_available":2,"time_range":{"start":"2024-01-01T00:00:01.500+00:00",)"
                R"("end":"2024-01-08T00:00:01.500+00:00"},"message":"Retrieved 2 event(s) from calendar.home"})");
  // The calendar read is the first recorded request: no state read comes before it when the read
  // succeeds. In the query, ':' is sent as %3A and '+' as %2B.
  EXPECT_EQ(ha.requests().at(0).target,
            "/api/calendars/calendar.home?start=2024-01-01T00%3A00%3A01.500%2B00%3A00&end=2024-01-08T00%3A00%3A01.500%2B00%3A00");

  // A start of the caller's with the computed end; both of the caller's as written.
  ha.clear_records();
  // The end is still computed from now even though it falls before the caller's start: the two
  // bounds are not checked against each other.
  const Json some = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}, {"start", "2024-03-01"}}));
  EXPECT_EQ(text(some["time_range"]), R"({"start":"2024-03-01","end":"2024-01-08T00:00:01.500+00:00"})");
  // The caller's start is sent as given, and only the computed end is percent-encoded.
  EXPECT_EQ(ha.requests().at(0).query, "start=2024-03-01&end=2024-01-08T00%3A00%3A01.500%2B00%3A00");
  // Bounds that are not dates at all still pass through, which shows the tool does not parse them.
  const Json both = result_json(
      call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}, {"start", "a b"}, {"end", "c&d"}}));
  EXPECT_EQ(text(both["time_range"]), R"({"start":"a b","end":"c&d"})");
  // In the query, a space becomes '+' and '&' becomes %26, so "c&d" stays one value instead of
  // starting a new parameter.
  EXPECT_EQ(ha.requests().at(1).query, "start=a+b&end=c%26d");
}

// The default limit keeps the first 20 of 30 events, in listed order: the last kept event is the
// one with uid "19". total_available still counts all 30.
TEST_F(Calendar, MaxResultsTakesTheFirstEvents) {
  Json thirty = Json::array();
  for (int i = 0; i < 30; ++i) thirty.push_back({{"uid", std::to_string(i)}});
  // Thirty events that carry only a uid. The limit is checked on count alone, not on what the
  // events hold.
  calendars.set_events("calendar.busy", thirty);
  const Json out = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.busy"}}));
  EXPECT_EQ(out["count"], 20);
  EXPECT_EQ(out["total_available"], 30);
  EXPECT_EQ(out["events"].size(), 20u);
  EXPECT_EQ(out["events"][19]["uid"], "19");
  // max_results is given as the string "0" and is still read as the number 0, which gives an empty
  // list. The message then says 0 events.
  const Json none = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.busy"}, {"max_results", "0"}}));
  EXPECT_EQ(text(none["events"]), "[]");
  EXPECT_EQ(none["count"], 0);
  EXPECT_EQ(none["message"], "Retrieved 0 event(s) from calendar.busy");

  // An answer that is no list holds no events.
  ha.on("GET", "/api/calendars/calendar.odd", FakeHa::HttpReply::json({{"events", thirty}}));
  // The reply is an object that wraps the list, not a list. The tool treats it as no events, so
  // total_available is 0 rather than 30.
  const Json odd = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.odd"}}));
  EXPECT_EQ(text(odd["events"]), "[]");
  EXPECT_EQ(odd["total_available"], 0);

}

// Home Assistant answers a calendar it does not have with a bare 400 (events), "not_found" (commands)
// or success (the create service). Its missing state makes each of them ENTITY_NOT_FOUND, with
// nothing created; any other failure is passed on as JSON-RPC error -32603.
TEST_F(Calendar, ACalendarHomeAssistantDoesNotHaveIsNotFound) {
  // The same answer is expected from all three tools and all five calls, so each of them turns its
  // own kind of failure into this one text.
  const std::string not_found =
      R"({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Calendar 'calendar.none' not found",)"
      R"("suggestion":"Use ha_search_entities(query='calendar', domain_filter='calendar') to find calendar entities"},)"
      R"("entity_id":"calendar.none"})";
  // The calls cover the events read, a create (no uid), an update giving only a summary (which
  // reads the calendar first), an update giving both bounds (which goes straight to the command),
  // and a remove.
  const std::pair<const char*, Json> calls[] = {
      {"ha_config_get_calendar_events", {{"entity_id", "calendar.none"}}},
      {"ha_config_set_calendar_event", {{"entity_id", "calendar.none"}, {"summary", "x"}, {"start_date", "2024-01-01"},
                                        {"end_date", "2024-01-02"}}},
      {"ha_config_set_calendar_event", {{"entity_id", "calendar.none"}, {"uid", "u1"}, {"summary", "x"}}},
      {"ha_config_set_calendar_event", {{"entity_id", "calendar.none"}, {"uid", "u1"}, {"summary", "x"},
                                        {"start_date", "2024-01-01"}, {"end_date", "2024-01-02"}}},
      {"ha_config_remove_calendar_event", {{"entity_id", "calendar.none"}, {"uid", "u1"}}},
  };
  // Records are cleared after each call, so the count of state reads belongs to that one call
  // alone.
  for (const auto& [tool, arguments] : calls) {
    EXPECT_EQ(answer(tool, arguments), not_found) << tool << " " << text(arguments);
    // Exactly one state read per call: the state is read only to explain a failure, never twice.
    EXPECT_EQ(ha.requests("GET", "/api/states/calendar.none").size(), 1u) << tool << " " << text(arguments);
    ha.clear_records();
  }
  // The create service answered with success, yet nothing was stored for calendar.none. The
  // missing state alone is what turned the answer into ENTITY_NOT_FOUND.
  EXPECT_EQ(calendars.events("calendar.none"), Json(nullptr));

  // The state cannot be read: the failure stands as Home Assistant gave it.
  ha.on("GET", "/api/states/calendar.none", FakeHa::HttpReply::text("busy", 503));
  // With the state read failing too, the original failure, the 400 from the events read, is
  // reported, not the 503 from the state read.
  EXPECT_EQ(result_text(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.none"}})),
            "error -32603: HTTP 400 from GET /api/calendars/calendar.none: ");
  // The create service succeeded, and a state that cannot be read does not turn that success into
  // a failure.
  EXPECT_EQ(answer("ha_config_set_calendar_event", {{"entity_id", "calendar.none"}, {"summary", "x"}})
                .starts_with(R"({"success":true)"),
            true);
}

// An entity id holding slashes is percent-encoded as one path segment, so "../" cannot climb out
// of /api/calendars.
TEST_F(Calendar, TheIdIsOnePathSegment) {
  result_text(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.x/../../states"}}));
  ASSERT_FALSE(ha.requests().empty());
  EXPECT_EQ(ha.requests()[0].path, "/api/calendars/calendar.x%2F..%2F..%2Fstates");
  // Every request this call made, including any state read, ends with the same encoded id.
  for (const auto& request : ha.requests()) EXPECT_THAT(request.path, ::testing::EndsWith("/calendar.x%2F..%2F..%2Fstates"));
}

TEST_F(Calendar, EntityIdsOutsideTheDomainAreRefusedBeforeAnyRequest) {
  // The prefix check is case-sensitive and needs the dot. "calendar" alone, another domain,
  // "Calendar.x" and the empty id are all refused.
  for (const char* id : {"calendar", "todo.list", "Calendar.x", ""}) {
    const std::string error =
        R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid calendar entity ID: )" +
        std::string(id) +
        R"(. Must start with 'calendar.'","suggestion":"Use ha_search_entities(query='calendar', )"
        R"(domain_filter='calendar') to find calendar entities"}})";
    EXPECT_EQ(answer("ha_config_get_calendar_events", {{"entity_id", id}}), error);
    EXPECT_EQ(answer("ha_config_set_calendar_event", {{"entity_id", id}, {"summary", "s"}}), error);
    EXPECT_EQ(answer("ha_config_remove_calendar_event", {{"entity_id", id}, {"uid", "u"}}), error);
  }
  // Each refusal comes before any HTTP request or WebSocket command, for all three tools.
  EXPECT_TRUE(ha.requests().empty());
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

// A call without a uid creates the event through the calendar.create_event service over HTTP.
TEST_F(Calendar, CreateThroughTheService) {
  // The answer's event lists all six fields, with null for those not given. "result" is the
  // service's reply, and "service" names the path taken.
  EXPECT_EQ(answer("ha_config_set_calendar_event", {{"entity_id", "calendar.home"},
                                                    {"summary", "Party"},
                                                    {"location", "Garden"},
                                                    {"start_date_time", "2024-02-01T18:00:00"},
                                                    {"end_date_time", "2024-02-01T23:00:00"}}),
            R"({"success":true,"entity_id":"calendar.home","event":{"summary":"Party",)"
            R"("start_date_time":"2024-02-01T18:00:00","end_date_time":"2024-02-01T23:00:00","start_date":null,)"
            R"("end_date":null,"description":null,"location":"Garden"},"result":[],"service":"create_event",)"
            R"("message":"Successfully created event 'Party' in calendar.home"})");
  const auto posts = ha.requests("POST", "/api/services/calendar/create_event");
  ASSERT_EQ(posts.size(), 1u);
  // The posted body carries the entity id and only the fields that were given; the nulls are left
  // out.
  EXPECT_EQ(posts[0].body,
            R"({"entity_id":"calendar.home","summary":"Party","start_date_time":"2024-02-01T18:00:00",)"
            R"("end_date_time":"2024-02-01T23:00:00","location":"Garden"})");
  // A create sends no WebSocket command.
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // Home Assistant judging the data: JSON-RPC error -32603.
  ha.on("POST", "/api/services/calendar/create_event", FakeHa::HttpReply::text("Expected a start", 400));
  // Home Assistant's 400 and its body text are passed on inside a JSON-RPC -32603 error, not as a
  // success:false answer.
  EXPECT_EQ(result_text(call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"summary", "x"}})),
            "error -32603: HTTP 400 from POST /api/services/calendar/create_event: Expected a start");
}

// A call with a uid updates the event through the calendar/event/update command. Command ids count
// up from 1 across the test, one per command.
TEST_F(Calendar, UpdateThroughTheEventCommand) {
  // Home Assistant has no update_event service: the event command changes the event.
  EXPECT_EQ(answer("ha_config_set_calendar_event", {{"entity_id", "calendar.home"},
                                                    {"uid", "u2"},
                                                    {"summary", "Long holiday"},
                                                    {"start_date", "2024-01-05"},
                                                    {"end_date", "2024-01-09"},
                                                    {"description", "Away"}}),
            R"({"success":true,"entity_id":"calendar.home","event":{"summary":"Long holiday","start_date_time":null,)"
            R"("end_date_time":null,"start_date":"2024-01-05","end_date":"2024-01-09","description":"Away",)"
            R"("location":null},"result":null,"service":"update_event",)"
            R"("message":"Successfully updated event 'Long holiday' in calendar.home"})");
  // start_date and end_date are sent as dtstart and dtend. Fields not given, such as location, are
  // not sent.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"({"id":1,"type":"calendar/event/update","entity_id":"calendar.home","uid":"u2","event":)"
            R"({"summary":"Long holiday","dtstart":"2024-01-05","dtend":"2024-01-09","description":"Away"}})");
  // The fake applied the update in place: u2 stays second in the list, and its date bounds are
  // stored as dates.
  EXPECT_EQ(text(calendars.events("calendar.home")[1]),
            R"({"uid":"u2","summary":"Long holiday","start":{"date":"2024-01-05"},"end":{"date":"2024-01-09"},)"
            R"("description":"Away"})");
  // Both bounds were given, so the calendar was not read at all.
  EXPECT_TRUE(ha.requests().empty());

  // The date-time wins over the date; the end the call leaves out is the stored event's (Home
  // Assistant refuses an update without it), found in the first window read, two weeks around now.
  EXPECT_EQ(result_json(call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"},
                                                                   {"uid", "u1"},
                                                                   {"summary", "Dentist"},
                                                                   {"start_date", "2024-01-02"},
                                                                   {"start_date_time", "2024-01-02T09:30:00+00:00"},
                                                                   {"location", "Town"}}))["success"],
            true);
  // The fake clock stands at 2024-01-01T00:00:00Z. Fourteen days back and forward gives the first
  // window, 2023-12-18 to 2024-01-15, which holds u1.
  EXPECT_EQ(ha.requests().at(0).target,
            "/api/calendars/calendar.home?start=2023-12-18T00%3A00%3A00%2B00%3A00&end=2024-01-15T00%3A00%3A00%2B00%3A00");
  // u1 was found in the first window, so there was no second read.
  EXPECT_EQ(ha.requests().size(), 1u);
  // The date-time start replaces start_date, and dtend is u1's stored 10:00 end. The location is
  // sent, while the stored description is not sent again.
  EXPECT_EQ(ha.ws_commands_raw().at(1),
            R"({"id":2,"type":"calendar/event/update","entity_id":"calendar.home","uid":"u1","event":)"
            R"({"summary":"Dentist","dtstart":"2024-01-02T09:30:00+00:00","dtend":"2024-01-02T10:00:00+00:00","location":"Town"}})");
  // The stored description survives because the update changed only the fields that were sent.
  EXPECT_EQ(text(calendars.events("calendar.home")[0]),
            R"({"uid":"u1","summary":"Dentist","start":{"dateTime":"2024-01-02T09:30:00+00:00"},)"
            R"("end":{"dateTime":"2024-01-02T10:00:00+00:00"},"description":"Check-up","location":"Town"})");

  // Only a new summary: both bounds stay as stored.
  call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u2"}, {"summary", "Trip"}});
  // Both dtstart and dtend are u2's stored all-day dates, which were themselves set by the first
  // update in this test.
  EXPECT_EQ(ha.ws_commands_raw().at(2),
            R"({"id":3,"type":"calendar/event/update","entity_id":"calendar.home","uid":"u2","event":)"
            R"({"summary":"Trip","dtstart":"2024-01-05","dtend":"2024-01-09"}})");
}

// The window of a recorded calendar read, as "<start date>..<end date>".
std::string window_of(const FakeHa::HttpRequest& request) {
  // These are the positions of the two bounds in a recorded calendar read's query, where a bound
  // begins with its date.
  const std::size_t start = request.query.find("start=");
  const std::size_t end = request.query.find("&end=");
  // A request without both bounds, such as a state read, shows its whole query instead.
  if (start == std::string::npos || end == std::string::npos) return request.query;
  // "start=" is 6 characters and "&end=" is 5, and the date is the next 10 after each. So
  // "start=2023-12-18T00%3A…&end=2024-01-15T…" gives "2023-12-18..2024-01-15".
  return request.query.substr(start + 6, 10) + ".." + request.query.substr(end + 5, 10);
}

// The window of every recorded request, in the order the requests were made.
std::vector<std::string> windows_read(const FakeHa& ha) {
  std::vector<std::string> out;
  for (const auto& request : ha.requests()) out.push_back(window_of(request));
  return out;
}

// Each ring adjoins the previous window on its side and grows outward: ±14 days, then about 47
// days, 122 days, 547 days and 1096 days on each side.
TEST_F(Calendar, TheStoredEventIsLookedForNearNowFirst) {
  // The fake clock's day is 2024-01-01: two weeks around it, then rings ever further out, the past
  // side first; the event two and a half years ahead is in the ninth read, and nothing is read after.
  Json events = Json::parse(kEvents);
  // This event's date, 2026-05-10, lies inside the ninth window, 2025-12-31..2028-12-31, and in no
  // earlier window.
  events.push_back(Json::parse(R"({"uid":"far","summary":"Launch","start":{"dateTime":"2026-05-10T09:00:00+00:00"},)"
                               R"("end":{"dateTime":"2026-05-10T10:00:00+00:00"}})"));
  calendars.set_events("calendar.home", events);
  EXPECT_EQ(result_json(call_tool("ha_config_set_calendar_event",
                                  {{"entity_id", "calendar.home"}, {"uid", "far"}, {"summary", "Launch party"}}))["success"],
            true);
  // The windows alternate past and future, each starting where the last one on its side ended. The
  // lookup stops at the first window that holds the uid.
  EXPECT_THAT(windows_read(ha), ::testing::ElementsAre("2023-12-18..2024-01-15", "2023-11-01..2023-12-18",
                                                       "2024-01-15..2024-03-02", "2023-07-02..2023-11-01",
                                                       "2024-03-02..2024-07-02", "2022-01-01..2023-07-02",
                                                       "2024-07-02..2025-12-31", "2019-01-01..2022-01-01",
                                                       "2025-12-31..2028-12-31"));
  // The found event's stored start and end are sent back, because the call gave neither bound.
  EXPECT_EQ(Json::parse(ha.ws_commands_raw().at(0))["event"],
            Json::parse(R"({"summary":"Launch party","dtstart":"2026-05-10T09:00:00+00:00","dtend":"2026-05-10T10:00:00+00:00"})"));

  // An event in no window: the reads end at 1970 and 2100, each ring read once.
  ha.clear_records();
  // A uid the calendar does not hold makes the lookup read every ring until both ends are reached.
  call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "none"}, {"summary", "x"}});
  const auto windows = windows_read(ha);
  EXPECT_EQ(windows.front(), "2023-12-18..2024-01-15");
  // The past side stops at 1970-01-01 and the future side at 2100-01-01, and no single read covers
  // the whole span.
  EXPECT_THAT(windows, ::testing::Contains(::testing::StartsWith("1970-01-01..")));
  EXPECT_THAT(windows, ::testing::Contains(::testing::EndsWith("..2100-01-01")));
  EXPECT_THAT(windows, ::testing::Not(::testing::Contains("1970-01-01..2100-01-01")));
  // The set is as long as the list, so no window was read twice.
  EXPECT_EQ(std::set<std::string>(windows.begin(), windows.end()).size(), windows.size());
}

// A series listed as Home Assistant lists it: one occurrence per period from `first` up to August
// 2024, without those in `gap`. The lookup finds it in a window that ends on `found_by`. With
// `first_moved`, the first occurrence was changed on its own: it starts an hour later and lasts half
// an hour (a day later and two days long, all day), keeps its recurrence id and loses its rule.
struct SeriesCase {
  // This name is used only in the scoped trace, to tell failures apart.
  const char* name;
  // The date of the first occurrence.
  std::chrono::sys_days first;
  // The number of days between occurrences.
  int period_days;
  // The rule each occurrence carries, except a first occurrence that was moved on its own.
  const char* rrule;
  // When true, the bounds are dates, the end being the next day; when false, they are date-times
  // from 09:00 to 09:15 at +01:00.
  bool all_day;
  // A half-open range [first, second) of days whose occurrences are left out.
  std::optional<std::pair<std::chrono::sys_days, std::chrono::sys_days>> gap;
  // The latest end date any read may have: by default, the end of the first ±14-day window.
  const char* found_by = "2024-01-15";
  // Whether the first occurrence was moved, as described in the comment above the struct.
  bool first_moved = false;
};

// YYYY-MM-DD, or YYYYMMDD when `compact`.
std::string date_text(std::chrono::sys_days day, bool compact = false) {
  // This is a calendar date in UTC days. The year is signed and the month and day are unsigned,
  // matching the format specifiers.
  const std::chrono::year_month_day ymd(day);
  // Sixteen bytes hold the ten characters of the longer form plus the terminator.
  char out[16];
  std::snprintf(out, sizeof out, compact ? "%04d%02u%02u" : "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return out;
}

// Builds the list of occurrences from the case, stopping before 2024-08-01.
Json series_occurrences(const SeriesCase& c) {
  using namespace std::chrono;
  Json out = Json::array();
  // The step is period_days, so "yearly" moves by 365 days each time rather than by calendar
  // years.
  for (sys_days day = c.first; day < sys_days(2024y / August / 1); day += days(c.period_days)) {
    // The gap test is half-open: an occurrence on gap->second is kept.
    if (c.gap && day >= c.gap->first && day < c.gap->second) continue;
    const std::string date = date_text(day);
    const std::string next = date_text(day + days(1));
    // Every occurrence shares the uid "series", so the tool must resolve which occurrence stands
    // for the series.
    Json event = {{"summary", "Standup"}, {"description", nullptr}, {"location", nullptr}, {"uid", "series"}};
    event["start"] = c.all_day ? Json{{"date", date}} : Json{{"dateTime", date + "T09:00:00+01:00"}};
    event["end"] = c.all_day ? Json{{"date", next}} : Json{{"dateTime", date + "T09:15:00+01:00"}};
    // The recurrence id is YYYYMMDD for all-day occurrences and YYYYMMDDT090000 for timed ones,
    // always the unmoved start.
    event["recurrence_id"] = date_text(day, true) + (c.all_day ? "" : "T090000");
    event["rrule"] = c.rrule;
    // When the first occurrence was moved, a timed one runs 10:00–10:30, and an all-day one starts
    // a day later and ends at day+3, which is two days long.
    if (c.first_moved && day == c.first) {
      event["start"] = c.all_day ? Json{{"date", next}} : Json{{"dateTime", date + "T10:00:00+01:00"}};
      event["end"] = c.all_day ? Json{{"date", date_text(day + days(3))}} : Json{{"dateTime", date + "T10:30:00+01:00"}};
      event["rrule"] = nullptr;
    }
    out.push_back(std::move(event));
  }
  return out;
}

// Updating a series with only a new summary must send the series' own first start and end, rebuilt
// even when the first occurrence was moved.
TEST_F(Calendar, ARecurringEventIsSentItsFirstStart) {
  using namespace std::chrono;
  const SeriesCase cases[] = {
      {"daily since 2020", sys_days(2020y / January / 1), 1, "FREQ=DAILY", false, std::nullopt},
      // Two years of removed occurrences: probes fall into the gap; the read before settles it.
      {"daily with a gap", sys_days(2020y / January / 1), 1, "FREQ=DAILY", false,
       std::pair{sys_days(2020y / March / 1), sys_days(2022y / March / 1)}},
      {"weekly", sys_days(2021y / March / 8), 7, "FREQ=WEEKLY;BYDAY=MO", false, std::nullopt},
      {"yearly, all day", sys_days(2015y / December / 28), 365, "FREQ=YEARLY", true, std::nullopt},
      {"started this week", sys_days(2023y / December / 29), 1, "FREQ=DAILY", false, std::nullopt},
      // Found in a later ring: the time before it is read only where the rings did not reach.
      {"starts in spring", sys_days(2024y / March / 10), 1, "FREQ=DAILY", false, std::nullopt, "2024-07-02"},
      // The series' own times, not those its first occurrence was given on its own.
      {"first moved alone", sys_days(2020y / January / 1), 1, "FREQ=DAILY", false, std::nullopt, "2024-01-15", true},
      {"first moved alone, all day", sys_days(2021y / March / 8), 7, "FREQ=WEEKLY", true, std::nullopt, "2024-01-15",
       true},
  };
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Records are cleared per case, so the window checks below see only this case's reads.
    ha.clear_records();
    Json events = Json::parse(kEvents);
    const Json occurrences = series_occurrences(c);
    for (const Json& o : occurrences) events.push_back(o);
    // The two plain events stay in the list ahead of the series.
    calendars.set_events("calendar.home", events);

    EXPECT_EQ(result_json(call_tool("ha_config_set_calendar_event",
                                    {{"entity_id", "calendar.home"}, {"uid", "series"}, {"summary", "Daily sync"}}))["success"],
              true);
    // The series' own start and end go back: a later one would move it and drop what came before.
    SeriesCase unmoved = c;
    unmoved.first_moved = false;
    // own["start"].begin().value() takes the single member's value, whether it is "date" or
    // "dateTime".
    const Json own = series_occurrences(unmoved).front();
    // back() is the update command this case just sent.
    const Json sent = Json::parse(ha.ws_commands_raw().back())["event"];
    EXPECT_EQ(sent["dtstart"], own["start"].begin().value());
    EXPECT_EQ(sent["dtend"], own["end"].begin().value());
    std::size_t renamed = 0;
    // Every occurrence now carries the new summary, while Dentist and Holiday do not count toward
    // the total.
    for (const Json& e : calendars.events("calendar.home")) renamed += e["summary"] == "Daily sync";
    EXPECT_EQ(renamed, occurrences.size());
    // Nothing after the window it was found in is read, and no read spans more than ten years.
    for (const auto& request : ha.requests()) {
      // The end date starts at character 12, after "YYYY-MM-DD..". Comparing ISO dates as strings
      // orders them by date.
      const std::string window = window_of(request);
      EXPECT_LE(window.substr(12), c.found_by) << window;
      // The span of each read is checked by whole years: end year minus start year, at most 10.
      EXPECT_LE(std::stoi(window.substr(12, 4)) - std::stoi(window.substr(0, 4)), 10) << window;
    }
  }
}

// A series' own bounds from its first occurrence ({start, end, recurrence id}) and, where one was
// read, an occurrence not edited on its own.
TEST(CalendarSeriesBounds, FromTheRecurrenceIdAndTheLengthOfAnUneditedOccurrence) {
  // Each case gives the first occurrence and, optionally, an unedited occurrence, each as a
  // [start, end, recurrence id] array. It also gives the expected own bounds, or nullopt when none
  // can be derived.
  struct Case {
    const char* name;
    const char* first;
    const char* unedited;  // null: none was read
    std::optional<std::pair<std::string, std::string>> own;
  };
  // The start comes from the recurrence id, in the first occurrence's offset. The length comes
  // from the unedited occurrence if there is one, otherwise from the first occurrence: 15 minutes,
  // then 30 minutes, then an hour that crosses midnight.
  const Case cases[] = {
      {"first moved alone", R"([{"dateTime":"2024-01-02T10:00:00+01:00"},{"dateTime":"2024-01-02T10:30:00+01:00"},)"
                            R"("20240102T090000"])",
       R"([{"dateTime":"2024-01-03T09:00:00+01:00"},{"dateTime":"2024-01-03T09:15:00+01:00"},"20240103T090000"])",
       std::pair{"2024-01-02T09:00:00+01:00", "2024-01-02T09:15:00+01:00"}},
      {"none unedited: the first's own length",
       R"([{"dateTime":"2024-01-02T10:00:00+01:00"},{"dateTime":"2024-01-02T10:30:00+01:00"},"20240102T090000"])",
       nullptr, std::pair{"2024-01-02T09:00:00+01:00", "2024-01-02T09:30:00+01:00"}},
      {"past midnight", R"([{"dateTime":"2024-01-02T23:30:00+01:00"},{"dateTime":"2024-01-03T00:30:00+01:00"},)"
                        R"("20240102T233000"])",
       nullptr, std::pair{"2024-01-02T23:30:00+01:00", "2024-01-03T00:30:00+01:00"}},
      {"UTC recurrence id", R"([{"dateTime":"2024-01-02T09:00:00+01:00"},{"dateTime":"2024-01-02T09:15:00+01:00"},)"
                            R"("20240102T080000Z"])",
       nullptr, std::pair{"2024-01-02T08:00:00+00:00", "2024-01-02T08:15:00+00:00"}},
      {"all day, moved alone", R"([{"date":"2024-01-03"},{"date":"2024-01-05"},"20240102"])",
       R"([{"date":"2024-01-09"},{"date":"2024-01-10"},"20240109"])", std::pair{"2024-01-02", "2024-01-03"}},
      {"a date id for a timed event",
       R"([{"dateTime":"2024-01-02T09:00:00+01:00"},{"dateTime":"2024-01-02T09:15:00+01:00"},"20240102"])", nullptr,
       std::nullopt},
      {"an id of another form",
       R"([{"dateTime":"2024-01-02T09:00:00+01:00"},{"dateTime":"2024-01-02T09:15:00+01:00"},"2024-01-02T09:00"])",
       nullptr, std::nullopt},
  };
  // Puts the three array elements under the member names an occurrence uses, all with the uid
  // "series".
  auto occurrence = [](const char* bounds) {
    const Json b = Json::parse(bounds);
    return Json{{"start", b[0]}, {"end", b[1]}, {"uid", "series"}, {"recurrence_id", b[2]}};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json first = occurrence(c.first);
    // Passed as a pointer to the value held in the optional, or as null when the case has none.
    const std::optional<Json> unedited = c.unedited ? std::optional<Json>(occurrence(c.unedited)) : std::nullopt;
    const auto own = tools::calendar::series_bounds(first, unedited ? &*unedited : nullptr);
    ASSERT_EQ(own.has_value(), c.own.has_value());
    if (!own) continue;
    EXPECT_EQ(std::pair(own->first.text, own->second.text), *c.own);
    // The bound is all-day exactly when its expected text is a bare ten-character date.
    EXPECT_EQ(own->first.all_day, c.own->first.size() == 10);
  }
}

// Giving one bound of the other kind than the stored one, without its partner, is refused with the
// name of the parameter still needed and the stored value in the message.
TEST_F(Calendar, ABoundOfTheOtherKindThanTheStoredOneIsRefusedBeforeSending) {
  struct Case {
    const char* uid;
    const char* given;
    const char* value;
    const char* needed;
    const char* message;
  };
  const Case cases[] = {
      {"u2", "start_date_time", "2024-01-05T10:00:00+00:00", "end_date_time",
       "start_date_time was given without an end, and event 'u2' stores its end as a date (2024-01-06): give "
       "end_date_time as well, since Home Assistant needs a start and an end of one kind"},
      {"u1", "start_date", "2024-01-03", "end_date",
       "start_date was given without an end, and event 'u1' stores its end as a date-time "
       "(2024-01-02T10:00:00+00:00): give end_date as well, since Home Assistant needs a start and an end of one kind"},
      {"u1", "end_date", "2024-01-03", "start_date",
       "end_date was given without a start, and event 'u1' stores its start as a date-time "
       "(2024-01-02T09:00:00+00:00): give start_date as well, since Home Assistant needs a start and an end of one kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const Json out = result_json(call_tool(
        "ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"uid", c.uid}, {"summary", "s"}, {c.given, c.value}}));
    // The answer is success:false with VALIDATION_INVALID_PARAMETER, not a JSON-RPC error.
    EXPECT_EQ(out["error"]["code"], "VALIDATION_INVALID_PARAMETER");
    EXPECT_EQ(out["error"]["message"], c.message);
    EXPECT_EQ(out["parameter"], c.needed);
  }
  // Each refusal comes before any command is sent, and the stored events are unchanged.
  EXPECT_TRUE(ha.ws_commands_raw().empty());
  EXPECT_EQ(calendars.events("calendar.home"), Json::parse(kEvents));
}

// An unknown uid gets the same RESOURCE_NOT_FOUND answer whether zero, one or both bounds are
// given.
TEST_F(Calendar, AnUnknownEventIsNotFoundWhicheverTimesAreGiven) {
  const std::string not_found =
      R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Event 'zz' not found in calendar.home",)"
      R"("suggestion":"Use ha_config_get_calendar_events() to find the event's uid"},)"
      R"("entity_id":"calendar.home","uid":"zz"})";
  const Json times[] = {
      Json::object(),
      {{"start_date_time", "2024-01-03T09:00:00+00:00"}},
      {{"end_date", "2024-01-04"}},
      {{"start_date_time", "2024-01-03T09:00:00+00:00"}, {"end_date_time", "2024-01-03T10:00:00+00:00"}},
      {{"start_date", "2024-01-03"}, {"end_date", "2024-01-04"}},
  };
  for (const Json& given : times) {
    SCOPED_TRACE(given.dump());
    ha.clear_records();
    Json arguments = {{"entity_id", "calendar.home"}, {"uid", "zz"}, {"summary", "x"}};
    // The bounds of the case are added to the base arguments.
    arguments.update(given);
    EXPECT_EQ(answer("ha_config_set_calendar_event", arguments), not_found);
    // With both times, Home Assistant's refusal of the uid says it: the calendar is not read.
    const bool both_times = given.size() == 2;
    // With fewer than two bounds, the calendar is read to find the stored event, and the search
    // comes up empty.
    EXPECT_EQ(ha.requests().empty(), both_times) << ha.requests().size();
  }
  // The calendar's events are unchanged after all the refused calls.
  EXPECT_EQ(calendars.events("calendar.home"), Json::parse(kEvents));
}

TEST_F(Calendar, UpdateFailuresArePassedOn) {
  // A calendar that cannot be read, or Home Assistant refusing the update of an event it holds:
  // JSON-RPC error -32603.
  ha.on("GET", "/api/calendars/calendar.home", FakeHa::HttpReply::text("down", 500));
  // A failed read during the lookup is passed on with its status and body as -32603.
  EXPECT_EQ(result_text(call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}, {"summary", "x"}})),
            "error -32603: HTTP 500 from GET /api/calendars/calendar.home: down");
  // Both bounds are given, so nothing is read and this failure comes from the update command
  // itself.
  auto outcome = call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"},
                                                            {"uid", "u1"},
                                                            {"summary", "x"},
                                                            {"start_date", "2024-01-01"},
                                                            {"end_date_time", "2024-01-02T10:00:00+00:00"}});
  // The failure comes as a JSON-RPC error rather than as a success:false answer.
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("WS command 'calendar/event/update' failed: "));
}

TEST_F(Calendar, RemoveThroughTheEventCommand) {
  // Removing goes through calendar/event/delete. The recurrence fields come back as null when they
  // are not given.
  EXPECT_EQ(answer("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}}),
            R"({"success":true,"entity_id":"calendar.home","uid":"u1","recurrence_id":null,"recurrence_range":null,)"
            R"("result":null,"message":"Successfully deleted event 'u1' from calendar.home"})");
  // The command carries only the fields that were given, so no recurrence members are sent.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"({"id":1,"type":"calendar/event/delete","entity_id":"calendar.home","uid":"u1"})");
  // u1 is gone, and only u2 remains.
  EXPECT_EQ(calendars.events("calendar.home").size(), 1u);

  EXPECT_EQ(answer("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"},
                                                       {"uid", "u2"},
                                                       {"recurrence_id", "20240105"},
                                                       {"recurrence_range", "THIS_AND_FUTURE"}}),
            R"({"success":true,"entity_id":"calendar.home","uid":"u2","recurrence_id":"20240105",)"
            R"("recurrence_range":"THIS_AND_FUTURE","result":null,"message":"Successfully deleted event 'u2' from calendar.home"})");
  // The recurrence id and range are passed on as given.
  EXPECT_EQ(ha.ws_commands_raw().at(1),
            R"({"id":2,"type":"calendar/event/delete","entity_id":"calendar.home","uid":"u2",)"
            R"("recurrence_id":"20240105","recurrence_range":"THIS_AND_FUTURE"})");
  // No HTTP request is made: removing neither reads the calendar nor checks the state.
  EXPECT_TRUE(ha.requests().empty());

  // u1 was already deleted, so the command fails, and that failure is passed on as -32603 rather
  // than being reported as not found.
  auto outcome = call_tool("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("WS command 'calendar/event/delete' failed: "));
}

}  // namespace
}  // namespace domobridge::testing

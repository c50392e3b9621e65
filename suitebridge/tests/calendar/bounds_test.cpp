// The time bounds of calendar_get_events and calendar_query_freebusy: Google takes them only as RFC 3339
// timestamps with an offset, so a date or a time without one is read in the calendar's time zone.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/calendar.hpp"

namespace suitebridge::calendar {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::calendar;

using Bounds = std::pair<std::string, std::string>;

// The value of the query pair `name`, or "(none)".
std::string query_value(const vexa::fake::RecordedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.query_pairs()) {
    if (key == name) return value;
  }
  return "(none)";
}

// One tool called with the two bounds, and what Google received of them.
struct Tool {
  const char* name;
  const char* zone_calendar;  // the calendar whose time zone the bounds are read in
  json (*arguments)(const char* time_min, const char* time_max);
  void (*serve)(GoogleFixture& f);
  Bounds (*received)(GoogleFixture& f);  // empty texts when nothing was asked of Google
};

const Tool kGetEvents{
    "calendar_get_events", "team@x.com",
    [](const char* min, const char* max) {
      return json{{"calendar_id", "team@x.com"}, {"time_min", min}, {"time_max", max}};
    },
    [](GoogleFixture& f) { fake::serve_events(f.google, "team@x.com", "[]"); },
    [](GoogleFixture& f) -> Bounds {
      const auto listed = f.google.requests_to("GET", fake::events_path("team@x.com"));
      if (listed.empty()) return {};
      return {query_value(listed.back(), "timeMin"), query_value(listed.back(), "timeMax")};
    }};

// Several calendars, none of them the caller's own: the bounds are read in the primary calendar's zone.
const Tool kFreeBusy{
    "calendar_query_freebusy", "primary",
    [](const char* min, const char* max) {
      return json{{"time_min", min}, {"time_max", max}, {"calendar_ids", {"a@x.com", "b@x.com"}}};
    },
    [](GoogleFixture& f) { fake::serve_freebusy(f.google, R"({"a@x.com":{"busy":[]},"b@x.com":{"busy":[]}})"); },
    [](GoogleFixture& f) -> Bounds {
      const auto asked = f.google.requests_to("POST", "/calendar/v3/freeBusy");
      if (asked.empty()) return {};
      const json body = json::parse(asked.back().body);
      return {body.value("timeMin", "(none)"), body.value("timeMax", "(none)")};
    }};

const Tool* const kTools[] = {&kGetEvents, &kFreeBusy};

TEST(CalendarBounds, DatesAndTimesWithoutAnOffsetTakeTheCalendarsOffset) {
  const struct {
    const char* what;
    const char* time_min;
    const char* time_max;
    const char* sent_min;
    const char* sent_max;
    std::size_t zone_reads;
  } cases[] = {
      // A date alone is its whole day: the end is the next day's start.
      {"dates", "2025-01-15", "2025-01-31", "2025-01-15T00:00:00-05:00", "2025-02-01T00:00:00-05:00", 1},
      {"times without an offset, either side of summer time", "2025-03-08T09:00:00", "2025-03-09T12:00",
       "2025-03-08T09:00:00-05:00", "2025-03-09T12:00:00-04:00", 1},
      {"times with offsets", "2025-01-15T09:00:00+01:00", "2025-01-15T17:00:00-08:00", "2025-01-15T09:00:00+01:00",
       "2025-01-15T17:00:00-08:00", 0},
      {"times in UTC", "2025-01-15T09:00:00Z", "2025-01-16T00:00:00.250Z", "2025-01-15T09:00:00Z",
       "2025-01-16T00:00:00.250Z", 0},
      {"a date and a time in UTC", "2025-07-04", "2025-07-05T00:00:00Z", "2025-07-04T00:00:00-04:00",
       "2025-07-05T00:00:00Z", 1},
  };
  for (const Tool* tool : kTools) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tool->name) + ": " + c.what);
      GoogleFixture f;
      fake::serve_calendar_zone(f.google, tool->zone_calendar, "America/New_York");
      tool->serve(f);
      auto answer = f.call(tool->name, tool->arguments(c.time_min, c.time_max));
      ASSERT_TRUE(answer.ok) << answer;
      EXPECT_EQ(tool->received(f), Bounds(c.sent_min, c.sent_max));
      EXPECT_EQ(f.google.count("GET", fake::calendar_path(tool->zone_calendar)), c.zone_reads);
    }
  }
}

TEST(CalendarBounds, BoundsThatCannotBePlacedAreRefusedBeforeTheSearch) {
  const std::string hint =
      "': give a date (2025-03-01) or a date and time (2025-03-01T09:00:00, with or without an offset such as +01:00)";
  const struct {
    const char* time_min;
    const char* time_max;
    Reply calendar;  // the answer to the read of the calendar's time zone
    std::string message;
  } cases[] = {
      {"tomorrow", "2025-03-03T09:00:00Z", Reply::json(200, R"({"timeZone":"UTC"})"), "Invalid time_min 'tomorrow" + hint},
      {"2025-03-01T09:00:00Z", "2025-02-30", Reply::json(200, R"({"timeZone":"UTC"})"),
       "Invalid time_max '2025-02-30': 2025-02 has no day 30 (it has 28 days)"},
      {"2025-04-31T09:00:00Z", "2025-05-01", Reply::json(200, R"({"timeZone":"UTC"})"),
       "Invalid time_min '2025-04-31T09:00:00Z': 2025-04 has no day 31 (it has 30 days)"},
      {"2025-01-15T25:00", "2025-01-16", Reply::json(200, R"({"timeZone":"UTC"})"),
       "Invalid time_min '2025-01-15T25:00': expected a date and time such as 2025-03-01T09:00:00"},
      {"2025-01-15", "2025-01-16", Reply::json(200, R"({"timeZone":"Mars/Olympus"})"),
       "Invalid time_min '2025-01-15': unknown time zone 'Mars/Olympus'"},
      {"2025-01-15", "2025-01-16", Reply::json(200, R"({"id":"primary"})"),
       "Calendar 'primary' has no time zone: give times with an offset from UTC (such as 2025-03-01T09:00:00+01:00)"},
      {"2025-01-15T08:00:00", "2025-01-16T00:00:00Z", fake::not_found(), "Google API error (404): Not Found"},
  };
  const auto tools = {std::pair{"calendar_get_events", json::object()},
                      std::pair{"calendar_query_freebusy", json{{"calendar_ids", json::array()}}}};
  for (const auto& [tool, base] : tools) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tool) + ": " + c.time_min + " " + c.time_max);
      GoogleFixture f;
      f.google.on("GET", fake::calendar_path("primary"), c.calendar);
      json arguments = base;
      arguments["time_min"] = c.time_min;
      arguments["time_max"] = c.time_max;
      auto answer = f.call(tool, arguments);
      EXPECT_EQ(answer.code, -32603) << answer;
      EXPECT_EQ(answer.message, c.message);
      EXPECT_EQ(f.google.count("GET", fake::events_path("primary")), 0u);
      EXPECT_EQ(f.google.count("POST", "/calendar/v3/freeBusy"), 0u);
    }
  }
}

// The bounds belong to the search: an event found by its id needs no time zone.
TEST(CalendarBounds, AnEventFoundByItsIdReadsNoZone) {
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "abcdefghijkl", R"({"id":"abcdefghijkl"})");
  auto answer = f.call("calendar_get_events", {{"query", "abcdefghijkl"}, {"time_min", "2025-01-15"}});
  ASSERT_TRUE(answer.ok) << answer;
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].path, fake::event_path("primary", "abcdefghijkl"));
}

}  // namespace
}  // namespace suitebridge::calendar

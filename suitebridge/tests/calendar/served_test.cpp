// Every Calendar tool through the real program over pipes, against one fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/calendar.hpp"

namespace suitebridge::calendar {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
namespace fake = vexa::fake::calendar;

// One fake answers every route the tools take. Each tool is then called through the running
// program, and its answer is checked at one key.
TEST(CalendarServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  // The only calendar listed is primary, so the expected line shows '(primary)' after its summary
  // and before its ID.
  google.on("GET", "/calendar/v3/users/me/calendarList", Reply::json(200, R"({"items":[{"id":"me","summary":"Me","primary":true}]})"));
  google.on("POST", "/calendar/v3/calendars", Reply::json(200, R"({"id":"c1","summary":"Trips","timeZone":"UTC"})"));
  // The single event is all-day, given by start.date and end.date, so the listing prints those two
  // dates as its range.
  fake::serve_events(google, "primary", R"([{"id":"ev1","summary":"Offsite","start":{"date":"2025-03-01"},"end":{"date":"2025-03-02"}}])");
  // Stored as outOfOffice so that the calendar_manage_ooo update further down passes the kind
  // check on ev1.
  fake::serve_event(google, "primary", "ev1", R"({"id":"ev1","summary":"Offsite","eventType":"outOfOffice"})");
  // A 404 for an event named 'conference' would fail the second get_events call if its query were
  // read as an event ID; the listing must still answer.
  google.on("GET", fake::event_path("primary", "conference"), fake::not_found());
  // The echo gives back what was sent, so the created event has no ID or link, and the expected
  // summary leaves both empty.
  google.on("POST", fake::events_path("primary"), Reply::echo);
  // The PUT reply has no start or end, which is why the update's summary reads 'on ? to ?'.
  google.on("PUT", fake::event_path("primary", "ev1"), Reply::json(200, R"({"id":"ev1","summary":"Offsite 2"})"));
  google.on("PATCH", fake::event_path("primary", "ev1"), Reply::json(200, R"({"id":"ev1","summary":"Offsite"})"));
  google.on("DELETE", fake::event_path("primary", "ev1"), Reply::empty(204));
  // A calendar with errors is reported as unavailable with its error's reason rather than as free.
  fake::serve_freebusy(google, R"({"x@y.com":{"busy":[],"errors":[{"domain":"calendar","reason":"notFound"}]}})");
  suitebridge::testing::ServedSuitebridge served(google);

  // Each entry names a tool, its arguments, one key of the answer and the value expected at that
  // key.
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"calendar_list", json::object(), "summary", "Your calendars:\n- Me (primary) (me)"},
      {"calendar_create", {{"summary", "Trips"}}, "text_summary", "Created calendar 'Trips'\nID: c1\nTimezone: UTC"},
      {"calendar_get_events", json::object(), "summary", "Events (1):\n1. Offsite -- 2025-03-01 to 2025-03-02\n   ID: ev1"},
      {"calendar_get_events", {{"query", "conference"}}, "summary", "Events (1):\n1. Offsite -- 2025-03-01 to 2025-03-02\n   ID: ev1"},
      {"calendar_manage_event", {{"action", "create"}, {"event", {{"summary", "Day"}, {"start", "2025-03-05"}, {"end", "2025-03-06"}}}},
       "summary", "Created event 'Day' on 2025-03-05 to 2025-03-06\nID: \nLink: "},
      {"calendar_manage_event", {{"action", "update"}, {"event_id", "ev1"}, {"event", {{"summary", "Offsite 2"}}}},
       "summary", "Updated event 'Offsite 2' on ? to ?\nID: ev1"},
      {"calendar_manage_event", {{"action", "rsvp"}, {"event_id", "ev1"}, {"rsvp_status", "accepted"}},
       "summary", "RSVP 'accepted' to event 'Offsite' (ID: ev1)"},
      {"calendar_manage_event", {{"action", "delete"}, {"event_id", "ev1"}}, "summary", "Deleted event ID: ev1"},
      {"calendar_query_freebusy",
       {{"time_min", "2025-03-01T00:00:00Z"}, {"time_max", "2025-03-02T00:00:00Z"}, {"calendar_ids", {"x@y.com"}}},
       "summary", "Free/busy from 2025-03-01T00:00:00Z to 2025-03-02T00:00:00Z:\n- x@y.com: unavailable (notFound)"},
      {"calendar_manage_ooo", {{"action", "update"}, {"event_id", "ev1"}, {"message", "Away"}}, "event",
       {{"id", "ev1"}, {"summary", "Offsite"}}},
      {"calendar_manage_focus_time", {{"action", "create"}, {"start_time", "2025-03-05T09:00:00Z"}, {"end_time", "2025-03-05T10:00:00Z"}},
       "action", "create"},
  };
  // Stops here if any answer failed, since the request checks below depend on those calls having
  // run.
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));

  // The program's own clock starts a listing from now.
  const auto listing = google.requests_to("GET", fake::events_path("primary"));
  ASSERT_FALSE(listing.empty());
  // Only '20' of the year is matched because the real clock varies. The leading '&' shows that
  // timeMin is not the first parameter.
  EXPECT_NE(listing[0].query.find("&timeMin=20"), std::string::npos) << listing[0].query;
  // The now-based bound carries an explicit +00:00 offset, percent-encoded as %2B00%3A00.
  EXPECT_NE(listing[0].query.find("%2B00%3A00"), std::string::npos) << listing[0].query;

  // A refusal of the tool's own, and one of Google's.
  auto invalid = served.call("calendar_manage_focus_time", {{"action", "pause"}});
  // -32603 is the JSON-RPC internal error code. The tool's own refusal and Google's failure both
  // come back with it and differ only in their message.
  EXPECT_EQ(invalid.code, -32603) << invalid;
  EXPECT_EQ(invalid.message, "Invalid focus_time action 'pause'. Must be one of: create, list, update, delete");
  // Registered only now, so the read of the missing event is answered with 404. The update turns
  // that 404 into the error checked below.
  google.on("GET", fake::event_path("primary", "missing"), fake::not_found());
  auto missing = served.call("calendar_manage_ooo", {{"action", "update"}, {"event_id", "missing"}});
  EXPECT_EQ(missing.code, -32603) << missing;
  EXPECT_EQ(missing.message, "Google API error (404): Not Found");
}

// Bounds given as dates or as times without an offset reach Google with the calendar's offset, which
// the fake checks as Google does.
TEST(CalendarServed, BoundsWithoutAnOffsetReachGoogleWithTheCalendarsOffset) {
  vexa::fake::FakeGoogle google;
  // Europe/Paris is +01:00 in January and +02:00 in July, so the two listing bounds below get
  // different offsets.
  fake::serve_calendar_zone(google, "primary", "Europe/Paris");
  fake::serve_events(google, "primary", "[]");
  fake::serve_freebusy(google, R"({"x@y.com":{"busy":[]}})");
  suitebridge::testing::ServedSuitebridge served(google);

  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"calendar_get_events", {{"time_min", "2025-01-01"}, {"time_max", "2025-07-01T18:00:00"}}, "summary", "Events (0):"},
      {"calendar_query_freebusy",
       {{"time_min", "2025-01-01T09:00"}, {"time_max", "2025-01-01"}, {"calendar_ids", {"x@y.com"}}}, "calendars",
       {{"x@y.com", {{"busy", json::array()}}}}},
  };
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));

  const auto listing = google.requests_to("GET", fake::events_path("primary"));
  ASSERT_EQ(listing.size(), 1u);
  // The date time_min becomes the start of 2025-01-01 at +01:00, and the July time without an
  // offset gets +02:00. Both are percent-encoded.
  EXPECT_NE(listing[0].query.find("&timeMin=2025-01-01T00%3A00%3A00%2B01%3A00&timeMax=2025-07-01T18%3A00%3A00%2B02%3A00"),
            std::string::npos)
      << listing[0].query;
  const auto asked = google.requests_to("POST", "/calendar/v3/freeBusy");
  ASSERT_EQ(asked.size(), 1u);
  // The date time_max, as an end, becomes the next day's start, 2025-01-02T00:00:00+01:00. The
  // minute-only time_min gains seconds and the offset.
  EXPECT_EQ(asked[0].body, R"({"items":[{"id":"x@y.com"}],"timeMax":"2025-01-02T00:00:00+01:00",)"
                           R"("timeMin":"2025-01-01T09:00:00+01:00"})");
  // The zone is read again for each call rather than kept between calls.
  EXPECT_EQ(google.count("GET", fake::calendar_path("primary")), 2u);  // once per call
}

}  // namespace
}  // namespace suitebridge::calendar

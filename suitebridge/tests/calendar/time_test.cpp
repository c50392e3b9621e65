// The time functions of the Calendar tools: time objects, the event digests and the current time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "calendar/common.hpp"
#include "google/time_text.hpp"

namespace suitebridge::calendar {
namespace {

using nlohmann::json;

// time_value puts a text under "dateTime" only when it has an upper-case 'T', as the first case
// shows; a lower-case 't' and the empty text both fall to "date", so the choice rests on that one
// character and not on whether the text is a valid time.
TEST(TimeValue, AnUpperCaseTMakesADateTime) {
  EXPECT_EQ(time_value("2025-03-01T09:00:00+01:00"), json::parse(R"({"dateTime":"2025-03-01T09:00:00+01:00"})"));
  EXPECT_EQ(time_value("2025-03-01"), json::parse(R"({"date":"2025-03-01"})"));
  EXPECT_EQ(time_value("2025-03-01t09:00"), json::parse(R"({"date":"2025-03-01t09:00"})"));
  EXPECT_EQ(time_value(""), json::parse(R"({"date":""})"));
}

// A date-only time stays a date (an all-day event), never midnight UTC; times with a time of day and
// everything else pass unchanged.
TEST(NormalizeEventTimes, DatesStayDatesAndTimesStayTimes) {
  // Each case pairs an input event with the expected normalized event; both are parsed, so the
  // comparison is by JSON value and not by spacing or member order.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"start":"2025-03-01","end":"2025-03-02"})", R"({"start":{"date":"2025-03-01"},"end":{"date":"2025-03-02"}})"},
      {R"({"start":"2025-03-01T09:00:00-05:00"})", R"({"start":{"dateTime":"2025-03-01T09:00:00-05:00"}})"},
      {R"({"start":{"date":"2025-03-01"}})", R"({"start":{"date":"2025-03-01"}})"},
      {R"({"start":{"dateTime":"2025-03-01","timeZone":"Europe/Paris"}})",
       R"({"start":{"date":"2025-03-01","timeZone":"Europe/Paris"}})"},
      {R"({"start":{"dateTime":"2025-03-01T10:00:00Z","timeZone":"UTC"}})",
       R"({"start":{"dateTime":"2025-03-01T10:00:00Z","timeZone":"UTC"}})"},
      {R"({"start":{"dateTime":5},"end":null,"summary":"x"})", R"({"start":{"dateTime":5},"end":null,"summary":"x"})"},
      {R"({"start":7})", R"({"start":7})"},
      {R"(["2025-03-01"])", R"(["2025-03-01"])"},
  };
  // The last cases check that numbers, nulls, unrelated members and a top-level array all pass
  // through untouched, not just strings and objects.
  for (const auto& c : cases) {
    const json event = json::parse(c.in);
    EXPECT_EQ(normalize_event_times(event), json::parse(c.out)) << c.in;
    // normalize_event_times takes a const event and returns a new one; comparing the input again
    // afterwards shows it was not modified in place.
    EXPECT_EQ(event, json::parse(c.in)) << "the input is not changed";
  }
}

// A digest is the title, " -- ", start, " to ", end, then one indented line each for Location,
// Status and ID. Case two has an empty location, and no Location line is written for it.
TEST(FormatEvent, DigestLinesAndFallbacks) {
  const struct {
    const char* event;
    const char* digest;
  } cases[] = {
      {R"({"summary":"Standup","start":{"dateTime":"2025-03-01T09:00:00Z"},"end":{"dateTime":"2025-03-01T09:15:00Z"},
           "location":"Room 1","status":"confirmed","id":"ev1"})",
       "Standup -- 2025-03-01T09:00:00Z to 2025-03-01T09:15:00Z\n   Location: Room 1\n   Status: confirmed\n   ID: ev1"},
      {R"({"start":{"date":"2025-03-01"},"end":{"date":"2025-03-02"},"location":"","id":"ev2"})",
       "(No title) -- 2025-03-01 to 2025-03-02\n   ID: ev2"},
      // A dateTime that is not a text gives "?" even beside a date; no start at all gives "?".
      {R"({"summary":5,"start":{"dateTime":1,"date":"2025-03-01"},"end":{}})", "(No title) -- ? to ?"},
      {R"({"summary":"Lunch","end":"2025-03-01"})", "Lunch -- ? to ?"},
      {R"("not an event")", "(No title) -- ? to ?"},
  };
  // A non-object event, like a missing or non-text summary, falls back to "(No title)" and "?"
  // rather than failing.
  for (const auto& c : cases) EXPECT_EQ(format_event(json::parse(c.event)), c.digest) << c.event;
}

// Fraction digits are written only when the sub-second part is not zero, padded to 3, 6 or 9
// digits: 250 ms gives ".250", 1 µs gives ".000001" and 7 ns gives ".000000007". The offset is
// always "+00:00", never "Z".
TEST(UtcRfc3339, FractionOnlyWhenThereIsOne) {
  using namespace std::chrono;
  // 1,700,000,000 seconds after the epoch is 2023-11-14T22:13:20 UTC, as the first expectation
  // states.
  const google::Clock::time_point base{seconds(1'700'000'000)};
  EXPECT_EQ(google::utc_rfc3339(base), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(google::utc_rfc3339(base + milliseconds(250)), "2023-11-14T22:13:20.250+00:00");
  EXPECT_EQ(google::utc_rfc3339(base + microseconds(1)), "2023-11-14T22:13:20.000001+00:00");
  EXPECT_EQ(google::utc_rfc3339(base + nanoseconds(7)), "2023-11-14T22:13:20.000000007+00:00");
  // A default-constructed time_point is the epoch itself.
  EXPECT_EQ(google::utc_rfc3339(google::Clock::time_point{}), "1970-01-01T00:00:00+00:00");
  // 951,782,400 seconds lands on 2000-02-29, so this checks the date conversion across a leap day.
  EXPECT_EQ(google::utc_rfc3339(google::Clock::time_point{seconds(951'782'400)}), "2000-02-29T00:00:00+00:00");
}

}  // namespace
}  // namespace suitebridge::calendar

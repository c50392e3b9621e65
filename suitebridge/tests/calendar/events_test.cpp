// calendar_list, calendar_create and calendar_get_events: answers, the requests they send, and the
// event-id shortcut of the events search.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/calendar.hpp"

namespace suitebridge::calendar {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::calendar;

// The fixture's clock as the start of a listing, form-encoded.
constexpr const char* kNowQuery = "timeMin=2023-11-14T22%3A13%3A20%2B00%3A00";

// The reply mixes a boolean primary, a primary given as the string "true" and a bare number 7. The
// calendars array passes each item through as Google sent it. The summary marks only the boolean
// true as primary, calls a calendar without a summary "Untitled", and lists the non-object with an
// empty id.
TEST(CalendarList, ListsEachCalendarAndMarksThePrimaryOne) {
  GoogleFixture f;
  f.google.on("GET", "/calendar/v3/users/me/calendarList", Reply::json(200, R"({"kind":"calendar#calendarList",
      "nextPageToken":"p2","items":[{"id":"me@example.com","summary":"Me","primary":true},
                                    {"id":"team@group.calendar.google.com","primary":"true"},7]})"));
  // Called with null arguments, which the tool accepts just as it accepts the empty object in the
  // next test.
  auto answer = f.call("calendar_list", nullptr);
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "calendars": [
    {
      "id": "me@example.com",
      "primary": true,
      "summary": "Me"
    },
    {
      "id": "team@group.calendar.google.com",
      "primary": "true"
    },
    7
  ],
  "summary": "Your calendars:\n- Me (primary) (me@example.com)\n- Untitled (team@group.calendar.google.com)\n- Untitled ()"
})json");
  // There is exactly one request although the reply carries nextPageToken "p2", so the listing
  // stops at its first page.
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/calendar/v3/users/me/calendarList");
}

TEST(CalendarList, AReplyWithoutItems) {
  GoogleFixture f;
  f.google.on("GET", "/calendar/v3/users/me/calendarList", Reply::json(200, "{}"));
  auto answer = f.call("calendar_list", json::object());
  ASSERT_TRUE(answer.ok) << answer;
  // With no items the summary is the heading alone, with no trailing newline, and calendars is an
  // empty array rather than missing.
  EXPECT_EQ(answer.json(), json::parse(R"({"calendars":[],"summary":"Your calendars:"})"));
}

// The argument "timezone" is sent as Google's "timeZone". The answer keeps id (as calendarId),
// summary and timeZone from the reply and drops the rest, such as etag.
TEST(CalendarCreate, SendsTheGivenMembersAndDigestsTheReply) {
  GoogleFixture f;
  f.google.on("POST", "/calendar/v3/calendars",
              Reply::json(200, R"({"id":"c9@group.calendar.google.com","summary":"Trips","timeZone":"Europe/Oslo","etag":"e"})"));
  auto answer = f.call("calendar_create", {{"summary", "Trips"}, {"timezone", "Europe/Oslo"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "calendarId": "c9@group.calendar.google.com",
  "summary": "Trips",
  "text_summary": "Created calendar 'Trips'\nID: c9@group.calendar.google.com\nTimezone: Europe/Oslo",
  "timeZone": "Europe/Oslo"
})json");
  EXPECT_EQ(f.google.requests()[0].body, R"({"summary":"Trips","timeZone":"Europe/Oslo"})");

  // The second reply is "{}", so each missing member becomes null in the answer and empty text in
  // text_summary. The body lists description before summary because nlohmann::json objects keep
  // their keys sorted.
  f.google.on("POST", "/calendar/v3/calendars", Reply::json(200, "{}"));
  auto bare = f.call("calendar_create", {{"summary", "X"}, {"description", "d"}});
  ASSERT_TRUE(bare.ok) << bare;
  EXPECT_EQ(bare.json(), json::parse(R"({"calendarId":null,"summary":null,"timeZone":null,
                                         "text_summary":"Created calendar ''\nID: \nTimezone: "})"));
  EXPECT_EQ(f.google.requests()[1].body, R"({"description":"d","summary":"X"})");
}

// With no arguments the search uses the primary calendar, ten results, single events ordered by
// start, and the fixture's clock as timeMin. In the summary an all-day event shows its dates, an
// untitled one shows "(No title)", and the Status line appears only when the event has a status.
TEST(GetEvents, SearchesFromNowWithTheDefaults) {
  GoogleFixture f;
  fake::serve_events(f.google, "primary", R"([
      {"id":"ev1","summary":"Offsite","start":{"date":"2025-03-01"},"end":{"date":"2025-03-03"},"status":"confirmed"},
      {"id":"ev2","start":{"dateTime":"2025-03-04T09:00:00Z"},"end":{"dateTime":"2025-03-04T10:00:00Z"}}])");
  auto answer = f.call("calendar_get_events", json::object());
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"],
            "Events (2):\n1. Offsite -- 2025-03-01 to 2025-03-03\n   Status: confirmed\n   ID: ev1\n"
            "2. (No title) -- 2025-03-04T09:00:00Z to 2025-03-04T10:00:00Z\n   ID: ev2");
  EXPECT_EQ(answer.json()["events"].size(), 2u);
  EXPECT_EQ(f.google.requests()[0].target,
            std::string("/calendar/v3/calendars/primary/events?maxResults=10&singleEvents=true&orderBy=startTime&") +
                kNowQuery);
}

TEST(GetEvents, GivenBoundsAndAQuery) {
  GoogleFixture f;
  // A reply without items gives "Events (0):" and an empty events array.
  f.google.on("GET", fake::events_path("primary"), Reply::json(200, "{}"));
  auto answer = f.call("calendar_get_events", {{"time_min", "2025-01-01T00:00:00Z"},
                                               {"time_max", "2025-02-01T00:00:00Z"},
                                               {"query", " team sync "},
                                               {"max_results", 3}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, "{\n  \"events\": [],\n  \"summary\": \"Events (0):\"\n}");
  // The query's surrounding spaces reach Google unchanged, form-encoded as '+', and max_results 3
  // becomes maxResults=3.
  EXPECT_EQ(f.google.requests()[0].target,
            "/calendar/v3/calendars/primary/events?maxResults=3&singleEvents=true&orderBy=startTime&"
            "timeMin=2025-01-01T00%3A00%3A00Z&timeMax=2025-02-01T00%3A00%3A00Z&q=+team+sync+");
}

// A calendar id holding "#" and "@" stays one segment of the path; an id that cannot be one is
// refused before anything is sent.
TEST(GetEvents, CalendarIdsAreOneSegment) {
  GoogleFixture f;
  const std::string holidays = "en.usa#holiday@group.v.calendar.google.com";
  fake::serve_events(f.google, holidays, "[]");
  auto answer = f.call("calendar_get_events", {{"calendar_id", holidays}});
  ASSERT_TRUE(answer.ok) << answer;
  // '#' and '@' are percent-encoded as %23 and %40, so the id cannot start a URL fragment or leave
  // its segment.
  EXPECT_EQ(f.google.requests()[0].path, "/calendar/v3/calendars/en.usa%23holiday%40group.v.calendar.google.com/events");

  // Cleared so that the check after the loop covers only the refused ids.
  f.google.clear_requests();
  // An empty segment or a dot segment would change what the path names, so each of these ids fails
  // with -32603 before any request is sent.
  for (const char* id : {"", ".", ".."}) {
    auto refused = f.call("calendar_get_events", {{"calendar_id", id}});
    EXPECT_EQ(refused.code, -32603) << refused;
    EXPECT_EQ(refused.message, std::string("invalid URL path segment \"") + id + "\"");
  }
  EXPECT_TRUE(f.google.requests().empty());
}

// The query is trimmed of its no-break space, space and tab before it is read. Lower-case letters,
// digits, '_' and '-' read as an event id, which is fetched directly instead of searched for. The
// answer then holds a single "event" and an unnumbered summary with its location.
TEST(GetEvents, AQueryThatReadsAsAnEventIdFetchesThatEvent) {
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "abc123def_-9",
                    R"({"id":"abc123def_-9","summary":"Review","start":{"dateTime":"2025-03-01T09:00:00Z"},
                        "end":{"dateTime":"2025-03-01T10:00:00Z"},"location":"HQ"})");
  auto answer = f.call("calendar_get_events", {{"query", "\u00a0 abc123def_-9\t"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "event": {
    "end": {
      "dateTime": "2025-03-01T10:00:00Z"
    },
    "id": "abc123def_-9",
    "location": "HQ",
    "start": {
      "dateTime": "2025-03-01T09:00:00Z"
    },
    "summary": "Review"
  },
  "summary": "Review -- 2025-03-01T09:00:00Z to 2025-03-01T10:00:00Z\n   Location: HQ\n   ID: abc123def_-9"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/calendar/v3/calendars/primary/events/abc123def_-9");
}

// A lower-case word such as "conference" reads as an event id too; when there is no such event
// (404), the word is searched for instead.
TEST(GetEvents, AWordThatIsNoEventIdIsSearchedFor) {
  // The 404 from the direct fetch is not an error here: the same word is then sent as q to the
  // default search, which is the second request.
  GoogleFixture f;
  f.google.on("GET", fake::event_path("primary", "conference"), fake::not_found());
  fake::serve_events(f.google, "primary", R"([{"id":"ev1","summary":"Conference"}])");
  auto answer = f.call("calendar_get_events", {{"query", "conference"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"], "Events (1):\n1. Conference -- ? to ?\n   ID: ev1");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/calendar/v3/calendars/primary/events/conference");
  EXPECT_EQ(seen[1].target, std::string("/calendar/v3/calendars/primary/events?maxResults=10&singleEvents=true&"
                                        "orderBy=startTime&") + kNowQuery + "&q=conference");
}

// Any other failure of the event fetch is the tool's failure, and no search follows.
TEST(GetEvents, OtherFailuresOfTheEventFetchEndTheCall) {
  GoogleFixture f;
  f.google.on("GET", fake::event_path("primary", "interviews"),
              Reply::json(403, R"({"error":{"code":403,"message":"Forbidden"}})"));
  auto answer = f.call("calendar_get_events", {{"query", "interviews"}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Google API error (403): Forbidden");
  // Only the fetch was sent, because a 403 is not taken to mean that there is no such event.
  EXPECT_EQ(f.google.requests().size(), 1u);
}

TEST(GetEvents, QueriesThatAreNoEventIdSearchAtOnce) {
  // Each query differs from an id in one way: an upper-case letter, a space, a length of seven
  // letters (where the ten of "conference" do read as an id), or a dot. A fresh fixture per query
  // keeps the expected request count at one.
  for (const char* query : {"Abcdefghijkl", "abcdef ghijkl", "abcdefg", "abcdefghi.j"}) {
    GoogleFixture f;
    fake::serve_events(f.google, "primary", "[]");
    auto answer = f.call("calendar_get_events", {{"query", query}});
    ASSERT_TRUE(answer.ok) << answer;
    ASSERT_EQ(f.google.requests().size(), 1u) << query;
    EXPECT_EQ(f.google.requests()[0].path, "/calendar/v3/calendars/primary/events") << query;
  }
}

}  // namespace
}  // namespace suitebridge::calendar

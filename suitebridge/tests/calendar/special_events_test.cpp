// calendar_manage_ooo and calendar_manage_focus_time (one family of two kinds), and
// calendar_query_freebusy.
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

// The calendar resource whose timeZone field supplies the zone for dates and times given without
// an offset. Tests also check where its read falls among the requests.
constexpr const char* kCalendarPath = "/calendar/v3/calendars/primary";

// The calendar whose time zone dates alone and times without an offset are given.
void serve_calendar_zone(GoogleFixture& f, const char* zone = "Europe/Paris") {
  // The reply holds only id and timeZone. A name that is no real zone, such as Mars/Olympus below,
  // reaches the program as it is.
  f.google.on("GET", kCalendarPath, Reply::json(200, json{{"id", "primary"}, {"timeZone", zone}}.dump()));
}

// A date start becomes midnight at the start of that day with the calendar's zone attached. The Z
// end goes as given, with no timeZone field.
TEST(ManageOutOfOffice, CreateSendsTheKindsEvent) {
  GoogleFixture f;
  serve_calendar_zone(f);
  f.google.on("POST", fake::events_path("primary"), Reply::echo);
  auto answer = f.call("calendar_manage_ooo",
                       {{"action", "create"}, {"start_time", "2025-03-03"}, {"end_time", "2025-03-08T00:00:00Z"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The answer echoes the sent event, which carries these values: default summary 'Out of Office',
  // opaque transparency, decline of all conflicting invitations, and an empty message when none is
  // given.
  EXPECT_EQ(answer.text, R"json({
  "action": "create",
  "event": {
    "end": {
      "dateTime": "2025-03-08T00:00:00Z"
    },
    "eventType": "outOfOffice",
    "outOfOfficeProperties": {
      "autoDeclineMode": "declineAllConflictingInvitations",
      "declineMessage": ""
    },
    "start": {
      "dateTime": "2025-03-03T00:00:00",
      "timeZone": "Europe/Paris"
    },
    "summary": "Out of Office",
    "transparency": "opaque"
  }
})json");
  // The zone read comes before the write because the date start needs the zone.
  EXPECT_EQ(f.google.requests()[0].target, kCalendarPath);
  EXPECT_EQ(f.google.requests()[1].target, "/calendar/v3/calendars/primary/events");

  // Both times carry Z here, so no zone read happens, and the third request overall is the POST
  // itself.
  ASSERT_TRUE(f.call("calendar_manage_ooo", {{"action", "create"}, {"start_time", "2025-03-03T09:00:00Z"},
                                             {"end_time", "2025-03-04T09:00:00Z"}, {"message", "Away"}}).ok);
  EXPECT_EQ(json::parse(f.google.requests()[2].body)["outOfOfficeProperties"]["declineMessage"], "Away");
}

// Both bounds carry an offset and the event goes to the given calendar_id, so the POST is the
// first and only request.
TEST(ManageFocusTime, CreateSendsTheKindsEvent) {
  GoogleFixture f;
  f.google.on("POST", fake::events_path("work@x.com"), Reply::echo);
  auto answer = f.call("calendar_manage_focus_time", {{"action", "create"}, {"calendar_id", "work@x.com"},
                                                      {"start_time", "2025-03-03T09:00:00Z"},
                                                      {"end_time", "2025-03-03T11:00:00Z"}});
  ASSERT_TRUE(answer.ok) << answer;
  // Focus time adds chatStatus doNotDisturb to the same decline properties, and its summary is
  // 'Focus Time'.
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"end":{"dateTime":"2025-03-03T11:00:00Z"},"eventType":"focusTime","focusTimeProperties":)"
            R"({"autoDeclineMode":"declineAllConflictingInvitations","chatStatus":"doNotDisturb","declineMessage":""},)"
            R"("start":{"dateTime":"2025-03-03T09:00:00Z"},"summary":"Focus Time","transparency":"opaque"})");
}

// Every case is refused from its arguments alone, so no request is made, not even the zone read.
TEST(ManageSpecialEvents, ChecksBeforeAnyRequest) {
  GoogleFixture f;
  const struct {
    const char* tool;
    json arguments;
    const char* message;
  } cases[] = {
      {"calendar_manage_ooo", {{"action", "Create"}},
       "Invalid out_of_office action 'Create'. Must be one of: create, list, update, delete"},
      {"calendar_manage_focus_time", {{"action", "rsvp"}},
       "Invalid focus_time action 'rsvp'. Must be one of: create, list, update, delete"},
      {"calendar_manage_ooo", {{"action", "create"}}, "start_time is required for create action"},
      {"calendar_manage_focus_time", {{"action", "create"}, {"start_time", "2025-03-03"}},
       "end_time is required for create action"},
      {"calendar_manage_ooo", {{"action", "update"}}, "event_id is required for update action"},
      {"calendar_manage_focus_time", {{"action", "delete"}}, "event_id is required for delete action"},
  };
  // Actions are matched case-sensitively, so 'Create' fails, and rsvp is not a special-event
  // action. Create checks start_time before end_time, and update and delete need event_id.
  for (const auto& c : cases) {
    auto answer = f.call(c.tool, c.arguments);
    EXPECT_EQ(answer.code, -32603) << c.arguments;
    EXPECT_EQ(answer.message, c.message);
  }
  EXPECT_TRUE(f.google.requests().empty());
}

// Without bounds, the listing asks for the tool's event type as single events ordered by start
// time. It asks for ten at most, from now, with no timeMax.
TEST(ManageSpecialEvents, ListAsksForTheKindFromNowOrTheGivenBounds) {
  GoogleFixture f;
  fake::serve_events(f.google, "primary", R"([{"id":"o1","eventType":"outOfOffice"}])");
  auto answer = f.call("calendar_manage_ooo", {{"action", "list"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, "{\n  \"action\": \"list\",\n  \"events\": [\n    {\n      \"eventType\": \"outOfOffice\",\n"
                         "      \"id\": \"o1\"\n    }\n  ]\n}");
  // The whole target is compared against a fixed literal, so the fixture's now is a fixed instant,
  // written with +00:00.
  EXPECT_EQ(f.google.requests()[0].target,
            "/calendar/v3/calendars/primary/events?eventTypes=outOfOffice&singleEvents=true&orderBy=startTime&"
            "maxResults=10&timeMin=2023-11-14T22%3A13%3A20%2B00%3A00");

  // Dates alone are whole days in the calendar's zone, and bounds carry that zone's offset.
  f.google.on("GET", fake::events_path("primary"), Reply::json(200, "{}"));
  // Registered after the first call, which had no bounds and so read no zone.
  serve_calendar_zone(f);
  auto bounded = f.call("calendar_manage_focus_time", {{"action", "list"}, {"start_time", "2025-01-01"},
                                                       {"end_time", "2025-02-01"}});
  ASSERT_TRUE(bounded.ok) << bounded;
  EXPECT_EQ(bounded.json(), json::parse(R"({"action":"list","events":[]})"));
  // Request 1 is the zone read and request 2 is the listing: one zone read serves both bounds.
  EXPECT_EQ(f.google.requests()[1].target, kCalendarPath);
  // The end date 2025-02-01 becomes 2025-02-02T00:00:00+01:00, so the whole last day falls inside
  // the range.
  EXPECT_EQ(f.google.requests()[2].target,
            "/calendar/v3/calendars/primary/events?eventTypes=focusTime&singleEvents=true&orderBy=startTime&"
            "maxResults=10&timeMin=2025-01-01T00%3A00%3A00%2B01%3A00&timeMax=2025-02-02T00%3A00%3A00%2B01%3A00");
}

// Google takes listing bounds only with an offset: a date or a time without one is read in the
// calendar's time zone and gets that zone's offset at that time (summer time included).
TEST(ManageSpecialEvents, ListBoundsTakeTheCalendarsOffset) {
  // Each case gives a zone, the two bounds as typed, and the offset-bearing values Google must
  // receive. Paris in July is +02:00; a minute-only time gains ':00' while fractional seconds
  // stay. New York is -05:00 on 2025-01-15 but -04:00 at noon on 2025-03-09, after that day's
  // change to summer time. Kolkata keeps its half-hour +05:30, and its end date moves to the next
  // day's start. A Z time stays Z.
  const struct {
    const char* zone;
    const char* start;
    const char* end;
    const char* time_min;
    const char* time_max;
  } cases[] = {
      {"Europe/Paris", "2025-07-01T09:30", "2025-07-01T18:00:00.5", "2025-07-01T09:30:00+02:00",
       "2025-07-01T18:00:00.5+02:00"},
      {"America/New_York", "2025-01-15", "2025-03-09T12:00:00", "2025-01-15T00:00:00-05:00", "2025-03-09T12:00:00-04:00"},
      {"Asia/Kolkata", "2025-01-15T08:00:00", "2025-01-16", "2025-01-15T08:00:00+05:30", "2025-01-17T00:00:00+05:30"},
      {"UTC", "2025-01-15", "2025-01-15T10:00:00Z", "2025-01-15T00:00:00+00:00", "2025-01-15T10:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // A fresh fixture for each case keeps each zone read and listing apart.
    GoogleFixture f;
    serve_calendar_zone(f, c.zone);
    f.google.on("GET", fake::events_path("primary"), Reply::json(200, "{}"));
    ASSERT_TRUE(f.call("calendar_manage_ooo", {{"action", "list"}, {"start_time", c.start}, {"end_time", c.end}}).ok);
    // The six pairs are eventTypes, singleEvents, orderBy, maxResults, timeMin and timeMax, so the
    // bounds sit at 4 and 5. Their values are compared without percent-encoding.
    const auto pairs = f.google.requests().back().query_pairs();
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[4].second, c.time_min);
    EXPECT_EQ(pairs[5].second, c.time_max);
  }

  // Bounds with offsets need no zone.
  GoogleFixture f;
  f.google.on("GET", fake::events_path("primary"), Reply::json(200, "{}"));
  // No zone is served here. An offset on the only bound makes the listing the sole request.
  ASSERT_TRUE(f.call("calendar_manage_ooo", {{"action", "list"}, {"start_time", "2025-01-15T00:00:00-08:00"}}).ok);
  EXPECT_EQ(f.google.requests().size(), 1u);

  // These bounds are refused: a zone that cannot be resolved, an hour past 23, and a time not
  // written as hours and minutes. The listing's message differs from the create hint used further
  // down.
  const struct {
    const char* zone;
    const char* start;
    const char* message;
  } refusals[] = {
      {"Mars/Olympus", "2025-01-15", "Invalid start_time '2025-01-15': unknown time zone 'Mars/Olympus'"},
      {"UTC", "2025-01-15T25:00", "Invalid start_time '2025-01-15T25:00': expected a date and time such as 2025-03-01T09:00:00"},
      {"UTC", "2025-01-15T9am", "Invalid start_time '2025-01-15T9am': expected a date and time such as 2025-03-01T09:00:00"},
  };
  // The unknown zone is only found once the calendar is read, which is why its message names the
  // zone.
  for (const auto& r : refusals) {
    GoogleFixture refused;
    serve_calendar_zone(refused, r.zone);
    auto answer = refused.call("calendar_manage_focus_time", {{"action", "list"}, {"start_time", r.start}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, r.message);
    EXPECT_EQ(refused.google.count("GET", fake::events_path("primary")), 0u);
  }
}

// Update reads the stored event first and refuses it unless its eventType matches the tool. An
// event with no eventType is reported as 'default'.
TEST(ManageSpecialEvents, UpdateRefusesEventsOfAnotherKind) {
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "f1", R"({"id":"f1","eventType":"focusTime"})");
  fake::serve_event(f.google, "primary", "r1", R"({"id":"r1","summary":"Regular"})");
  // The date start_time would need the calendar's zone, yet only the two event reads are made. So
  // the kind check comes before any zone read.
  auto focus = f.call("calendar_manage_ooo", {{"action", "update"}, {"event_id", "f1"}, {"start_time", "2025-03-03"}});
  EXPECT_EQ(focus.message, "Event 'f1' is not an Out of Office event (type: 'focusTime'). "
                           "Use manage_event to update regular events.");
  auto regular = f.call("calendar_manage_focus_time", {{"action", "update"}, {"event_id", "r1"}});
  EXPECT_EQ(regular.message, "Event 'r1' is not a Focus Time event (type: 'default'). "
                             "Use manage_event to update regular events.");
  EXPECT_EQ(f.google.requests().size(), 2u);  // the two reads, no write
}

// An update that changes nothing answers with a message instead of writing.
TEST(ManageSpecialEvents, UpdateWithNothingToChangeSendsNoWrite) {
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "o1", R"({"eventType":"outOfOffice"})");
  fake::serve_event(f.google, "primary", "f1", R"({"eventType":"focusTime"})");
  auto ooo = f.call("calendar_manage_ooo", {{"action", "update"}, {"event_id", "o1"}});
  ASSERT_TRUE(ooo.ok) << ooo;
  EXPECT_EQ(ooo.text, "{\n  \"action\": \"update\",\n  \"message\": \"No changes specified for Out of Office event.\"\n}");
  // A message means nothing to focus time.
  auto focus = f.call("calendar_manage_focus_time", {{"action", "update"}, {"event_id", "f1"}, {"message", "m"}});
  ASSERT_TRUE(focus.ok) << focus;
  EXPECT_EQ(focus.json()["message"], "No changes specified for Focus Time event.");
  // Two reads, one for each call, and no PATCH for either.
  EXPECT_EQ(f.google.requests().size(), 2u);
}

// The new decline message keeps the stored decline mode; other stored properties are not carried over.
TEST(ManageSpecialEvents, UpdatePatchesTheGivenChanges) {
  // Each case pairs a stored event with the update's arguments and the exact PATCH body expected.
  // The first keeps the stored declineOnlyNewConflictingInvitations mode beside the new message.
  // The second has no stored properties, so it falls back to declining all conflicts, and its
  // empty message still counts as a change.
  const struct {
    const char* stored;
    json arguments;
    const char* patch;
  } cases[] = {
      {R"({"eventType":"outOfOffice","outOfOfficeProperties":{"autoDeclineMode":"declineOnlyNewConflictingInvitations","declineMessage":"old"}})",
       {{"message", "Back Monday"}},
       R"({"outOfOfficeProperties":{"autoDeclineMode":"declineOnlyNewConflictingInvitations","declineMessage":"Back Monday"}})"},
      {R"({"eventType":"outOfOffice"})", {{"message", ""}, {"end_time", "2025-03-09T18:00:00+01:00"}},
       R"({"end":{"dateTime":"2025-03-09T18:00:00+01:00"},"outOfOfficeProperties":{"autoDeclineMode":"declineAllConflictingInvitations","declineMessage":""}})"},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_event(f.google, "primary", "o1", c.stored);
    f.google.on("PATCH", fake::event_path("primary", "o1"), Reply::json(200, R"({"id":"o1"})"));
    json arguments = c.arguments;
    arguments["action"] = "update";
    arguments["event_id"] = "o1";
    auto answer = f.call("calendar_manage_ooo", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(R"({"action":"update","event":{"id":"o1"}})"));
    // Only the event read and the PATCH are made; the second case's end with an offset needs no
    // zone.
    ASSERT_EQ(f.google.requests().size(), 2u);
    EXPECT_EQ(f.google.requests()[1].target, "/calendar/v3/calendars/primary/events/o1");
    // The patch holds only the given fields, so the unchanged start and summary are absent.
    EXPECT_EQ(f.google.requests()[1].body, c.patch);
  }

  // Focus time patches only the new start; its properties are not sent.
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "f1", R"({"eventType":"focusTime"})");
  f.google.on("PATCH", fake::event_path("primary", "f1"), Reply::json(200, "{}"));
  ASSERT_TRUE(f.call("calendar_manage_focus_time", {{"action", "update"}, {"event_id", "f1"}, {"start_time", "2025-03-03T08:00:00Z"}}).ok);
  EXPECT_EQ(f.google.requests()[1].body, R"({"start":{"dateTime":"2025-03-03T08:00:00Z"}})");
}

// Google never takes these events as all-day, nor a time without an offset unless a time zone is
// given: a date alone runs from that day's start (start) or to the next day's start (end), and such
// times get the calendar's own time zone; a time with an offset goes as it is, and needs no zone.
TEST(ManageSpecialEvents, DatesAndTimesWithoutAnOffsetTakeTheCalendarsZone) {
  // The first case's end date moves one day on. In the second, the same date as start and end
  // gives one whole day, and its end crosses into 2026. In the third, a leap-year end date moves
  // to 29 February. In the last, a start with its own offset stays without timeZone while the end
  // without one takes Asia/Tokyo.
  const struct {
    const char* start;
    const char* end;
    json sent_start;
    json sent_end;
  } cases[] = {
      {"2025-03-03", "2025-03-07", {{"dateTime", "2025-03-03T00:00:00"}, {"timeZone", "Asia/Tokyo"}},
       {{"dateTime", "2025-03-08T00:00:00"}, {"timeZone", "Asia/Tokyo"}}},
      {"2025-12-31", "2025-12-31", {{"dateTime", "2025-12-31T00:00:00"}, {"timeZone", "Asia/Tokyo"}},
       {{"dateTime", "2026-01-01T00:00:00"}, {"timeZone", "Asia/Tokyo"}}},
      {"2024-02-28T13:30:00", "2024-02-28", {{"dateTime", "2024-02-28T13:30:00"}, {"timeZone", "Asia/Tokyo"}},
       {{"dateTime", "2024-02-29T00:00:00"}, {"timeZone", "Asia/Tokyo"}}},
      {"2025-03-03T09:00:00-05:00", "2025-03-03T17:00:00", {{"dateTime", "2025-03-03T09:00:00-05:00"}},
       {{"dateTime", "2025-03-03T17:00:00"}, {"timeZone", "Asia/Tokyo"}}},
  };
  // Both tools place times the same way, so every case runs under each tool.
  for (const char* tool : {"calendar_manage_ooo", "calendar_manage_focus_time"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tool) + " " + c.start + " " + c.end);
      GoogleFixture f;
      serve_calendar_zone(f, "Asia/Tokyo");
      f.google.on("POST", fake::events_path("primary"), Reply::echo);
      auto answer = f.call(tool, {{"action", "create"}, {"start_time", c.start}, {"end_time", c.end}});
      ASSERT_TRUE(answer.ok) << answer;
      const auto seen = f.google.requests();
      // Even when both bounds need the zone, it is read only once per call.
      ASSERT_EQ(seen.size(), 2u);  // the calendar's zone once, then the event
      EXPECT_EQ(seen[0].target, kCalendarPath);
      const json body = json::parse(seen[1].body);
      EXPECT_EQ(body["start"], c.sent_start);
      EXPECT_EQ(body["end"], c.sent_end);
    }
  }

  // Times with offsets need no zone: nothing is asked of the calendar.
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "o1", R"({"eventType":"outOfOffice"})");
  f.google.on("PATCH", fake::event_path("primary", "o1"), Reply::json(200, "{}"));
  ASSERT_TRUE(f.call("calendar_manage_ooo", {{"action", "update"}, {"event_id", "o1"},
                                             {"start_time", "2025-03-03T08:00:00Z"}}).ok);
  // Only the event read and the PATCH are made, because the Z start needs no zone.
  EXPECT_EQ(f.google.requests().size(), 2u);
  // An update's date alone is a whole day too.
  serve_calendar_zone(f);
  // The calendar zone is registered only now. The end date 2025-03-09 becomes 2025-03-10T00:00:00
  // in Europe/Paris.
  ASSERT_TRUE(f.call("calendar_manage_ooo", {{"action", "update"}, {"event_id", "o1"}, {"end_time", "2025-03-09"}}).ok);
  EXPECT_EQ(f.google.requests().back().body, R"({"end":{"dateTime":"2025-03-10T00:00:00","timeZone":"Europe/Paris"}})");

  // A stored event that names its own zone keeps it: the calendar's is not read.
  GoogleFixture zoned;
  serve_calendar_zone(zoned);
  // The stored start and end name America/New_York, which the update uses instead of the
  // calendar's zone.
  fake::serve_event(zoned.google, "primary", "f1", R"({"eventType":"focusTime",
      "start":{"dateTime":"2025-03-03T09:00:00-05:00","timeZone":"America/New_York"},
      "end":{"dateTime":"2025-03-03T11:00:00-05:00","timeZone":"America/New_York"}})");
  zoned.google.on("PATCH", fake::event_path("primary", "f1"), Reply::json(200, "{}"));
  ASSERT_TRUE(zoned.call("calendar_manage_focus_time", {{"action", "update"},
                                                        {"event_id", "f1"},
                                                        {"start_time", "2025-03-04T09:00"},
                                                        {"end_time", "2025-03-04"}}).ok);
  // The date end becomes the next day's start. The minute-only start goes as typed, without the
  // seconds that listing bounds gain.
  EXPECT_EQ(zoned.google.requests().back().body,
            R"({"end":{"dateTime":"2025-03-05T00:00:00","timeZone":"America/New_York"},)"
            R"("start":{"dateTime":"2025-03-04T09:00","timeZone":"America/New_York"}})");
  EXPECT_EQ(zoned.google.count("GET", kCalendarPath), 0u);
}

// A time that is neither a date nor a date and time, a calendar without a time zone, or a failed read
// of the calendar sends no event.
TEST(ManageSpecialEvents, TimesThatCannotBePlacedSendNoEvent) {
  // Shared tail of the message for text that is neither a date nor a date and time.
  const std::string hint =
      "': give a date (2025-03-01) or a date and time (2025-03-01T09:00:00, with or without an offset such as +01:00)";
  struct Case {
    const char* start;
    const char* end;
    const char* calendar;  // the calendar's answer
    std::string message;
  };
  // Impossible dates are refused with the month's real length. 2025 is not a leap year, so 29
  // February is refused as well as 30 February. A calendar whose answer lacks timeZone refuses
  // dates alone, since they cannot be placed.
  const Case cases[] = {
      {"tomorrow", "2025-03-03T09:00:00Z", R"({"timeZone":"UTC"})", "Invalid start_time 'tomorrow" + hint},
      {"2025-03-03T09:00:00Z", "2025-02-30", R"({"timeZone":"UTC"})",
       "Invalid end_time '2025-02-30': 2025-02 has no day 30 (it has 28 days)"},
      {"2025-02-29T09:00:00Z", "2025-03-03T09:00:00Z", R"({"timeZone":"UTC"})",
       "Invalid start_time '2025-02-29T09:00:00Z': 2025-02 has no day 29 (it has 28 days)"},
      {"2025-03-03", "2025-03-04", R"({"id":"primary"})",
       "Calendar 'primary' has no time zone: give times with an offset from UTC (such as 2025-03-01T09:00:00+01:00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    GoogleFixture f;
    f.google.on("GET", kCalendarPath, Reply::json(200, c.calendar));
    auto answer = f.call("calendar_manage_focus_time", {{"action", "create"}, {"start_time", c.start}, {"end_time", c.end}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, c.message);
    EXPECT_EQ(f.google.count("POST", fake::events_path("primary")), 0u);
  }
  GoogleFixture f;
  // A failed zone read stops the create: Google's error comes back and no POST is made.
  f.google.on("GET", kCalendarPath, fake::not_found());
  auto answer = f.call("calendar_manage_ooo", {{"action", "create"}, {"start_time", "2025-03-03"}, {"end_time", "2025-03-04"}});
  EXPECT_EQ(answer.message, "Google API error (404): Not Found");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// Delete sends only the DELETE, with no read of the event and so no kind check.
TEST(ManageSpecialEvents, DeleteDeletesAnyEvent) {
  GoogleFixture f;
  f.google.on("DELETE", fake::event_path("primary", "r1"), Reply::empty(204));
  auto answer = f.call("calendar_manage_focus_time", {{"action", "delete"}, {"event_id", "r1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // A 204 with no body still answers deleted: true, with the event's ID.
  EXPECT_EQ(answer.text, "{\n  \"action\": \"delete\",\n  \"deleted\": true,\n  \"eventId\": \"r1\"\n}");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// Dropped replies make both writes fail. Each write is sent exactly once, with no retry.
TEST(ManageSpecialEvents, WritesAreSentOnce) {
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "o1", R"({"eventType":"outOfOffice"})");
  f.google.on("POST", fake::events_path("primary"), Reply::dropped());
  f.google.on("PATCH", fake::event_path("primary", "o1"), Reply::dropped());
  EXPECT_EQ(f.call("calendar_manage_ooo", {{"action", "create"}, {"start_time", "2025-03-03T09:00:00Z"},
                                           {"end_time", "2025-03-03T10:00:00Z"}}).code,
            -32603);
  EXPECT_EQ(f.call("calendar_manage_ooo", {{"action", "update"}, {"event_id", "o1"}, {"message", "m"}}).code, -32603);
  EXPECT_EQ(f.google.count("POST", fake::events_path("primary")), 1u);
  EXPECT_EQ(f.google.count("PATCH", fake::event_path("primary", "o1")), 1u);
}

// The summary lists calendars sorted by ID, while the request keeps the given order. Busy periods
// are joined with ', ' and an empty busy list reads Free. A calendar with errors shows only its
// first reason (internalError, not x), with or without a busy list.
TEST(QueryFreeBusy, BusyPeriodsFreeCalendarsAndUnreadableOnes) {
  GoogleFixture f;
  fake::serve_freebusy(f.google, R"({
      "b@x.com":{"busy":[{"start":"2025-03-01T09:00:00Z","end":"2025-03-01T10:00:00Z"},
                         {"start":"2025-03-01T13:00:00Z","end":"2025-03-01T14:00:00Z"}]},
      "a@x.com":{"busy":[]},
      "c@x.com":{"busy":[],"errors":[{"domain":"calendar","reason":"notFound"}]},
      "d@x.com":{"errors":[{"domain":"global","reason":"internalError"},{"reason":"x"}]}})");
  auto answer = f.call("calendar_query_freebusy", {{"time_min", "2025-03-01T00:00:00Z"},
                                                   {"time_max", "2025-03-02T00:00:00Z"},
                                                   {"calendar_ids", {"b@x.com", "a@x.com", "c@x.com", "d@x.com"}}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["summary"],
            "Free/busy from 2025-03-01T00:00:00Z to 2025-03-02T00:00:00Z:\n"
            "- a@x.com: Free\n"
            "- b@x.com: Busy 2025-03-01T09:00:00Z to 2025-03-01T10:00:00Z, Busy 2025-03-01T13:00:00Z to 2025-03-01T14:00:00Z\n"
            "- c@x.com: unavailable (notFound)\n"
            "- d@x.com: unavailable (internalError)");
  // timeMin and the raw calendars object are passed through alongside the summary.
  EXPECT_EQ(result["timeMin"], "2025-03-01T00:00:00Z");
  EXPECT_EQ(result["calendars"]["c@x.com"]["errors"][0]["reason"], "notFound");
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"items":[{"id":"b@x.com"},{"id":"a@x.com"},{"id":"c@x.com"},{"id":"d@x.com"}],)"
            R"("timeMax":"2025-03-02T00:00:00Z","timeMin":"2025-03-01T00:00:00Z"})");
}

// An empty calendar_ids list asks about primary.
TEST(QueryFreeBusy, NoCalendarsMeansThePrimaryOne) {
  GoogleFixture f;
  f.google.on("POST", "/calendar/v3/freeBusy", Reply::json(200, "{}"));
  auto answer = f.call("calendar_query_freebusy", {{"time_min", "2025-03-01T00:00:00Z"},
                                                   {"time_max", "2025-03-02T00:00:00Z"},
                                                   {"calendar_ids", json::array()}});
  ASSERT_TRUE(answer.ok) << answer;
  // The reply '{}' carries no bounds or calendars, so they come back null and the summary's bounds
  // are empty. The answer takes them from Google's reply, not from the arguments.
  EXPECT_EQ(answer.text, "{\n  \"calendars\": null,\n  \"summary\": \"Free/busy from  to :\",\n  \"timeMax\": null,\n"
                         "  \"timeMin\": null\n}");
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"items":[{"id":"primary"}],"timeMax":"2025-03-02T00:00:00Z","timeMin":"2025-03-01T00:00:00Z"})");
}

}  // namespace
}  // namespace suitebridge::calendar

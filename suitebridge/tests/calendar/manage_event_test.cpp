// calendar_manage_event: create, update (read, merge, write), delete and rsvp; the checks before any
// request, and writes that are never sent twice.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/calendar.hpp"

namespace suitebridge::calendar {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::RecordedRequest;
using vexa::fake::Reply;
namespace fake = vexa::fake::calendar;

// A write answered with what was sent, plus the id and link Google adds.
Reply stored(const RecordedRequest& request) {
  // Used as a handler, it echoes the request body so each test can compare the answer's digest
  // with what was sent. A body that is not a JSON object is echoed without the added id and link.
  json event = json::parse(request.body);
  if (event.is_object()) {
    event["id"] = "ev1";
    event["htmlLink"] = "https://calendar/ev1";
  }
  return Reply::json(200, event.dump());
}

// The caller's own attendee entry is the one with "self": true, still at needsAction, and ann's
// entry shows what an RSVP must leave alone. Neither start nor end names a timeZone, which the
// zone tests rely on.
constexpr const char* kStoredEvent = R"({"id":"ev1","summary":"Planning","location":"Room 1",
    "start":{"dateTime":"2025-03-01T09:00:00Z"},"end":{"dateTime":"2025-03-01T10:00:00Z"},
    "attendees":[{"email":"me@x.com","self":true,"responseStatus":"needsAction"},
                 {"email":"ann@x.com","responseStatus":"accepted"}]})";

// Every check runs before any request. Action names are case-sensitive, and a null event counts as
// missing. Update asks for event_id before event. Rsvp asks for event_id, then rsvp_status, then
// checks its value, also case-sensitively.
TEST(ManageEvent, ActionsAndMissingParametersAreCheckedBeforeAnyRequest) {
  GoogleFixture f;
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"action", "Create"}}, "Invalid event action 'Create'. Must be one of: create, update, delete, rsvp"},
      {{{"action", "move"}}, "Invalid event action 'move'. Must be one of: create, update, delete, rsvp"},
      {{{"action", "create"}}, "event data is required for create action"},
      {{{"action", "create"}, {"event", nullptr}}, "event data is required for create action"},
      {{{"action", "update"}, {"event", json::object()}}, "event_id is required for update action"},
      {{{"action", "update"}, {"event_id", "ev1"}}, "event data is required for update action"},
      {{{"action", "delete"}}, "event_id is required for delete action"},
      {{{"action", "rsvp"}, {"rsvp_status", "accepted"}}, "event_id is required for rsvp action"},
      {{{"action", "rsvp"}, {"event_id", "ev1"}}, "rsvp_status is required for rsvp action"},
      {{{"action", "rsvp"}, {"event_id", "ev1"}, {"rsvp_status", "Accepted"}},
       "Invalid rsvp_status 'Accepted'. Must be one of: accepted, declined, tentative, needsAction"},
  };
  suitebridge::testing::expect_refusals(f, "calendar_manage_event", cases);
  // One fixture serves all cases, so this single check covers every refusal.
  EXPECT_TRUE(f.google.requests().empty());
}

// Start and end strings with an offset become {"dateTime": ...} objects and need no zone read, so
// the POST is the only request. The summary line is built from the stored reply's summary, start
// and end, followed by its id and link.
TEST(ManageEvent, CreateAnswersWithTheDigestOfTheStoredEvent) {
  GoogleFixture f;
  f.google.on("POST", fake::events_path("primary"), stored);
  auto answer = f.call("calendar_manage_event",
                       {{"action", "create"},
                        {"event", {{"summary", "Launch"}, {"start", "2025-03-01T09:00:00+01:00"}, {"end", "2025-03-01T10:00:00+01:00"}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "action": "create",
  "event": {
    "end": {
      "dateTime": "2025-03-01T10:00:00+01:00"
    },
    "htmlLink": "https://calendar/ev1",
    "id": "ev1",
    "start": {
      "dateTime": "2025-03-01T09:00:00+01:00"
    },
    "summary": "Launch"
  },
  "summary": "Created event 'Launch' on 2025-03-01T09:00:00+01:00 to 2025-03-01T10:00:00+01:00\nID: ev1\nLink: https://calendar/ev1"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/calendar/v3/calendars/primary/events");
  EXPECT_EQ(seen[0].body,
            R"({"end":{"dateTime":"2025-03-01T10:00:00+01:00"},"start":{"dateTime":"2025-03-01T09:00:00+01:00"},"summary":"Launch"})");
}

// A date-only start or end makes an all-day event (a `date`), in every form the caller may give it;
// times of day are sent as given.
TEST(ManageEvent, CreateKeepsAllDayEventsAllDay) {
  // There are four forms: a date string, a {"date"} object, a {"dateTime"} object holding only a
  // date (moved to "date" with its timeZone kept), and a full UTC time, which stays a dateTime. A
  // start without an end is sent as it is.
  const struct {
    json event;
    const char* body;
  } cases[] = {
      {{{"start", "2025-03-01"}, {"end", "2025-03-02"}}, R"({"end":{"date":"2025-03-02"},"start":{"date":"2025-03-01"}})"},
      {{{"start", {{"date", "2025-03-01"}}}}, R"({"start":{"date":"2025-03-01"}})"},
      {{{"start", {{"dateTime", "2025-03-01"}, {"timeZone", "Europe/Paris"}}}},
       R"({"start":{"date":"2025-03-01","timeZone":"Europe/Paris"}})"},
      {{{"start", "2025-03-01T09:00:00Z"}}, R"({"start":{"dateTime":"2025-03-01T09:00:00Z"}})"},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    f.google.on("POST", fake::events_path("primary"), stored);
    auto answer = f.call("calendar_manage_event", {{"action", "create"}, {"event", c.event}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(f.google.requests()[0].body, c.body) << c.event;
  }
}

// Google refuses a time of day without an offset unless a time zone says where it is: such a time gets
// the calendar's own zone (read once per call, and only when a time needs it); a zone of the caller's
// stays, and dates alone stay all-day.
TEST(ManageEvent, TimesWithoutAnOffsetTakeTheCalendarsZone) {
  // zone_reads counts the GETs of the calendar. The first case has two times without an offset yet
  // reads the zone once. The second adds the zone only to the side without an offset. A caller's
  // Europe/Paris and a lower-case 'z' each say where the time is, so nothing is read.
  const struct {
    json event;
    const char* body;
    std::size_t zone_reads;
  } cases[] = {
      {{{"start", "2025-03-01T09:00:00"}, {"end", "2025-03-01T10:00:00"}},
       R"({"end":{"dateTime":"2025-03-01T10:00:00","timeZone":"America/New_York"},)"
       R"("start":{"dateTime":"2025-03-01T09:00:00","timeZone":"America/New_York"}})",
       1},
      {{{"start", {{"dateTime", "2025-03-01T09:00:00"}}}, {"end", "2025-03-01T10:00:00+01:00"}},
       R"({"end":{"dateTime":"2025-03-01T10:00:00+01:00"},)"
       R"("start":{"dateTime":"2025-03-01T09:00:00","timeZone":"America/New_York"}})",
       1},
      {{{"start", {{"dateTime", "2025-03-01T09:00:00"}, {"timeZone", "Europe/Paris"}}}},
       R"({"start":{"dateTime":"2025-03-01T09:00:00","timeZone":"Europe/Paris"}})", 0},
      {{{"start", "2025-03-01"}, {"end", "2025-03-02T00:00:00z"}},
       R"({"end":{"dateTime":"2025-03-02T00:00:00z"},"start":{"date":"2025-03-01"}})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.dump());
    GoogleFixture f;
    f.google.on("GET", "/calendar/v3/calendars/primary", Reply::json(200, R"({"timeZone":"America/New_York"})"));
    f.google.on("POST", fake::events_path("primary"), stored);
    ASSERT_TRUE(f.call("calendar_manage_event", {{"action", "create"}, {"event", c.event}}).ok);
    EXPECT_EQ(f.google.requests().back().body, c.body);
    EXPECT_EQ(f.google.count("GET", "/calendar/v3/calendars/primary"), c.zone_reads);
  }

  // An update's times without a zone of their own and a stored event that names none: the calendar's.
  GoogleFixture f;
  // kStoredEvent names no timeZone on either side, so the update falls back to the calendar's
  // zone.
  f.google.on("GET", "/calendar/v3/calendars/primary", Reply::json(200, R"({"timeZone":"America/New_York"})"));
  fake::serve_event(f.google, "primary", "ev1", kStoredEvent);
  f.google.on("PUT", fake::event_path("primary", "ev1"), stored);
  ASSERT_TRUE(f.call("calendar_manage_event", {{"action", "update"}, {"event_id", "ev1"},
                                               {"event", {{"start", "2025-03-01T08:00:00"}}}}).ok);
  const auto seen = f.google.requests();
  // The order is the event read, then the calendar read, then the PUT: the zone is looked up only
  // after the stored event shows that it has none.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].target, "/calendar/v3/calendars/primary");
  EXPECT_EQ(json::parse(seen[2].body)["start"], json::parse(R"({"dateTime":"2025-03-01T08:00:00","timeZone":"America/New_York"})"));

  // A failed read of the calendar sends no event.
  GoogleFixture failing;
  // Only the calendar read is sent: the create stops at the failed zone lookup and passes Google's
  // error message through.
  failing.google.on("GET", "/calendar/v3/calendars/primary", fake::not_found());
  auto refused = failing.call("calendar_manage_event", {{"action", "create"}, {"event", {{"start", "2025-03-01T09:00:00"}}}});
  EXPECT_EQ(refused.message, "Google API error (404): Not Found");
  EXPECT_EQ(failing.google.requests().size(), 1u);
}

// An event keeps its own time zone when it is changed: a time without an offset is read in the stored
// event's `timeZone` (that side's, else the other side's), and the calendar's zone is not read.
TEST(ManageEvent, UpdateReadsTimesInTheStoredEventsZone) {
  // The calendar's own zone is America/Chicago, which no case may use. In the flight case each
  // side keeps its own zone. In the third case the start has no stored zone and borrows the end's
  // Europe/London, and the untouched end is sent back as stored. A time without seconds (16:30) is
  // sent as given.
  const struct {
    const char* what;
    const char* stored;
    json patch;
    const char* sent_start;
    const char* sent_end;
  } cases[] = {
      {"both sides in the event's zone",
       R"({"id":"ev1","start":{"dateTime":"2025-03-01T09:00:00+09:00","timeZone":"Asia/Tokyo"},
           "end":{"dateTime":"2025-03-01T10:00:00+09:00","timeZone":"Asia/Tokyo"}})",
       {{"start", "2025-03-02T08:00:00"}, {"end", "2025-03-02T09:00:00"}},
       R"({"dateTime":"2025-03-02T08:00:00","timeZone":"Asia/Tokyo"})",
       R"({"dateTime":"2025-03-02T09:00:00","timeZone":"Asia/Tokyo"})"},
      {"each side in its own zone (a flight)",
       R"({"id":"ev1","start":{"dateTime":"2025-03-01T09:00:00-08:00","timeZone":"America/Los_Angeles"},
           "end":{"dateTime":"2025-03-01T17:00:00-05:00","timeZone":"America/New_York"}})",
       {{"start", {{"dateTime", "2025-03-02T08:00:00"}}}, {"end", "2025-03-02T16:30"}},
       R"({"dateTime":"2025-03-02T08:00:00","timeZone":"America/Los_Angeles"})",
       R"({"dateTime":"2025-03-02T16:30","timeZone":"America/New_York"})"},
      {"only the end names a zone",
       R"({"id":"ev1","start":{"dateTime":"2025-03-01T09:00:00Z"},
           "end":{"dateTime":"2025-03-01T10:00:00Z","timeZone":"Europe/London"}})",
       {{"start", "2025-03-02T08:00:00"}},
       R"({"dateTime":"2025-03-02T08:00:00","timeZone":"Europe/London"})",
       R"({"dateTime":"2025-03-01T10:00:00Z","timeZone":"Europe/London"})"},
      {"a zone of the caller's stays",
       R"({"id":"ev1","start":{"dateTime":"2025-03-01T09:00:00+09:00","timeZone":"Asia/Tokyo"},
           "end":{"dateTime":"2025-03-01T10:00:00+09:00","timeZone":"Asia/Tokyo"}})",
       {{"start", {{"dateTime", "2025-03-02T08:00:00"}, {"timeZone", "Europe/Paris"}}}},
       R"({"dateTime":"2025-03-02T08:00:00","timeZone":"Europe/Paris"})",
       R"({"dateTime":"2025-03-01T10:00:00+09:00","timeZone":"Asia/Tokyo"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GoogleFixture f;
    f.google.on("GET", "/calendar/v3/calendars/primary", Reply::json(200, R"({"timeZone":"America/Chicago"})"));
    fake::serve_event(f.google, "primary", "ev1", c.stored);
    f.google.on("PUT", fake::event_path("primary", "ev1"), stored);
    auto answer = f.call("calendar_manage_event", {{"action", "update"}, {"event_id", "ev1"}, {"event", c.patch}});
    ASSERT_TRUE(answer.ok) << answer;
    const auto put = f.google.requests_to("PUT", fake::event_path("primary", "ev1"));
    ASSERT_EQ(put.size(), 1u);
    const json body = json::parse(put[0].body);
    EXPECT_EQ(body["start"], json::parse(c.sent_start));
    EXPECT_EQ(body["end"], json::parse(c.sent_end));
    // No case reads the calendar, because each stored event names a zone on at least one side.
    EXPECT_EQ(f.google.count("GET", "/calendar/v3/calendars/primary"), 0u);
  }
}

// A start or end whose day does not exist is refused before anything is sent, in every form it may
// be given.
TEST(ManageEvent, DaysThatDoNotExistSendNothing) {
  // 2026 and 2025 are not leap years, so February 29 and 31 fail. An update is refused before it
  // reads the stored event, and month 13 is refused even with a valid offset.
  const struct {
    const char* action;
    json event;
    const char* message;
  } cases[] = {
      {"create", {{"start", "2026-02-31"}, {"end", "2026-03-01"}},
       "Invalid start '2026-02-31': 2026-02 has no day 31 (it has 28 days)"},
      {"create", {{"start", "2025-03-01T09:00:00Z"}, {"end", {{"dateTime", "2025-02-29T10:00:00"}}}},
       "Invalid end '2025-02-29T10:00:00': 2025-02 has no day 29 (it has 28 days)"},
      {"update", {{"start", {{"date", "2026-04-31"}}}},
       "Invalid start '2026-04-31': 2026-04 has no day 31 (it has 30 days)"},
      {"update", {{"end", {{"dateTime", "2026-13-01T09:00:00+01:00"}}}},
       "Invalid end '2026-13-01T09:00:00+01:00': there is no month 13 (months are 01 to 12)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.dump());
    GoogleFixture f;
    auto answer = f.call("calendar_manage_event", {{"action", c.action}, {"event_id", "ev1"}, {"event", c.event}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, c.message);
    // Nothing is sent, not even the calendar-zone read that the second case's time without an
    // offset would otherwise need.
    EXPECT_TRUE(f.google.requests().empty());
  }
}

// A conferenceData member in the event adds conferenceDataVersion=1 to the create, and the '@' of
// the calendar id is encoded as %40. An event with no start or end shows "?" for each in the
// summary.
TEST(ManageEvent, ConferenceDataAsksForTheConferenceVersion) {
  GoogleFixture f;
  f.google.on("POST", fake::events_path("team@x.com"), stored);
  auto answer = f.call("calendar_manage_event",
                       {{"action", "create"}, {"calendar_id", "team@x.com"},
                        {"event", {{"summary", "Call"}, {"conferenceData", {{"createRequest", {{"requestId", "r1"}}}}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(f.google.requests()[0].target, "/calendar/v3/calendars/team%40x.com/events?conferenceDataVersion=1");
  EXPECT_EQ(answer.json()["summary"], "Created event 'Call' on ? to ?\nID: ev1\nLink: https://calendar/ev1");
}

// An update reads the stored event, writes the given members over it whole, and stores the result.
TEST(ManageEvent, UpdateMergesTheChangesIntoTheStoredEvent) {
  // A member given in the change replaces the stored one whole: the new attendees list drops both
  // stored attendees rather than adding bo. Every other stored member, the id included, goes back
  // in the PUT. The summary comes from the stored reply, so the title "Planning" stays.
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "ev1", kStoredEvent);
  f.google.on("PUT", fake::event_path("primary", "ev1"), stored);
  auto answer = f.call("calendar_manage_event",
                       {{"action", "update"}, {"event_id", "ev1"},
                        {"event", {{"location", "Room 2"}, {"attendees", json::array({{{"email", "bo@x.com"}}})}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"],
            "Updated event 'Planning' on 2025-03-01T09:00:00Z to 2025-03-01T10:00:00Z\nID: ev1");
  EXPECT_EQ(answer.json()["action"], "update");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].target, "/calendar/v3/calendars/primary/events/ev1");
  EXPECT_EQ(seen[1].body, R"({"attendees":[{"email":"bo@x.com"}],"end":{"dateTime":"2025-03-01T10:00:00Z"},)"
                          R"("id":"ev1","location":"Room 2","start":{"dateTime":"2025-03-01T09:00:00Z"},"summary":"Planning"})");
}

// The stored event's conferenceData is enough to add conferenceDataVersion=1 to the PUT, though
// the change does not mention it. The date-only start is sent as an all-day date.
TEST(ManageEvent, UpdateOfAnEventWithConferenceDataKeepsIt) {
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "ev1", R"({"id":"ev1","conferenceData":{"conferenceId":"abc"}})");
  f.google.on("PUT", fake::event_path("primary", "ev1"), stored);
  auto answer = f.call("calendar_manage_event",
                       {{"action", "update"}, {"event_id", "ev1"}, {"event", {{"start", "2025-04-01"}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(f.google.requests()[1].target, "/calendar/v3/calendars/primary/events/ev1?conferenceDataVersion=1");
  EXPECT_EQ(f.google.requests()[1].body, R"({"conferenceData":{"conferenceId":"abc"},"id":"ev1","start":{"date":"2025-04-01"}})");
}

// For update and rsvp alike the event is read first. A 404 ends the call with Google's message, so
// neither a PUT nor a PATCH follows.
TEST(ManageEvent, AFailedReadLeavesTheEventUntouched) {
  GoogleFixture f;
  f.google.on("GET", fake::event_path("primary", "gone"), fake::not_found());
  for (const char* action : {"update", "rsvp"}) {
    auto answer = f.call("calendar_manage_event", {{"action", action}, {"event_id", "gone"},
                                                   {"event", {{"location", "x"}}}, {"rsvp_status", "declined"}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, "Google API error (404): Not Found");
  }
  EXPECT_EQ(f.google.requests().size(), 2u);
  for (const auto& request : f.google.requests()) EXPECT_EQ(request.method, "GET");
}

// Delete ignores the event member, even one that is not an object, and reads nothing first. "a/b"
// is encoded as a%2Fb so the slash stays inside one segment. The answer is built from the
// arguments, since the 204 reply has no body.
TEST(ManageEvent, DeleteAnswersOfItsOwn) {
  GoogleFixture f;
  f.google.on("DELETE", fake::event_path("primary", "a/b"), Reply::empty(204));
  auto answer = f.call("calendar_manage_event", {{"action", "delete"}, {"event_id", "a/b"}, {"event", "ignored"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "action": "delete",
  "deleted": true,
  "eventId": "a/b",
  "summary": "Deleted event ID: a/b"
})json");
  EXPECT_EQ(f.google.requests()[0].target, "/calendar/v3/calendars/primary/events/a%2Fb");
}

// The caller's own attendee entry gets the answer; the others are sent back as they were.
TEST(ManageEvent, RsvpAnswersForTheCallerOnly) {
  // The RSVP reads the event and PATCHes only its attendees, with sendUpdates=all. The answer's
  // event is the PATCH reply, not the stored event.
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "ev1", kStoredEvent);
  f.google.on("PATCH", fake::event_path("primary", "ev1"), Reply::json(200, R"({"id":"ev1","summary":"Planning"})"));
  auto answer = f.call("calendar_manage_event", {{"action", "rsvp"}, {"event_id", "ev1"}, {"rsvp_status", "tentative"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "action": "rsvp",
  "event": {
    "id": "ev1",
    "summary": "Planning"
  },
  "rsvpStatus": "tentative",
  "summary": "RSVP 'tentative' to event 'Planning' (ID: ev1)"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/calendar/v3/calendars/primary/events/ev1?sendUpdates=all");
  // Only the self entry's responseStatus changes, and that entry's keys come out sorted.
  EXPECT_EQ(seen[1].body, R"({"attendees":[{"email":"me@x.com","responseStatus":"tentative","self":true},)"
                          R"({"email":"ann@x.com","responseStatus":"accepted"}]})");
}

TEST(ManageEvent, RsvpWhereTheCallerIsNoAttendeeSendsTheListUnchanged) {
  GoogleFixture f;
  // No attendee has "self": true, so the list is sent back unchanged. The reply has no summary, so
  // the answer says "Untitled".
  fake::serve_event(f.google, "primary", "ev1", R"({"attendees":[{"email":"ann@x.com","self":false}]})");
  f.google.on("PATCH", fake::event_path("primary", "ev1"), Reply::json(200, "{}"));
  auto answer = f.call("calendar_manage_event", {{"action", "rsvp"}, {"event_id", "ev1"}, {"rsvp_status", "declined"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"], "RSVP 'declined' to event 'Untitled' (ID: ev1)");
  EXPECT_EQ(f.google.requests()[1].body, R"({"attendees":[{"email":"ann@x.com","self":false}]})");

  // The fixture is shared, so this event's PATCH is the fourth request. An event with no attendees
  // member gets an empty list.
  fake::serve_event(f.google, "primary", "ev2", R"({"summary":"No list"})");
  f.google.on("PATCH", fake::event_path("primary", "ev2"), Reply::json(200, "{}"));
  ASSERT_TRUE(f.call("calendar_manage_event", {{"action", "rsvp"}, {"event_id", "ev2"}, {"rsvp_status", "needsAction"}}).ok);
  EXPECT_EQ(f.google.requests()[3].body, R"({"attendees":[]})");
}

// A write whose answer is lost may have been stored: it fails the call and is never sent again.
TEST(ManageEvent, WritesAreSentOnce) {
  // Each write fails: create, update and delete lose their answers, and the rsvp's PATCH gets a
  // 503. Every call fails with -32603, and each write is counted once, so neither a lost answer
  // nor a server error causes it to be sent again. The GETs that update and rsvp make first are
  // not counted.
  GoogleFixture f;
  fake::serve_event(f.google, "primary", "ev1", kStoredEvent);
  f.google.on("POST", fake::events_path("primary"), Reply::dropped());
  f.google.on("PUT", fake::event_path("primary", "ev1"), Reply::dropped());
  f.google.on("PATCH", fake::event_path("primary", "ev1"), Reply::json(503, R"({"error":{"code":503,"message":"Backend Error"}})"));
  f.google.on("DELETE", fake::event_path("primary", "ev1"), Reply::dropped());
  const json calls[] = {
      {{"action", "create"}, {"event", {{"summary", "x"}}}},
      {{"action", "update"}, {"event_id", "ev1"}, {"event", {{"summary", "x"}}}},
      {{"action", "rsvp"}, {"event_id", "ev1"}, {"rsvp_status", "accepted"}},
      {{"action", "delete"}, {"event_id", "ev1"}},
  };
  for (const json& arguments : calls) {
    auto answer = f.call("calendar_manage_event", arguments);
    EXPECT_EQ(answer.code, -32603) << arguments;
  }
  EXPECT_EQ(f.google.count("POST", fake::events_path("primary")), 1u);
  EXPECT_EQ(f.google.count("PUT", fake::event_path("primary", "ev1")), 1u);
  EXPECT_EQ(f.google.count("PATCH", fake::event_path("primary", "ev1")), 1u);
  EXPECT_EQ(f.google.count("DELETE", fake::event_path("primary", "ev1")), 1u);
}

}  // namespace
}  // namespace suitebridge::calendar

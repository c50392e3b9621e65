// The calendar tools against the fake Home Assistant and its fake calendars.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/ha_fixture.hpp"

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
  Calendar() { calendars.set_events("calendar.home", Json::parse(kEvents)); }

  std::string answer(const char* tool, Json arguments) { return text(result_json(call_tool(tool, std::move(arguments)))); }

  FakeCalendar calendars{ha};
};

TEST_F(Calendar, DefaultWindowIsTheNextSevenDays) {
  // The fake clock's calendar time is 2024-01-01T00:00:00Z; a fraction shows with its shortest digits.
  clock->advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(answer("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}}),
            R"({"success":true,"entity_id":"calendar.home","events":)" + std::string(kEvents) +
                R"(,"count":2,"total_available":2,"time_range":{"start":"2024-01-01T00:00:01.500+00:00",)"
                R"("end":"2024-01-08T00:00:01.500+00:00"},"message":"Retrieved 2 event(s) from calendar.home"})");
  EXPECT_EQ(ha.requests().at(0).target,
            "/api/calendars/calendar.home?start=2024-01-01T00%3A00%3A01.500%2B00%3A00&end=2024-01-08T00%3A00%3A01.500%2B00%3A00");

  // A start of the caller's with the computed end; both of the caller's as written.
  ha.clear_records();
  const Json some = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}, {"start", "2024-03-01"}}));
  EXPECT_EQ(text(some["time_range"]), R"({"start":"2024-03-01","end":"2024-01-08T00:00:01.500+00:00"})");
  EXPECT_EQ(ha.requests().at(0).query, "start=2024-03-01&end=2024-01-08T00%3A00%3A01.500%2B00%3A00");
  const Json both = result_json(
      call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.home"}, {"start", "a b"}, {"end", "c&d"}}));
  EXPECT_EQ(text(both["time_range"]), R"({"start":"a b","end":"c&d"})");
  EXPECT_EQ(ha.requests().at(1).query, "start=a+b&end=c%26d");
}

TEST_F(Calendar, MaxResultsTakesTheFirstEvents) {
  Json thirty = Json::array();
  for (int i = 0; i < 30; ++i) thirty.push_back({{"uid", std::to_string(i)}});
  calendars.set_events("calendar.busy", thirty);
  const Json out = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.busy"}}));
  EXPECT_EQ(out["count"], 20);
  EXPECT_EQ(out["total_available"], 30);
  EXPECT_EQ(out["events"].size(), 20u);
  EXPECT_EQ(out["events"][19]["uid"], "19");
  const Json none = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.busy"}, {"max_results", "0"}}));
  EXPECT_EQ(text(none["events"]), "[]");
  EXPECT_EQ(none["count"], 0);
  EXPECT_EQ(none["message"], "Retrieved 0 event(s) from calendar.busy");

  // An answer that is no list holds no events.
  ha.on("GET", "/api/calendars/calendar.odd", FakeHa::HttpReply::json({{"events", thirty}}));
  const Json odd = result_json(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.odd"}}));
  EXPECT_EQ(text(odd["events"]), "[]");
  EXPECT_EQ(odd["total_available"], 0);

  // A failed read: JSON-RPC error -32603.
  EXPECT_EQ(result_text(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.none"}})),
            R"(error -32603: HTTP 404 from GET /api/calendars/calendar.none: {"message":"Entity not found."})");
}

TEST_F(Calendar, TheIdIsOnePathSegment) {
  result_text(call_tool("ha_config_get_calendar_events", {{"entity_id", "calendar.x/../../states"}}));
  ASSERT_EQ(ha.requests().size(), 1u);
  EXPECT_EQ(ha.requests()[0].path, "/api/calendars/calendar.x%2F..%2F..%2Fstates");
}

TEST_F(Calendar, EntityIdsOutsideTheDomainAreRefusedBeforeAnyRequest) {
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
  EXPECT_TRUE(ha.requests().empty());
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

TEST_F(Calendar, CreateThroughTheService) {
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
  EXPECT_EQ(posts[0].body,
            R"({"entity_id":"calendar.home","summary":"Party","start_date_time":"2024-02-01T18:00:00",)"
            R"("end_date_time":"2024-02-01T23:00:00","location":"Garden"})");
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // Home Assistant judging the data: JSON-RPC error -32603.
  ha.on("POST", "/api/services/calendar/create_event", FakeHa::HttpReply::text("Expected a start", 400));
  EXPECT_EQ(result_text(call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"summary", "x"}})),
            "error -32603: HTTP 400 from POST /api/services/calendar/create_event: Expected a start");
}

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
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"({"id":1,"type":"calendar/event/update","entity_id":"calendar.home","uid":"u2","event":)"
            R"({"summary":"Long holiday","dtstart":"2024-01-05","dtend":"2024-01-09","description":"Away"}})");
  EXPECT_EQ(text(calendars.events("calendar.home")[1]),
            R"({"uid":"u2","summary":"Long holiday","start":{"date":"2024-01-05"},"end":{"date":"2024-01-09"},)"
            R"("description":"Away"})");
  EXPECT_TRUE(ha.requests().empty());

  // The date-time wins over the date; the end the call leaves out is the stored event's (Home
  // Assistant refuses an update without it), read over the widest window.
  EXPECT_EQ(result_json(call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"},
                                                                   {"uid", "u1"},
                                                                   {"summary", "Dentist"},
                                                                   {"start_date", "2024-01-02"},
                                                                   {"start_date_time", "2024-01-02T09:30:00+00:00"},
                                                                   {"location", "Town"}}))["success"],
            true);
  EXPECT_EQ(ha.requests().at(0).target,
            "/api/calendars/calendar.home?start=1970-01-01T00%3A00%3A00%2B00%3A00&end=2100-01-01T00%3A00%3A00%2B00%3A00");
  EXPECT_EQ(ha.ws_commands_raw().at(1),
            R"({"id":2,"type":"calendar/event/update","entity_id":"calendar.home","uid":"u1","event":)"
            R"({"summary":"Dentist","dtstart":"2024-01-02T09:30:00+00:00","dtend":"2024-01-02T10:00:00+00:00","location":"Town"}})");
  EXPECT_EQ(text(calendars.events("calendar.home")[0]),
            R"({"uid":"u1","summary":"Dentist","start":{"dateTime":"2024-01-02T09:30:00+00:00"},)"
            R"("end":{"dateTime":"2024-01-02T10:00:00+00:00"},"description":"Check-up","location":"Town"})");

  // Only a new summary: both bounds stay as stored.
  call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u2"}, {"summary", "Trip"}});
  EXPECT_EQ(ha.ws_commands_raw().at(2),
            R"({"id":3,"type":"calendar/event/update","entity_id":"calendar.home","uid":"u2","event":)"
            R"({"summary":"Trip","dtstart":"2024-01-05","dtend":"2024-01-09"}})");
}

TEST_F(Calendar, UpdatingAnEventThatCannotBeFound) {
  // Not among the stored events: a not-found answer, and nothing is sent to change it.
  EXPECT_EQ(answer("ha_config_set_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "zz"}, {"summary", "x"}}),
            R"({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Event 'zz' not found in calendar.home",)"
            R"("suggestion":"Use ha_config_get_calendar_events() to find the event's uid, or give both its start and end"},)"
            R"("entity_id":"calendar.home","uid":"zz"})");
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // A calendar that cannot be read, or Home Assistant refusing the update: JSON-RPC error -32603.
  EXPECT_EQ(result_text(call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.none"}, {"uid", "u1"}, {"summary", "x"}})),
            "error -32603: HTTP 404 from GET /api/calendars/calendar.none: {\"message\":\"Entity not found.\"}");
  auto outcome = call_tool("ha_config_set_calendar_event", {{"entity_id", "calendar.home"},
                                                            {"uid", "zz"},
                                                            {"summary", "x"},
                                                            {"start_date", "2024-01-01"},
                                                            {"end_date", "2024-01-02"}});
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("WS command 'calendar/event/update' failed: "));
}

TEST_F(Calendar, RemoveThroughTheEventCommand) {
  EXPECT_EQ(answer("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}}),
            R"({"success":true,"entity_id":"calendar.home","uid":"u1","recurrence_id":null,"recurrence_range":null,)"
            R"("result":null,"message":"Successfully deleted event 'u1' from calendar.home"})");
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"({"id":1,"type":"calendar/event/delete","entity_id":"calendar.home","uid":"u1"})");
  EXPECT_EQ(calendars.events("calendar.home").size(), 1u);

  EXPECT_EQ(answer("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"},
                                                       {"uid", "u2"},
                                                       {"recurrence_id", "20240105"},
                                                       {"recurrence_range", "THIS_AND_FUTURE"}}),
            R"({"success":true,"entity_id":"calendar.home","uid":"u2","recurrence_id":"20240105",)"
            R"("recurrence_range":"THIS_AND_FUTURE","result":null,"message":"Successfully deleted event 'u2' from calendar.home"})");
  EXPECT_EQ(ha.ws_commands_raw().at(1),
            R"({"id":2,"type":"calendar/event/delete","entity_id":"calendar.home","uid":"u2",)"
            R"("recurrence_id":"20240105","recurrence_range":"THIS_AND_FUTURE"})");
  EXPECT_TRUE(ha.requests().empty());

  auto outcome = call_tool("ha_config_remove_calendar_event", {{"entity_id", "calendar.home"}, {"uid", "u1"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("WS command 'calendar/event/delete' failed: "));
}

}  // namespace
}  // namespace domobridge::testing

"""Calendar events of a local calendar and items of a local to-do list, checked against Home
Assistant's calendar API and to-do commands."""

import datetime
import time
import urllib.parse
import uuid

from base import RealHaTest, iso_seconds
from harness import SESSION, Domobridge, Failure

WINDOW = {"start": "2026-12-19T00:00:00+00:00", "end": "2026-12-22T00:00:00+00:00"}


class CalendarEvents(RealHaTest):
    def events(self):
        query = urllib.parse.urlencode(WINDOW)
        return self.ha.rest("GET", f"/api/calendars/{SESSION.calendar_entity}?{query}")

    def test_create_read_update_remove(self):
        self.call("ha_config_set_calendar_event", {
            "entity_id": SESSION.calendar_entity, "summary": "Realha Meeting",
            "start_date_time": "2026-12-20T10:00:00+01:00", "end_date_time": "2026-12-20T11:00:00+01:00",
            "description": "talk", "location": "office"})
        [event] = self.events()
        self.assertEqual((event["summary"], event["description"], event["location"]),
                         ("Realha Meeting", "talk", "office"))
        self.assertEqual(event["start"]["dateTime"], "2026-12-20T10:00:00+01:00")
        uid = event["uid"]

        read = self.call("ha_config_get_calendar_events", {"entity_id": SESSION.calendar_entity, **WINDOW})
        self.assertEqual([(e["uid"], e["summary"]) for e in read["events"]], [(uid, "Realha Meeting")])
        self.assertEqual((read["count"], read["total_available"]), (1, 1))

        # An update that names every member the event needs.
        self.call("ha_config_set_calendar_event", {
            "entity_id": SESSION.calendar_entity, "uid": uid, "summary": "Realha Meeting moved",
            "start_date_time": "2026-12-20T12:00:00+01:00", "end_date_time": "2026-12-20T13:30:00+01:00"})
        [event] = self.events()
        self.assertEqual((event["uid"], event["summary"]), (uid, "Realha Meeting moved"))
        self.assertEqual(event["end"]["dateTime"], "2026-12-20T13:30:00+01:00")

        self.call("ha_config_remove_calendar_event", {"entity_id": SESSION.calendar_entity, "uid": uid})
        self.assertEqual(self.events(), [])

    def test_all_day_event(self):
        self.call("ha_config_set_calendar_event", {
            "entity_id": SESSION.calendar_entity, "summary": "Realha Holiday",
            "start_date": "2026-12-21", "end_date": "2026-12-22"})
        [event] = self.events()
        self.assertEqual((event["start"], event["end"]), ({"date": "2026-12-21"}, {"date": "2026-12-22"}))
        self.call("ha_config_remove_calendar_event", {"entity_id": SESSION.calendar_entity, "uid": event["uid"]})
        self.assertEqual(self.events(), [])

    def test_removing_an_unknown_event_fails_with_home_assistants_text(self):
        before = self.events()
        result = self.assert_fails("ha_config_remove_calendar_event",
                                   {"entity_id": SESSION.calendar_entity, "uid": "no-such-event"}, rpc_code=-32603)
        self.assertIn("No existing item with uid/recurrence_id: no-such-event/None", result.failure().message)
        self.assertEqual(self.events(), before)

    def test_a_calendar_home_assistant_does_not_have_is_not_found(self):
        # Home Assistant answers these with a bare 400, "not_found", or (creating) success.
        missing = "calendar.realha_no_such_calendar"
        timed = {"start_date_time": "2026-12-20T10:00:00+01:00", "end_date_time": "2026-12-20T11:00:00+01:00"}
        for tool, args in (("ha_config_get_calendar_events", WINDOW),
                           ("ha_config_set_calendar_event", {"summary": "Realha Lost", **timed}),
                           ("ha_config_set_calendar_event", {"uid": "u1", "summary": "Realha Lost"}),
                           ("ha_config_set_calendar_event", {"uid": "u1", "summary": "Realha Lost", **timed}),
                           ("ha_config_remove_calendar_event", {"uid": "u1"})):
            with self.subTest(tool=tool, args=args):
                self.assert_fails(tool, {"entity_id": missing, **args}, code="ENTITY_NOT_FOUND",
                                  message=f"Calendar '{missing}' not found")
        self.assertIsNone(self.state(missing))


class CalendarEventUpdates(RealHaTest):
    WINDOW = "?start=2031-01-01T00:00:00%2B00:00&end=2031-12-31T00:00:00%2B00:00"

    def events(self) -> list[dict]:
        return self.ha.rest("GET", f"/api/calendars/{SESSION.calendar_entity}{self.WINDOW}")

    def test_changing_only_the_summary_keeps_the_stored_times(self):
        self.call("ha_config_set_calendar_event",
                  {"entity_id": SESSION.calendar_entity, "summary": "Realha Dentist", "description": "Realha note",
                   "start_date_time": "2031-03-04T09:00:00+00:00", "end_date_time": "2031-03-04T10:00:00+00:00"})
        stored = next(e for e in self.events() if e["summary"] == "Realha Dentist")

        self.call("ha_config_set_calendar_event",
                  {"entity_id": SESSION.calendar_entity, "uid": stored["uid"], "summary": "Realha Dentist moved"})
        updated = next(e for e in self.events() if e["uid"] == stored["uid"])
        self.assertEqual(updated["summary"], "Realha Dentist moved")
        self.assertEqual((updated["start"], updated["end"]), (stored["start"], stored["end"]))
        self.assertEqual(updated["description"], "Realha note")
        self.call("ha_config_remove_calendar_event", {"entity_id": SESSION.calendar_entity, "uid": stored["uid"]})

    def test_an_unknown_event_is_not_found_whichever_times_are_given(self):
        before = self.events()
        for times in ({}, {"start_date_time": "2031-03-04T09:00:00+00:00"},
                      {"start_date_time": "2031-03-04T09:00:00+00:00", "end_date_time": "2031-03-04T10:00:00+00:00"}):
            with self.subTest(times=times):
                result = self.call_any("ha_config_set_calendar_event",
                                       {"entity_id": SESSION.calendar_entity, "uid": "realha-no-such-uid",
                                        "summary": "x", **times})
                self.assertFalse(result.ok)
                self.assertEqual(result.get("error", {}).get("code"), "RESOURCE_NOT_FOUND", result)
        self.assertEqual(self.events(), before)

    # A series of five (Amsterdam is at +01:00 in January), the new times of its first occurrence and
    # the times every later occurrence keeps.
    SERIES_WITH_A_MOVED_FIRST = [
        ("timed",
         {"dtstart": "2031-01-06T09:00:00+01:00", "dtend": "2031-01-06T09:15:00+01:00", "rrule": "FREQ=DAILY;COUNT=5"},
         {"dtstart": "2031-01-06T10:00:00+01:00", "dtend": "2031-01-06T10:15:00+01:00"},
         [({"dateTime": f"2031-01-{d:02d}T09:00:00+01:00"}, {"dateTime": f"2031-01-{d:02d}T09:15:00+01:00"})
          for d in range(7, 11)]),
        ("all day", {"dtstart": "2031-02-03", "dtend": "2031-02-04", "rrule": "FREQ=WEEKLY;COUNT=5"},
         {"dtstart": "2031-02-04", "dtend": "2031-02-05"},
         [({"date": day}, {"date": next_day}) for day, next_day in
          (("2031-02-10", "2031-02-11"), ("2031-02-17", "2031-02-18"), ("2031-02-24", "2031-02-25"),
           ("2031-03-03", "2031-03-04"))]),
    ]

    def test_renaming_a_series_whose_first_occurrence_was_moved_alone_keeps_the_series_times(self):
        for name, series, moved, later in self.SERIES_WITH_A_MOVED_FIRST:
            with self.subTest(series=name):
                summary = f"Realha Series {name}"
                self.ws({"type": "calendar/event/create", "entity_id": SESSION.calendar_entity,
                         "event": {"summary": summary, **series}})
                first = next(e for e in self.events() if e["summary"] == summary)
                uid = first["uid"]
                self.addCleanup(self.ws, {"type": "calendar/event/delete", "entity_id": SESSION.calendar_entity,
                                          "uid": uid})
                # A change of that occurrence alone, as Home Assistant's own calendar view makes it.
                self.ws({"type": "calendar/event/update", "entity_id": SESSION.calendar_entity, "uid": uid,
                         "recurrence_id": first["recurrence_id"], "event": {"summary": summary, **moved}})

                self.call("ha_config_set_calendar_event",
                          {"entity_id": SESSION.calendar_entity, "uid": uid, "summary": f"{summary} renamed"})
                after = [e for e in self.events() if e["uid"] == uid]
                # Every later occurrence keeps the series' times; Home Assistant drops the occurrence
                # that was changed alone when the series is changed.
                self.assertEqual([(e["start"], e["end"]) for e in after], later)
                self.assertEqual({e["summary"] for e in after}, {f"{summary} renamed"})

    def test_a_start_time_for_an_all_day_event_is_refused_before_sending(self):
        self.call("ha_config_set_calendar_event", {"entity_id": SESSION.calendar_entity, "summary": "Realha Fair",
                                                   "start_date": "2031-05-06", "end_date": "2031-05-07"})
        [stored] = [e for e in self.events() if e["summary"] == "Realha Fair"]
        result = self.call_any("ha_config_set_calendar_event",
                               {"entity_id": SESSION.calendar_entity, "uid": stored["uid"], "summary": "Realha Fair",
                                "start_date_time": "2031-05-06T10:00:00+00:00"})
        self.assertEqual((result.get("error", {}).get("code"), result.get("parameter")),
                         ("VALIDATION_INVALID_PARAMETER", "end_date_time"), result)
        [after] = [e for e in self.events() if e["uid"] == stored["uid"]]
        self.assertEqual(after, stored)
        self.call("ha_config_remove_calendar_event", {"entity_id": SESSION.calendar_entity, "uid": stored["uid"]})


class CalendarSeriesUpdates(RealHaTest):
    """A calendar of its own holding three daily series since 2020 and one event near today: Home
    Assistant expands each series over any window it is asked for, so an update's lookup must stay
    near the event it looks for. The updates go through a domobridge of their own whose requests
    may take at most HA_TIMEOUT seconds: a lookup that reads the calendar's whole future fails there
    (a larger calendar does the same under the default limit)."""

    HA_TIMEOUT = "5"

    FIRST_DAY = "2020-01-01"
    SERIES = ("Realha Standup", "Realha Walk", "Realha Pills")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bridge = Domobridge(SESSION.binary, cls.ha.url, cls.ha.token, extra_env={"HA_TIMEOUT": cls.HA_TIMEOUT})
        cls.addClassCleanup(cls.bridge.stop)
        answer = cls.ha.config_flow("local_calendar", {"calendar_name": "Realha Series"})
        cls.addClassCleanup(cls.ha.rest, "DELETE", f"/api/config/config_entries/entry/{answer['result']['entry_id']}")
        cls.entity = "calendar.realha_series"
        cls.ha.wait_for(lambda: cls.ha.state(cls.entity), what=cls.entity)
        for hour, summary in enumerate(cls.SERIES, start=7):
            cls.ha.ws({"type": "calendar/event/create", "entity_id": cls.entity,
                       "event": {"summary": summary, "rrule": "FREQ=DAILY",
                                 "dtstart": f"{cls.FIRST_DAY}T{hour:02d}:00:00+00:00",
                                 "dtend": f"{cls.FIRST_DAY}T{hour:02d}:30:00+00:00"}})
        soon = datetime.datetime.now(datetime.UTC).replace(hour=15, minute=0, second=0, microsecond=0)
        soon += datetime.timedelta(days=2)
        cls.ha.ws({"type": "calendar/event/create", "entity_id": cls.entity,
                   "event": {"summary": "Realha Review", "dtstart": soon.isoformat(),
                             "dtend": (soon + datetime.timedelta(hours=1)).isoformat()}})
        cls.soon = soon

    def events(self, start: datetime.datetime, end: datetime.datetime) -> list[dict]:
        query = urllib.parse.urlencode({"start": start.isoformat(), "end": end.isoformat()})
        return self.ha.rest("GET", f"/api/calendars/{self.entity}?{query}")

    def around(self, day: datetime.datetime) -> list[dict]:
        return self.events(day - datetime.timedelta(days=1), day + datetime.timedelta(days=1))

    def timed_rename(self, uid: str, summary: str) -> float:
        started = time.monotonic()
        self.call("ha_config_set_calendar_event", {"entity_id": self.entity, "uid": uid, "summary": summary})
        return time.monotonic() - started

    def calendar_reads_during(self, action):
        """Runs `action` with Home Assistant's access log on; gives its value and the requests for
        this calendar's events that Home Assistant served meanwhile."""
        self.ha.rest("POST", "/api/services/logger/set_level", {"aiohttp.access": "info"})
        try:
            log_from = self.ha.log_path.stat().st_size
            value = action()
            # Home Assistant writes its log a moment later: a request of the test's own marks its end.
            marker = f"/api/?realha-marker={uuid.uuid4().hex}"
            self.ha.rest("GET", marker)

            def logged() -> str | None:
                text = self.ha.log_path.read_bytes()[log_from:].decode(errors="replace")
                return text if marker in text else None

            log = self.ha.wait_for(logged, what="the access log")
        finally:
            self.ha.rest("POST", "/api/services/logger/set_level", {"aiohttp.access": "warning"})
        reads = [line for line in log.splitlines() if f"GET /api/calendars/{self.entity}" in line]
        return value, reads

    def test_an_unknown_event_given_both_times_is_not_found_without_reading_the_calendar(self):
        uid = "realha-no-such-uid"
        args = {"entity_id": self.entity, "uid": uid, "summary": "Realha Nothing",
                "start_date_time": "2026-06-01T09:00:00+02:00", "end_date_time": "2026-06-01T10:00:00+02:00"}

        def update():
            started = time.monotonic()
            result = self.call_any("ha_config_set_calendar_event", args)
            print(f"\n  update of an unknown uid with both times beside three daily series since {self.FIRST_DAY}: "
                  f"{time.monotonic() - started:.2f} s", flush=True)
            return result

        result, reads = self.calendar_reads_during(update)
        not_found = Failure(None, "RESOURCE_NOT_FOUND", f"Event '{uid}' not found in {self.entity}")
        self.assertEqual(result.failure(), not_found, f"{result!r}")
        self.assertEqual(reads, [])

    def test_renaming_the_event_keeps_its_times(self):
        [event] = [e for e in self.around(self.soon) if e["summary"] == "Realha Review"]
        took = self.timed_rename(event["uid"], "Realha Review moved")
        print(f"\n  rename of an event beside three daily series since {self.FIRST_DAY}: {took:.2f} s", flush=True)
        [after] = [e for e in self.around(self.soon) if e["uid"] == event["uid"]]
        self.assertEqual((after["summary"], after["start"], after["end"]),
                         ("Realha Review moved", event["start"], event["end"]))

    def test_renaming_a_series_keeps_it_from_its_first_day(self):
        today = datetime.datetime.now(datetime.UTC)
        first_day = datetime.datetime.fromisoformat(f"{self.FIRST_DAY}T12:00:00+00:00")
        [occurrence] = [e for e in self.around(today) if e["summary"] == "Realha Walk"][:1]
        [first] = [e for e in self.around(first_day) if e["uid"] == occurrence["uid"]][:1]
        self.assertEqual(first["start"]["dateTime"][:10], self.FIRST_DAY)

        took = self.timed_rename(occurrence["uid"], "Realha Long Walk")
        print(f"\n  rename of one of three daily series since {self.FIRST_DAY}: {took:.2f} s", flush=True)

        # The series still starts on its first day, at its own times, and every occurrence is renamed.
        [after] = [e for e in self.around(first_day) if e["uid"] == occurrence["uid"]][:1]
        self.assertEqual((after["summary"], after["start"], after["end"], after["rrule"]),
                         ("Realha Long Walk", first["start"], first["end"], first["rrule"]))
        near = [e for e in self.around(today) if e["uid"] == occurrence["uid"]]
        self.assertEqual([e["summary"] for e in near], ["Realha Long Walk"] * len(near))
        self.assertGreaterEqual(len(near), 2)
        # The other series keep their names.
        self.assertEqual(sorted({e["summary"] for e in self.around(first_day)}),
                         ["Realha Long Walk", "Realha Pills", "Realha Standup"])


class DemoCalendar(RealHaTest):
    """The demo integration's calendar (not a local one): its events are made relative to the start."""

    ENTITY = "calendar.calendar_1"

    def events(self, start: str, end: str) -> list[dict]:
        query = urllib.parse.urlencode({"start": start, "end": end})
        return self.ha.rest("GET", f"/api/calendars/{self.ENTITY}?{query}")

    def test_events_of_a_window_are_home_assistants(self):
        now = datetime.datetime.now(datetime.timezone.utc)
        start = (now - datetime.timedelta(days=1)).isoformat()
        end = (now + datetime.timedelta(days=7)).isoformat()
        truth = self.events(start, end)
        self.assertIn("Future Event", [e["summary"] for e in truth])
        answer = self.call("ha_config_get_calendar_events", {"entity_id": self.ENTITY, "start": start, "end": end})
        self.assertEqual(answer["events"], truth)
        self.assertEqual((answer["entity_id"], answer["count"], answer["total_available"]),
                         (self.ENTITY, len(truth), len(truth)))
        self.assertEqual(answer["time_range"], {"start": start, "end": end})

    def test_the_default_window_is_the_coming_week(self):
        answer = self.call("ha_config_get_calendar_events", {"entity_id": self.ENTITY})
        window = answer["time_range"]
        self.assertAlmostEqual(iso_seconds(window["end"]) - iso_seconds(window["start"]), 7 * 86400, delta=1e-6)
        self.assertEqual(answer["events"], self.events(window["start"], window["end"]))
        self.assertTrue(answer["events"], "the demo calendar has an event in the coming week")


class TodoItems(RealHaTest):
    def items(self):
        return self.ws({"type": "todo/item/list", "entity_id": SESSION.todo_entity})["items"]

    def test_create_read_update_remove(self):
        self.call("ha_set_todo_item", {"entity_id": SESSION.todo_entity, "summary": "Buy milk",
                                       "due_date": "2026-12-24", "description": "two litres"})
        [item] = self.items()
        self.assertEqual((item["summary"], item["due"], item["description"], item["status"]),
                         ("Buy milk", "2026-12-24", "two litres", "needs_action"))
        lists = self.call("ha_get_todo", {})["todo_lists"]
        self.assertEqual({t["entity_id"] for t in lists}, self.entity_ids("todo"))
        self.assertIn(SESSION.todo_entity, [t["entity_id"] for t in lists])
        self.assertEqual(self.call("ha_get_todo", {"entity_id": SESSION.todo_entity})["items"], self.items())

        self.call("ha_set_todo_item", {"entity_id": SESSION.todo_entity, "item": "Buy milk",
                                       "rename": "Buy oat milk", "status": "completed"})
        [item] = self.items()
        self.assertEqual((item["summary"], item["status"]), ("Buy oat milk", "completed"))
        done = self.call("ha_get_todo", {"entity_id": SESSION.todo_entity, "status": "completed"})
        self.assertEqual(done["items"], [item])
        open_items = self.call("ha_get_todo", {"entity_id": SESSION.todo_entity, "status": "needs_action"})
        self.assertEqual(open_items["items"], [])

        self.call("ha_remove_todo_item", {"entity_id": SESSION.todo_entity, "item": item["uid"]})
        self.assertEqual(self.items(), [])

    def test_a_list_home_assistant_does_not_have_is_not_found(self):
        # Home Assistant answers these writes with success and changes nothing.
        missing = "todo.realha_no_such_list"
        message = f"Todo list '{missing}' not found"
        for tool, args in (("ha_get_todo", {}), ("ha_set_todo_item", {"summary": "Milk"}),
                           ("ha_set_todo_item", {"item": "Milk", "status": "completed"}),
                           ("ha_remove_todo_item", {"item": "Milk"})):
            with self.subTest(tool=tool, args=args):
                self.assert_fails(tool, {"entity_id": missing, **args}, code="ENTITY_NOT_FOUND", message=message)
        self.assertIsNone(self.state(missing))

    def test_changing_an_unknown_item_is_not_found(self):
        self.call("ha_set_todo_item", {"entity_id": SESSION.todo_entity, "summary": "Realha Bread"})
        before = self.items()
        try:
            # Home Assistant's REST API answers these with a bare status 500; the list holds no such item.
            message = f"Todo item not found in {SESSION.todo_entity}: no such item"
            for tool, extra in (("ha_remove_todo_item", {}), ("ha_set_todo_item", {"status": "completed"})):
                with self.subTest(tool=tool):
                    result = self.call_any(tool, {"entity_id": SESSION.todo_entity, "item": "no such item", **extra})
                    self.assertEqual(result.failure(), Failure(None, "RESOURCE_NOT_FOUND", message), f"{result!r}")
                    self.assertEqual((result["entity_id"], result["item"]), (SESSION.todo_entity, "no such item"))
                    self.assertEqual(self.items(), before)
            # An item the list holds, refused for another reason: Home Assistant's own failure.
            self.assert_fails("ha_set_todo_item", {"entity_id": SESSION.todo_entity, "item": "Realha Bread",
                                                   "status": "eaten"},
                              rpc_code=-32603, message="HTTP 400 from POST /api/services/todo/update_item: "
                                                       "400: Bad Request")
            self.assertEqual(self.items(), before)
        finally:
            for item in self.items():
                self.ws({"type": "call_service", "domain": "todo", "service": "remove_item",
                         "target": {"entity_id": SESSION.todo_entity}, "service_data": {"item": item["uid"]}})

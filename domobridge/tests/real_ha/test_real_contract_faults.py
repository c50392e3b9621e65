"""Faults that only the real Home Assistant shows: template error reports, tag entities named after
the tag, calendar event updates, the backup agent of a core installation, and waits on attributes.
Each test checks what Home Assistant's own API says afterwards."""

from base import RealHaTest
from harness import SESSION, HttpError


class TemplateReports(RealHaTest):
    def test_a_warning_does_not_hide_the_rendering(self):
        # An undefined variable makes Home Assistant send a warning event before the rendering.
        template = "{{ mended_undefined_variable }}rendered"
        truth = self.ha.rest("POST", "/api/template", {"template": template})
        result = self.call("ha_eval_template", {"template": template})
        self.assertEqual(result["result"], truth.decode())

    def test_an_error_is_a_failure_with_home_assistants_text(self):
        template = "{{ 1 / 0 }}"
        with self.assertRaises(HttpError) as refused:
            self.ha.rest("POST", "/api/template", {"template": template})
        self.assertIn("division by zero", refused.exception.body)
        result = self.assert_fails("ha_eval_template", {"template": template})
        self.assertIn("division by zero", result.text)


class TagHelpers(RealHaTest):
    def tag(self, tag_id: str) -> dict | None:
        return next((t for t in self.ws({"type": "tag/list"}) if t["id"] == tag_id), None)

    def tag_entity(self, tag_id: str) -> str | None:
        entries = self.ws({"type": "config/entity_registry/list"})
        return next((e["entity_id"] for e in entries if e["platform"] == "tag" and e["unique_id"] == tag_id), None)

    def test_create_update_and_remove_by_the_entity_home_assistant_names(self):
        created = self.call("ha_config_set_helper",
                            {"helper_type": "tag", "name": "Mended Door Tag", "config": {"tag_id": "mended-tag-1"}})
        entity_id = self.tag_entity("mended-tag-1")
        self.assertEqual(entity_id, "tag.mended_door_tag")
        self.assertEqual(created["entity_id"], entity_id)

        self.call("ha_config_set_helper",
                  {"helper_type": "tag", "name": "Mended Door Tag Renamed", "entity_id": entity_id})
        self.assertEqual(self.tag("mended-tag-1")["name"], "Mended Door Tag Renamed")

        self.call("ha_config_remove_helper", {"helper_type": "tag", "entity_id": entity_id})
        self.assertIsNone(self.tag("mended-tag-1"))
        self.assertIsNone(self.tag_entity("mended-tag-1"))

        # A bare tag id still names the tag.
        self.call("ha_config_set_helper",
                  {"helper_type": "tag", "name": "Mended Key Tag", "config": {"tag_id": "mended-tag-2"}})
        self.call("ha_config_set_helper", {"helper_type": "tag", "name": "Mended Key", "entity_id": "mended-tag-2"})
        self.assertEqual(self.tag("mended-tag-2")["name"], "Mended Key")
        self.call("ha_config_remove_helper", {"helper_type": "tag", "entity_id": "mended-tag-2"})
        self.assertIsNone(self.tag("mended-tag-2"))


class CalendarEventUpdate(RealHaTest):
    WINDOW = "?start=2031-01-01T00:00:00%2B00:00&end=2031-12-31T00:00:00%2B00:00"

    def events(self) -> list[dict]:
        return self.ha.rest("GET", f"/api/calendars/{SESSION.calendar_entity}{self.WINDOW}")

    def test_changing_only_the_summary_keeps_the_stored_times(self):
        self.call("ha_config_set_calendar_event",
                  {"entity_id": SESSION.calendar_entity, "summary": "Mended Dentist", "description": "Mended note",
                   "start_date_time": "2031-03-04T09:00:00+00:00", "end_date_time": "2031-03-04T10:00:00+00:00"})
        stored = next(e for e in self.events() if e["summary"] == "Mended Dentist")

        self.call("ha_config_set_calendar_event",
                  {"entity_id": SESSION.calendar_entity, "uid": stored["uid"], "summary": "Mended Dentist moved"})
        updated = next(e for e in self.events() if e["uid"] == stored["uid"])
        self.assertEqual(updated["summary"], "Mended Dentist moved")
        self.assertEqual((updated["start"], updated["end"]), (stored["start"], stored["end"]))
        self.assertEqual(updated["description"], "Mended note")

    def test_an_unknown_event_is_not_found(self):
        before = self.events()
        result = self.call_any("ha_config_set_calendar_event",
                               {"entity_id": SESSION.calendar_entity, "uid": "mended-no-such-uid", "summary": "x"})
        self.assertFalse(result.ok)
        self.assertEqual(result["error"]["code"], "RESOURCE_NOT_FOUND")
        self.assertEqual(self.events(), before)


class CoreBackups(RealHaTest):
    PASSWORD = "mended-backup-password"

    def setUp(self):
        self.config = self.ws({"type": "backup/config/info"})["config"]
        self.stored_before = {b["backup_id"] for b in self.backups()}

    def tearDown(self):
        # The default password as it was, and none of this test's backups left behind.
        password = self.config["create_backup"].get("password")
        self.ws({"type": "backup/config/update", "create_backup": {"password": password}})
        for backup in self.backups():
            if backup["backup_id"] not in self.stored_before:
                self.ws({"type": "backup/delete", "backup_id": backup["backup_id"]})

    def set_default_password(self, password: str) -> None:
        self.ws({"type": "backup/config/update", "create_backup": {"password": password}})

    def backups(self) -> list[dict]:
        return self.ws({"type": "backup/info"})["backups"]

    def test_create_and_restore_use_the_core_agent(self):
        agents = [a["agent_id"] for a in self.ws({"type": "backup/agents/info"})["agents"]]
        self.assertIn("backup.local", agents)
        self.assertNotIn("hassio.local", agents)

        self.set_default_password(self.PASSWORD)
        created = self.call("ha_backup_create", {"name": "mended-core-backup"}, timeout=240)
        stored = next(b for b in self.backups() if b["backup_id"] == created["backup_id"])
        self.assertEqual(stored["name"], "mended-core-backup")
        self.assertIn("backup.local", stored["agents"])

        # A restore with another default password: the safety backup is made with the core agent, and
        # Home Assistant reaches the backup itself and refuses the password, so nothing restarts.
        self.set_default_password(self.PASSWORD + "-changed")
        result = self.call_any("ha_backup_restore", {"backup_id": created["backup_id"], "confirm": True},
                               timeout=240)
        self.assertFalse(result.ok)
        self.assertIn("password_incorrect", result.text)
        self.ha.wait_for(lambda: any(b["name"].startswith("PreRestore_Safety_") and "backup.local" in b["agents"]
                                     for b in self.backups()), 60, what="the safety backup")
        self.assertEqual(self.ha.rest("GET", "/api/config")["state"], "RUNNING")


class AttributeWaits(RealHaTest):
    def test_a_cover_position_is_verified_by_its_attribute(self):
        result = self.call("ha_call_service", {"domain": "cover", "service": "set_cover_position",
                                               "entity_id": "cover.hall_window", "data": {"position": 70}})
        self.assertTrue(result["state_change_verified"], result)
        self.assertEqual(self.state("cover.hall_window")["attributes"]["current_position"], 70)

    def test_a_target_temperature_is_verified_by_its_attribute(self):
        result = self.call("ha_call_service", {"domain": "climate", "service": "set_temperature",
                                               "entity_id": "climate.hvac", "data": {"temperature": 24}})
        self.assertTrue(result["state_change_verified"], result)
        self.assertEqual(self.state("climate.hvac")["attributes"]["temperature"], 24)

"""System tools: configuration check and reloads, health, updates, integrations, backups and the
issue report, against what Home Assistant then says."""

import json

from base import RealHaTest
from harness import SESSION, Domobridge, FileServer

RELOADED_AUTOMATION = """
- id: realha_reloaded_automation
  alias: Realha reloaded automation
  triggers:
    - trigger: event
      event_type: realha_reload_event
  actions:
    - delay:
        seconds: 0
"""


RELOADED_SCRIPT = """
realha_reloaded_script:
  alias: Realha reloaded script
  sequence:
    - delay:
        seconds: 0
"""


class Configuration(RealHaTest):
    def check(self) -> dict:
        return self.ha.rest("POST", "/api/config/core/check_config")

    def test_a_valid_configuration(self):
        self.assertEqual(self.check()["result"], "valid")
        result = self.call("ha_check_config", {})
        self.assertEqual((result["result"], result["is_valid"], result["errors"]), ("valid", True, []))

    def test_an_invalid_configuration_is_reported_with_home_assistants_errors(self):
        path = self.ha.folder / "configuration.yaml"
        original = path.read_text()
        path.write_text(original.replace("unit_system: metric", "unit_system: realha_unknown"))
        try:
            truth = self.check()
            self.assertEqual(truth["result"], "invalid")
            result = self.call("ha_check_config", {})
            self.assertEqual((result["result"], result["is_valid"], result["errors"]),
                             ("invalid", False, truth["errors"]))
        finally:
            path.write_text(original)
        self.assertEqual(self.check()["result"], "valid")

    def test_reload_picks_up_edited_yaml(self):
        path = SESSION.ha.folder / "automations.yaml"
        original = path.read_text()
        path.write_text(original + RELOADED_AUTOMATION)
        try:
            self.call("ha_reload_core", {"component": "automations"})
            self.wait_state("automation.realha_reloaded_automation", lambda s: s["state"] == "on")
        finally:
            path.write_text(original)
            self.call("ha_reload_core", {"target": "automations"})
        # Home Assistant keeps an entity with a unique id as unavailable once its configuration is gone.
        self.ha.wait_for(lambda: (self.state("automation.realha_reloaded_automation") or {}).get(
            "state", "unavailable") == "unavailable", what="the removed automation")

    def test_reload_everything_picks_up_edited_yaml(self):
        path = self.ha.folder / "scripts.yaml"
        original = path.read_text()
        path.write_text(original + RELOADED_SCRIPT)
        try:
            self.call("ha_reload_core", {"component": "all"}, timeout=180)
            self.wait_state("script.realha_reloaded_script", lambda s: s["state"] == "off")
        finally:
            path.write_text(original)
            self.ha.rest("POST", "/api/services/script/reload", {})
        self.ha.wait_for(lambda: (self.state("script.realha_reloaded_script") or {}).get(
            "state", "unavailable") == "unavailable", what="the removed script")


class Health(RealHaTest):
    def test_system_health_describes_this_home_assistant(self):
        result = self.call("ha_get_system_health", {})
        info = result["health_info"]["homeassistant"]["info"]
        self.assertEqual((info["version"], info["config_dir"], info["hassio"]),
                         ("core-" + self.ha.rest("GET", "/api/config")["version"], str(self.ha.folder), False))
        self.assertEqual(result["component_count"], len(result["health_info"]))

    def test_issue_report_names_the_running_version(self):
        result = self.call("ha_report_issue", {})
        self.assertEqual(result["diagnostic_info"]["ha_version"], self.ha.rest("GET", "/api/config")["version"])


class Updates(RealHaTest):
    def test_pending_updates_match_the_update_entities(self):
        pending = {s["entity_id"] for s in self.ha.rest("GET", "/api/states")
                   if s["entity_id"].startswith("update.") and s["state"] == "on"}
        result = self.call("ha_get_updates", {})
        self.assertEqual({u["entity_id"] for u in result["updates"]}, pending)

    def test_one_update_is_its_entitys_state(self):
        entity_id = "update.demo_update_no_install"
        truth = self.state(entity_id)
        result = self.call("ha_get_updates", {"entity_id": entity_id})
        self.assertEqual((result["entity_id"], result["state"], result["update_available"]),
                         (entity_id, truth["state"], truth["state"] == "on"))
        for name in ("title", "installed_version", "latest_version", "release_summary", "release_url",
                     "in_progress", "skipped_version", "auto_update"):
            self.assertEqual(result[name], truth["attributes"][name], name)

    def test_notes_cut_at_the_limit_say_so(self):
        # An update whose release page is on the GitHub of a local server (DOMOBRIDGE_TEST_LOOPBACK),
        # whose changelog is longer than the 2 MiB that are read of it.
        changelog = "# Changelog\n" + "- a change that is described at some length\n" * 60000
        self.assertGreater(len(changelog), 2 * 1024 * 1024)
        files = FileServer({"owner/repo/1.1.0/CHANGELOG.md": changelog})
        bridge = Domobridge(SESSION.binary, self.ha.url, self.ha.token, {"DOMOBRIDGE_TEST_LOOPBACK": files.url})
        entity_id = "update.realha_long_notes"
        try:
            self.ha.rest("POST", "/api/states/" + entity_id, {
                "state": "on",
                "attributes": {"installed_version": "1.0.0", "latest_version": "1.1.0",
                               "release_url": files.url + "/owner/repo/releases/tag/1.1.0"},
            })
            self.assertEqual(self.state(entity_id)["attributes"]["latest_version"], "1.1.0")
            answer = bridge.call("ha_get_updates", {"entity_id": entity_id})
            self.assertTrue(answer.ok, answer)
            self.assertEqual(answer["release_notes_source"], "github_raw")
            self.assertEqual(len(answer["release_notes"].encode()), 2 * 1024 * 1024)
            self.assertIs(answer["release_notes_truncated"], True)
            self.assertIn("longer than 2097152 bytes", answer["release_notes_note"])
        finally:
            bridge.stop()
            files.stop()
            self.ha.rest("DELETE", "/api/states/" + entity_id)


class Integrations(RealHaTest):
    def entry(self, domain):
        return next(e for e in self.ha.rest("GET", "/api/config/config_entries/entry") if e["domain"] == domain)

    def test_list_and_read(self):
        demo = self.entry("demo")
        listed = self.call("ha_get_integration", {"domain": "demo"})
        self.assertEqual([e["entry_id"] for e in listed["entries"]], [demo["entry_id"]])
        one = self.call("ha_get_integration", {"entry_id": demo["entry_id"]})
        self.assertEqual(one["entry"]["state"], demo["state"])
        found = self.call("ha_get_integration", {"query": "local_calendar"})
        self.assertEqual([e["entry_id"] for e in found["entries"]], [self.entry("local_calendar")["entry_id"]])

    def test_disable_and_enable(self):
        sun = self.entry("sun")
        try:
            self.call("ha_set_integration_enabled", {"entry_id": sun["entry_id"], "enabled": False})
            entry = self.entry("sun")
            self.assertEqual((entry["disabled_by"], entry["state"]), ("user", "not_loaded"))
            self.ha.wait_for(lambda: (self.state("sensor.sun_next_dawn") or {}).get("state", "unavailable")
                             == "unavailable", what="the sun's sensors to go")
            self.call("ha_set_integration_enabled", {"entry_id": sun["entry_id"], "enabled": True})
            self.ha.wait_for(lambda: self.entry("sun")["state"] == "loaded", what="the sun entry to load")
            self.assertIsNone(self.entry("sun")["disabled_by"])
            self.wait_state("sensor.sun_next_dawn", lambda s: s["state"] != "unavailable")
        finally:
            if self.entry("sun")["disabled_by"] is not None:
                self.ws({"type": "config_entries/disable", "entry_id": sun["entry_id"], "disabled_by": None})


class Backups(RealHaTest):
    PASSWORD = "realha-backup-password"

    def setUp(self):
        self.config = self.ws({"type": "backup/config/info"})["config"]
        self.stored_before = {b["backup_id"] for b in self.backups()}

    def tearDown(self):
        # The default password as it was, and none of this test's backups left behind.
        password = self.config["create_backup"].get("password")
        self.set_default_password(password)
        for backup in self.backups():
            if backup["backup_id"] not in self.stored_before:
                self.ws({"type": "backup/delete", "backup_id": backup["backup_id"]})
        self.assertEqual(self.ws({"type": "backup/config/info"})["config"]["create_backup"]["password"], password)
        self.assertEqual({b["backup_id"] for b in self.backups()}, self.stored_before)

    def set_default_password(self, password: str | None) -> None:
        self.ws({"type": "backup/config/update", "create_backup": {"password": password}})

    def backups(self) -> list[dict]:
        return self.ws({"type": "backup/info"})["backups"]

    def test_create_and_restore_use_the_core_agent(self):
        agents = [a["agent_id"] for a in self.ws({"type": "backup/agents/info"})["agents"]]
        self.assertIn("backup.local", agents)
        self.assertNotIn("hassio.local", agents)

        self.set_default_password(self.PASSWORD)
        created = self.call("ha_backup_create", {"name": "realha-core-backup"}, timeout=240)
        stored = next(b for b in self.backups() if b["backup_id"] == created["backup_id"])
        self.assertEqual(stored["name"], "realha-core-backup")
        self.assertIn("backup.local", stored["agents"])

        # A restore with another default password: the safety backup is made with the core agent, and
        # Home Assistant reaches the backup itself and refuses the password, so nothing restarts.
        self.set_default_password(self.PASSWORD + "-changed")
        self.assert_fails("ha_backup_restore", {"backup_id": created["backup_id"], "confirm": True}, timeout=240,
                          rpc_code=-32603, message="WS command 'backup/restore' failed: " + json.dumps(
                              {"code": "password_incorrect", "message": "Incorrect password"}, indent=2))
        self.ha.wait_for(lambda: any(b["name"].startswith("PreRestore_Safety_") and "backup.local" in b["agents"]
                                     for b in self.backups()), 60, what="the safety backup")
        self.assertEqual(self.ha.rest("GET", "/api/config")["state"], "RUNNING")

    def test_a_backup_is_stored_as_answered_and_protected_by_the_default_password(self):
        self.set_default_password(self.PASSWORD)
        created = self.call("ha_backup_create", {"name": "Realha backup"}, timeout=240)
        stored = next((b for b in self.backups() if b["backup_id"] == created["backup_id"]), None)
        self.assertIsNotNone(stored, created)
        self.assertEqual((created["name"], created["date"]), ("Realha backup", stored["date"]))
        self.assertEqual(stored["name"], "Realha backup")
        self.assertEqual(stored["agents"]["backup.local"], {"protected": True, "size": created["size_bytes"]})

        self.ws({"type": "backup/delete", "backup_id": created["backup_id"]})
        self.assertNotIn(created["backup_id"], {b["backup_id"] for b in self.backups()})

    def test_restoring_an_unknown_backup_fails_and_makes_no_safety_backup(self):
        self.set_default_password(self.PASSWORD)
        self.assert_fails("ha_backup_restore", {"backup_id": "no-such-backup", "confirm": True},
                          code="RESOURCE_NOT_FOUND", message="Backup 'no-such-backup' not found")
        self.assertEqual({b["backup_id"] for b in self.backups()}, self.stored_before)

    def test_a_backup_needs_a_default_password(self):
        self.set_default_password(None)
        self.assert_fails("ha_backup_create", {"name": "Realha unprotected"}, code="SERVICE_CALL_FAILED",
                          message="No default backup password configured in Home Assistant")
        self.assertEqual({b["backup_id"] for b in self.backups()}, self.stored_before)

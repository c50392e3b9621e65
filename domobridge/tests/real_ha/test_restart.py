"""Restarts of Home Assistant through the tools, a plain one and a restore from a backup, and
domobridge's reconnection after them (runs last)."""

from base import RealHaTest


def without_success(data: dict) -> dict:
    return {k: v for k, v in data.items() if k != "success"}


class Restart(RealHaTest):
    def test_restart_needs_confirmation(self):
        launches = self.ha.launches
        self.assert_fails("ha_restart", {}, code="VALIDATION_INVALID_PARAMETER", message="Restart not confirmed")
        self.assertEqual(self.ha.launches, launches)

    def test_restart_and_reconnect(self):
        launches = self.ha.launches
        started = self.state("input_text.realha_note")["last_changed"]
        answer = self.call("ha_restart", {"confirm": True}, timeout=180)
        self.assertTrue(answer["message"].startswith("Home Assistant restart initiated."), answer)
        self.ha.wait_for_restart(launches)
        self.assertEqual(self.ha.launches, launches + 1)
        self.assertNotEqual(self.state("input_text.realha_note")["last_changed"], started)

        # REST and WebSocket both work again over the same domobridge process.
        state = self.call("ha_get_state", {"entity_id": "input_boolean.realha_switch"})
        self.assertEqual(without_success(state["data"]), self.state("input_boolean.realha_switch"))
        areas = self.call("ha_config_list_areas", {})
        self.assertEqual([a["area_id"] for a in areas["areas"]],
                         [a["area_id"] for a in self.ws({"type": "config/area_registry/list"})])
        before = self.state("input_boolean.realha_switch")["state"]
        self.call("ha_call_service", {"domain": "input_boolean", "service": "toggle",
                                      "entity_id": "input_boolean.realha_switch", "wait": False})
        self.wait_state("input_boolean.realha_switch", lambda s: s["state"] != before)

        # What was made before the restart is still there (the local calendar reads its file again).
        self.assertIsNotNone(self.state("calendar.realha_calendar"))


class RestoreFromBackup(RealHaTest):
    PASSWORD = "realha-restore-password"

    def setUp(self):
        self.config = self.ws({"type": "backup/config/info"})["config"]
        self.stored_before = {b["backup_id"] for b in self.ws({"type": "backup/info"})["backups"]}
        self.kept = self.ha.folder / "realha-made-before-the-backup.txt"
        self.dropped = self.ha.folder / "realha-made-after-the-backup.txt"

    def tearDown(self):
        self.ws({"type": "backup/config/update",
                 "create_backup": {"password": self.config["create_backup"].get("password")}})
        for backup in self.ws({"type": "backup/info"})["backups"]:
            if backup["backup_id"] not in self.stored_before:
                self.ws({"type": "backup/delete", "backup_id": backup["backup_id"]})
        self.kept.unlink(missing_ok=True)
        self.dropped.unlink(missing_ok=True)

    def test_a_restore_brings_back_the_configuration_folder_of_the_backup(self):
        self.ws({"type": "backup/config/update", "create_backup": {"password": self.PASSWORD}})
        self.kept.write_text("made before the backup\n")
        created = self.call("ha_backup_create", {"name": "Realha restore point"}, timeout=240)
        self.dropped.write_text("made after the backup\n")

        launches = self.ha.launches
        answer = self.call("ha_backup_restore", {"backup_id": created["backup_id"], "confirm": True}, timeout=240)
        self.assertEqual((answer["backup_id"], answer["restoring"]), (created["backup_id"], True))
        self.ha.wait_for_restart(launches)

        # Home Assistant emptied its configuration folder and filled it from the backup.
        self.assertEqual(self.kept.read_text(), "made before the backup\n")
        self.assertFalse(self.dropped.exists())
        info = self.ws({"type": "backup/info"})
        self.assertEqual(info["last_action_event"],
                         {"manager_state": "restore_backup", "reason": None, "stage": None, "state": "completed"})
        safety = next(b for b in info["backups"] if b["backup_id"] == answer["safety_backup_id"])
        self.assertTrue(safety["name"].startswith("PreRestore_Safety_"), safety)

        # The same domobridge process reaches the restarted Home Assistant.
        state = self.call("ha_get_state", {"entity_id": "input_text.realha_note"})
        self.assertEqual(without_success(state["data"]), self.state("input_text.realha_note"))

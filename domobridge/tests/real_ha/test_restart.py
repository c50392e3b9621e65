"""A restart of Home Assistant through the tool, and domobridge's reconnection after it (runs last)."""

from base import RealHaTest


class Restart(RealHaTest):
    def test_restart_needs_confirmation(self):
        launches = self.ha.launches
        self.assert_fails("ha_restart", {})
        self.assertEqual(self.ha.launches, launches)

    def test_restart_and_reconnect(self):
        launches = self.ha.launches
        started = self.state("input_text.realha_note")["last_changed"]
        self.call_any("ha_restart", {"confirm": True}, timeout=180)
        self.ha.wait_for_restart(launches)
        self.assertEqual(self.ha.launches, launches + 1)
        self.assertNotEqual(self.state("input_text.realha_note")["last_changed"], started)

        # REST and WebSocket both work again over the same domobridge process.
        state = self.call("ha_get_state", {"entity_id": "input_boolean.realha_switch"})
        self.assertIn(self.state("input_boolean.realha_switch")["state"], state.text)
        areas = self.call("ha_config_list_areas", {})
        self.assertEqual(areas["count"], len(self.ws({"type": "config/area_registry/list"})))
        self.call("ha_call_service", {"domain": "input_boolean", "service": "toggle",
                                      "entity_id": "input_boolean.realha_switch", "wait": False})

        # What was made before the restart is still there (the local calendar reads its file again).
        self.assertIsNotNone(self.state("calendar.realha_calendar"))

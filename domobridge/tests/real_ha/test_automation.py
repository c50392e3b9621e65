"""Automations, scripts, their traces and blueprints, checked against Home Assistant's config API."""

from base import RealHaTest
from harness import FileServer, HttpError

BLUEPRINT_YAML = """\
blueprint:
  name: Realha blueprint
  domain: automation
  input:
    target_light:
      name: Light
      selector:
        entity:
          domain: light
triggers:
  - trigger: state
    entity_id: input_boolean.realha_switch
actions:
  - action: light.toggle
    target:
      entity_id: !input target_light
"""

class Automations(RealHaTest):
    def stored(self, unique_id: str) -> dict | None:
        try:
            return self.ha.rest("GET", f"/api/config/automation/config/{unique_id}")
        except HttpError as e:
            if e.status == 404:
                return None
            raise

    def test_create_read_update_remove(self):
        config = {
            "alias": "Realha Made Automation",
            "description": "made by the tests",
            "triggers": [{"trigger": "state", "entity_id": "input_boolean.realha_switch", "to": "off"}],
            "conditions": [],
            "actions": [{"action": "light.turn_off", "target": {"entity_id": "light.bed_light"}}],
            "mode": "single",
        }
        made = self.call("ha_config_set_automation", {"config": config})
        unique_id = made["unique_id"]
        stored = self.stored(unique_id)
        self.assertEqual(stored["alias"], "Realha Made Automation")
        self.assertEqual(stored["actions"], config["actions"])
        entity = self.wait_state("automation.realha_made_automation", lambda s: s["state"] == "on")
        self.assertEqual(entity["attributes"]["id"], unique_id)

        listed = self.call("ha_config_get_automation", {})
        self.assertIn("automation.realha_made_automation", listed.text)
        one = self.call("ha_config_get_automation", {"identifier": "automation.realha_made_automation"})
        self.assertIn("light.bed_light", one.text)

        config["actions"] = [{"action": "light.turn_on", "target": {"entity_id": "light.ceiling_lights"}}]
        config["mode"] = "restart"
        self.call("ha_config_set_automation", {"config": config, "identifier": unique_id})
        stored = self.stored(unique_id)
        self.assertEqual(stored["actions"], config["actions"])
        self.assertEqual(stored["mode"], "restart")

        self.call("ha_config_remove_automation", {"identifier": "automation.realha_made_automation"})
        self.assertIsNone(self.stored(unique_id))
        self.wait_gone("automation.realha_made_automation")

    def test_yaml_automation_is_read(self):
        one = self.call("ha_config_get_automation", {"identifier": "automation.realha_yaml_automation"})
        self.assertIn("input_boolean.realha_switch", one.text)

    def test_unknown_automation_fails(self):
        self.assert_fails("ha_config_get_automation", {"identifier": "automation.no_such_automation"})

    def test_traces_of_a_run(self):
        self.ha.rest("POST", "/api/services/automation/trigger",
                     {"entity_id": "automation.realha_yaml_automation", "skip_condition": True})
        traces = self.ha.wait_for(
            lambda: self.ha.ws({"type": "trace/list", "domain": "automation",
                                "item_id": "realha_yaml_automation"}),
            what="a trace of the YAML automation")
        result = self.call("ha_get_automation_traces", {"entity_id": "automation.realha_yaml_automation"})
        self.assertIn(traces[0]["run_id"], result.text)
        detail = self.call("ha_get_automation_traces", {
            "entity_id": "automation.realha_yaml_automation", "run_id": traces[0]["run_id"], "detailed": True})
        self.assertIn("light.kitchen_lights", detail.text)
        self.assertIn("turn_on", detail.text)

class Scripts(RealHaTest):
    def stored(self, script_id: str) -> dict | None:
        try:
            return self.ha.rest("GET", f"/api/config/script/config/{script_id}")
        except HttpError as e:
            if e.status == 404:
                return None
            raise

    def test_create_read_update_remove(self):
        config = {
            "alias": "Realha made script",
            "sequence": [{"action": "light.turn_on", "target": {"entity_id": "light.bed_light"}}],
            "mode": "single",
        }
        self.call("ha_config_set_script", {"script_id": "realha_made", "config": config})
        self.assertEqual(self.stored("realha_made")["sequence"], config["sequence"])
        self.wait_state("script.realha_made", lambda s: s["state"] == "off")

        one = self.call("ha_config_get_script", {"identifier": "script.realha_made"})
        self.assertEqual(one["config"]["sequence"], config["sequence"])
        listed = self.call("ha_config_get_script", {})
        self.assertIn("script.realha_made", listed.text)
        self.assertIn("script.realha_yaml_script", listed.text)

        config["sequence"].append({"delay": {"seconds": 1}})
        config["mode"] = "queued"
        self.call("ha_config_set_script", {"script_id": "realha_made", "config": config})
        stored = self.stored("realha_made")
        self.assertEqual(len(stored["sequence"]), 2)
        self.assertEqual(stored["mode"], "queued")

        self.call("ha_config_remove_script", {"identifier": "script.realha_made"})
        self.assertIsNone(self.stored("realha_made"))
        self.wait_gone("script.realha_made")

    def test_script_traces(self):
        self.ha.rest("POST", "/api/services/script/turn_on", {"entity_id": "script.realha_yaml_script"})
        traces = self.ha.wait_for(
            lambda: self.ha.ws({"type": "trace/list", "domain": "script", "item_id": "realha_yaml_script"}),
            what="a trace of the YAML script")
        result = self.call("ha_get_automation_traces", {"entity_id": "script.realha_yaml_script"})
        self.assertIn(traces[0]["run_id"], result.text)

class Blueprints(RealHaTest):
    def test_list_and_read_the_built_in_blueprints(self):
        truth = self.ha.ws({"type": "blueprint/list", "domain": "automation"})
        listed = self.call("ha_get_blueprint", {"domain": "automation"})
        for path in truth:
            self.assertIn(path, listed.text)
        one = self.call("ha_get_blueprint", {"path": "homeassistant/motion_light.yaml"})
        self.assertIn("motion_entity", one.text)

    def test_import_and_use_a_blueprint(self):
        server = FileServer({"realha_bp.yaml": BLUEPRINT_YAML})
        try:
            self.call("ha_import_blueprint", {"url": server.url + "/realha_bp.yaml"})
        finally:
            server.stop()
        truth = self.ha.ws({"type": "blueprint/list", "domain": "automation"})
        path = next((p for p in truth if p.endswith("realha_bp.yaml")), None)
        self.assertIsNotNone(path, truth)
        self.assertEqual(truth[path]["metadata"]["name"], "Realha blueprint")

        config = {"alias": "Realha from blueprint",
                  "use_blueprint": {"path": path, "input": {"target_light": "light.bed_light"}}}
        made = self.call("ha_config_set_automation", {"config": config})
        stored = self.ha.rest("GET", f"/api/config/automation/config/{made['unique_id']}")
        self.assertEqual(stored["use_blueprint"]["path"], path)
        self.wait_state("automation.realha_from_blueprint", lambda s: s["state"] == "on")
        self.call("ha_config_remove_automation", {"identifier": made["unique_id"]})
        self.wait_gone("automation.realha_from_blueprint")

    def test_unreachable_blueprint_url_fails(self):
        self.assert_fails("ha_import_blueprint", {"url": f"http://127.0.0.1:{_closed_port()}/none.yaml"})

def _closed_port() -> int:
    from harness import free_port

    return free_port()


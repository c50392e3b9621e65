"""Automations, scripts, their traces and blueprints, checked against Home Assistant's config API."""

from base import RealHaTest, ws_failure_text
from harness import FileServer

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
        return self.ha.get_or_none(f"/api/config/automation/config/{unique_id}")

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
        self.assertEqual({a["entity_id"] for a in listed["automations"]}, self.entity_ids("automation"))
        self.assertIn("automation.realha_made_automation", [a["entity_id"] for a in listed["automations"]])
        one = self.call("ha_config_get_automation", {"identifier": "automation.realha_made_automation"})["config"]
        # The answer names the sections in the singular (trigger, condition, action).
        self.assertEqual((one["id"], one["alias"], one["action"]), (unique_id, config["alias"], stored["actions"]))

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
        stored = self.stored("realha_yaml_automation")
        one = self.call("ha_config_get_automation", {"identifier": "automation.realha_yaml_automation"})["config"]
        self.assertEqual((one["id"], one["description"], one["action"]),
                         ("realha_yaml_automation", stored["description"], stored["actions"]))
        [trigger] = one["trigger"]
        self.assertEqual((trigger["platform"], trigger["entity_id"], trigger["to"]),
                         ("state", "input_boolean.realha_switch", "on"))

    def test_unknown_automation_fails(self):
        self.assert_fails("ha_config_get_automation", {"identifier": "automation.no_such_automation"},
                          code="RESOURCE_NOT_FOUND", message="Automation 'automation.no_such_automation' not found")

    def test_traces_of_a_run(self):
        self.ha.rest("POST", "/api/services/automation/trigger",
                     {"entity_id": "automation.realha_yaml_automation", "skip_condition": True})
        traces = self.ha.wait_for(
            lambda: self.ha.ws({"type": "trace/list", "domain": "automation",
                                "item_id": "realha_yaml_automation"}),
            what="a trace of the YAML automation")
        result = self.call("ha_get_automation_traces", {"entity_id": "automation.realha_yaml_automation"})
        self.assertEqual([(t["run_id"], t["state"], t["timestamp"]) for t in result["traces"]],
                         [(t["run_id"], t["state"], t["timestamp"]) for t in traces])
        run_id = traces[0]["run_id"]
        detail = self.call("ha_get_automation_traces", {
            "entity_id": "automation.realha_yaml_automation", "run_id": run_id, "detailed": True})
        trace = self.ha.ws({"type": "trace/get", "domain": "automation", "item_id": "realha_yaml_automation",
                            "run_id": run_id})
        [step] = trace["trace"]["action/0"]
        self.assertEqual([(s["path"], s["result"]) for s in detail["action_trace"]], [("action/0", step["result"])])
        self.assertEqual((step["result"]["params"]["service"], step["result"]["params"]["target"]),
                         ("turn_on", {"entity_id": ["light.kitchen_lights"]}))


class Scripts(RealHaTest):
    def stored(self, script_id: str) -> dict | None:
        return self.ha.get_or_none(f"/api/config/script/config/{script_id}")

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
        listed = {s["entity_id"] for s in self.call("ha_config_get_script", {})["scripts"]}
        self.assertEqual(listed, self.entity_ids("script"))
        self.assertLessEqual({"script.realha_made", "script.realha_yaml_script"}, listed)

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
        self.assertEqual([t["run_id"] for t in result["traces"]], [t["run_id"] for t in traces])


class Blueprints(RealHaTest):
    def test_list_and_read_the_built_in_blueprints(self):
        truth = self.ha.ws({"type": "blueprint/list", "domain": "automation"})
        listed = self.call("ha_get_blueprint", {"domain": "automation"})
        self.assertEqual({b["path"] for b in listed["blueprints"]}, set(truth))
        path = "homeassistant/motion_light.yaml"
        one = self.call("ha_get_blueprint", {"path": path})
        self.assertEqual((one["metadata"]["name"], one["inputs"]),
                         (truth[path]["metadata"]["name"], truth[path]["metadata"]["input"]))
        self.assertIn("motion_entity", one["inputs"])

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
        url = f"http://127.0.0.1:{_closed_port()}/none.yaml"
        refusal = self.refusal({"type": "blueprint/import", "url": url})
        self.assert_fails("ha_import_blueprint", {"url": url}, code="SERVICE_CALL_FAILED",
                          message="Failed to import blueprint: " + ws_failure_text("blueprint/import", refusal))


def _closed_port() -> int:
    from harness import free_port

    return free_port()


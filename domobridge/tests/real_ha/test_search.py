"""Search and discovery tools against the demo's entities."""

from base import RealHaTest


class GetState(RealHaTest):
    def test_state_matches_home_assistant(self):
        result = self.call("ha_get_state", {"entity_id": "light.bed_light"})
        truth = self.state("light.bed_light")
        self.assertIn(truth["state"], result.text)
        self.assertIn("light.bed_light", result.text)

    def test_unknown_entity_fails(self):
        self.assert_fails("ha_get_state", {"entity_id": "light.no_such_light"})


class Search(RealHaTest):
    def test_search_by_domain_finds_every_light(self):
        lights = {s["entity_id"] for s in self.ha.rest("GET", "/api/states") if s["entity_id"].startswith("light.")}
        result = self.call("ha_search_entities", {"query": "light", "domain_filter": "light", "limit": 50,
                                                  "exact_match": False})
        found = {r["entity_id"] for r in result["data"]["results"]}
        self.assertEqual(found, lights)

    def test_search_by_name(self):
        result = self.call("ha_search_entities", {"query": "kitchen"})
        self.assertIn("light.kitchen_lights", [r["entity_id"] for r in result["data"]["results"]])

    def test_search_by_area(self):
        entry = self.registry_entry("light.bed_light")
        self.ws({"type": "config/entity_registry/update", "entity_id": "light.bed_light", "area_id": "bedroom"})
        try:
            result = self.call("ha_search_entities", {"query": "", "area_filter": "bedroom"})
            self.assertIn("light.bed_light", result.text)
        finally:
            self.ws({"type": "config/entity_registry/update", "entity_id": "light.bed_light",
                     "area_id": entry["area_id"]})

    def test_overview_counts(self):
        config = self.ha.rest("GET", "/api/config")
        states = self.ha.rest("GET", "/api/states")
        result = self.call("ha_get_overview", {})
        self.assertEqual(result["system_info"]["version"], config["version"])
        self.assertEqual(result["system_summary"]["total_entities"], len(states))
        full = self.call("ha_get_overview", {"detail_level": "full", "domains_filter": ["lock"]})
        self.assertIn("lock.front_door", full.text)

    def test_deep_search_finds_what_configurations_do(self):
        result = self.call("ha_deep_search", {"query": "kitchen_lights"})
        self.assertEqual([a["entity_id"] for a in result["automations"]], ["automation.realha_yaml_automation"])
        self.assertEqual([s["entity_id"] for s in result["scripts"]], ["script.realha_yaml_script"])

    def test_services_of_a_domain(self):
        truth = next(d for d in self.ha.rest("GET", "/api/services") if d["domain"] == "light")
        result = self.call("ha_list_services", {"domain": "light"})
        self.assertEqual(sorted(result["services"]), sorted(f"light.{s}" for s in truth["services"]))

    def test_several_states_at_once(self):
        result = self.call("ha_get_state", {"entity_id": ["lock.front_door", "switch.ac"]})
        for entity_id in ("lock.front_door", "switch.ac"):
            self.assertIn(self.state(entity_id)["state"], result.text)

"""Search and discovery tools against the demo's entities."""

from base import RealHaTest


def without_success(data: dict) -> dict:
    return {k: v for k, v in data.items() if k != "success"}


class GetState(RealHaTest):
    def test_state_is_home_assistants_state_object(self):
        result = self.call("ha_get_state", {"entity_id": "light.bed_light"})
        self.assertEqual(without_success(result["data"]), self.state("light.bed_light"))

    def test_several_states_at_once(self):
        ids = ["lock.front_door", "switch.ac"]
        result = self.call("ha_get_state", {"entity_id": ids})
        self.assertEqual(result["data"]["states"], {entity_id: self.state(entity_id) for entity_id in ids})
        self.assertEqual(result["data"]["count"], 2)

    def test_unknown_entity_fails(self):
        self.assert_fails("ha_get_state", {"entity_id": "light.no_such_light"}, code="ENTITY_NOT_FOUND",
                          message="Entity 'light.no_such_light' not found")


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
            in_area = {e["entity_id"] for e in self.ws({"type": "config/entity_registry/list"})
                       if e["area_id"] == "bedroom"}
            self.assertEqual(in_area, {"light.bed_light"})
            result = self.call("ha_search_entities", {"query": "", "area_filter": "bedroom"})
            self.assertEqual({r["entity_id"] for r in result["results"]}, in_area)
            self.assertEqual(result["area_names"], ["Bedroom"])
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
        locks = {s["entity_id"]: s["state"] for s in states if s["entity_id"].startswith("lock.")}
        self.assertEqual(list(full["domain_stats"]), ["lock"])
        self.assertEqual({e["entity_id"]: e["state"] for e in full["domain_stats"]["lock"]["entities"]}, locks)
        self.assertEqual(full["domain_stats"]["lock"]["count"], len(locks))

    def test_deep_search_finds_what_configurations_do(self):
        result = self.call("ha_deep_search", {"query": "kitchen_lights"})
        self.assertEqual([a["entity_id"] for a in result["automations"]], ["automation.realha_yaml_automation"])
        self.assertEqual([s["entity_id"] for s in result["scripts"]], ["script.realha_yaml_script"])

    def test_services_of_a_domain(self):
        truth = next(d for d in self.ha.rest("GET", "/api/services") if d["domain"] == "light")
        result = self.call("ha_list_services", {"domain": "light"})
        self.assertEqual(sorted(result["services"]), sorted(f"light.{s}" for s in truth["services"]))

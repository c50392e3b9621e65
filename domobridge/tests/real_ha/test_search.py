"""Search and discovery tools against the demo's entities."""

import time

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


# A large home: a few hundred automations and scripts whose configurations, and only those, hold one
# text. Home Assistant reads and parses the whole YAML file for every REST read of one configuration,
# which is what made a deep search of such a home slow and partial.
BULK_AUTOMATIONS = 300
BULK_SCRIPTS = 150
BULK_MARKER = "realha-bulk-marker"


def marker_action(i: int) -> str:
    """An action that holds the marker in its data, at the indentation of an action list."""
    return f"""\
    - action: input_text.set_value
      target:
        entity_id: input_text.realha_note
      data:
        value: "{BULK_MARKER} {i}"
"""


def bulk_automations_yaml() -> str:
    return "".join(f"""\
- id: realha_bulk_{i:03d}
  alias: Realha bulk automation {i:03d}
  description: Automation {i} of a large home
  triggers:
    - trigger: event
      event_type: realha_bulk_never_{i:03d}
  conditions: []
  actions:
{marker_action(i)}  mode: single
""" for i in range(BULK_AUTOMATIONS))


def bulk_scripts_yaml() -> str:
    return "".join(f"""\
realha_bulk_script_{i:03d}:
  alias: Realha bulk script {i:03d}
  sequence:
{marker_action(i)}  mode: single
""" for i in range(BULK_SCRIPTS))


class LargeHomeDeepSearch(RealHaTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = cls.ha.folder
        cls.files = {folder / "automations.yaml": bulk_automations_yaml(),
                     folder / "scripts.yaml": bulk_scripts_yaml()}
        cls.originals = {path: path.read_text() for path in cls.files}
        try:
            for path, extra in cls.files.items():
                path.write_text(cls.originals[path] + extra)
            cls.ha.rest("POST", "/api/services/automation/reload", {})
            cls.ha.rest("POST", "/api/services/script/reload", {})
            cls.automations = cls.ha.wait_for(lambda: cls.bulk_ids("automation.", BULK_AUTOMATIONS), 60,
                                              what="the bulk automations")
            cls.scripts = cls.ha.wait_for(lambda: cls.bulk_ids("script.", BULK_SCRIPTS), 60,
                                          what="the bulk scripts")
        except BaseException:
            cls.restore()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.restore()
        super().tearDownClass()

    @classmethod
    def bulk_ids(cls, prefix: str, expected: int) -> set[str] | None:
        """The entity ids of the bulk items of a domain once Home Assistant has all of them."""
        ids = {s["entity_id"] for s in cls.ha.rest("GET", "/api/states")
               if s["entity_id"].startswith(prefix) and s["state"] != "unavailable"
               and s["attributes"].get("friendly_name", "").startswith("Realha bulk ")}
        return ids if len(ids) == expected else None

    @classmethod
    def restore(cls):
        """The files as they were, reloaded, and the bulk items' registry entries removed (Home
        Assistant keeps an item with an id as unavailable once its configuration is gone)."""
        for path, text in cls.originals.items():
            path.write_text(text)
        cls.ha.rest("POST", "/api/services/automation/reload", {})
        cls.ha.rest("POST", "/api/services/script/reload", {})
        stale = [e["entity_id"] for e in cls.ha.ws({"type": "config/entity_registry/list"})
                 if e["entity_id"].startswith(("automation.realha_bulk_", "script.realha_bulk_"))]
        if stale:
            cls.ha.ws(*({"type": "config/entity_registry/remove", "entity_id": e} for e in stale), timeout=120)

    def test_every_configuration_is_searched(self):
        # The marker is in no name or entity id: only the configurations can hold it.
        args = {"query": BULK_MARKER, "search_types": ["automation", "script"], "limit": 1000}
        started = time.monotonic()
        result = self.call("ha_deep_search", args)
        took = time.monotonic() - started
        print(f"\nreal-ha: deep search of {len(self.automations)} automations and {len(self.scripts)} scripts "
              f"took {took:.2f} s", flush=True)
        found = {kind: {hit["entity_id"] for hit in result[kind] if hit["match_in_config"]}
                 for kind in ("automations", "scripts")}
        self.assertEqual((self.automations - found["automations"], self.scripts - found["scripts"]), (set(), set()),
                         "configurations that hold the text were not found")
        self.assertEqual(result["total_matches"], BULK_AUTOMATIONS + BULK_SCRIPTS)
        self.assertNotIn("partial", result.data)
        self.assertNotIn("configurations_not_searched", result.data)

"""Areas, floors, labels, categories, zones, groups, entities and devices, each checked against
Home Assistant's registries and states."""

from base import RealHaTest, ws_failure_text
from harness import FileServer

ASSISTANTS = ("conversation", "cloud.alexa", "cloud.google_assistant")


def own_exposure_settings(entry: dict) -> bool:
    """Whether the registry entry holds an exposure setting of its own for any assistant."""
    options = entry.get("options") or {}
    return any("should_expose" in (options.get(assistant) or {}) for assistant in ASSISTANTS)


def by_key(items: list, key: str, value):
    return next((i for i in items if i.get(key) == value), None)


class Floors(RealHaTest):
    def stored(self, floor_id):
        return by_key(self.ws({"type": "config/floor_registry/list"}), "floor_id", floor_id)

    def test_create_read_update_remove(self):
        made = self.call("ha_config_set_floor", {"name": "Realha Floor", "level": 2, "icon": "mdi:home-floor-2"})
        floor_id = made["floor_id"]
        floor = self.stored(floor_id)
        self.assertEqual((floor["name"], floor["level"], floor["icon"]), ("Realha Floor", 2, "mdi:home-floor-2"))
        listed = self.call("ha_config_list_floors", {})
        self.assertEqual(listed["floors"], self.ws({"type": "config/floor_registry/list"}))
        self.assertIn(floor_id, [f["floor_id"] for f in listed["floors"]])

        self.call("ha_config_set_floor", {"floor_id": floor_id, "name": "Realha Loft", "level": 3,
                                          "aliases": ["loft"]})
        floor = self.stored(floor_id)
        self.assertEqual((floor["name"], floor["level"], floor["aliases"]), ("Realha Loft", 3, ["loft"]))

        self.call("ha_config_remove_floor", {"floor_id": floor_id})
        self.assertIsNone(self.stored(floor_id))


class Areas(RealHaTest):
    def stored(self, area_id):
        return by_key(self.ws({"type": "config/area_registry/list"}), "area_id", area_id)

    def test_create_read_update_remove(self):
        floor = self.ws({"type": "config/floor_registry/create", "name": "Realha Area Floor"})
        try:
            made = self.call("ha_config_set_area", {"name": "Realha Area", "aliases": ["attic"],
                                                    "floor_id": floor["floor_id"]})
            area_id = made["area_id"]
            area = self.stored(area_id)
            self.assertEqual((area["name"], area["aliases"], area["floor_id"]),
                             ("Realha Area", ["attic"], floor["floor_id"]))
            listed = self.call("ha_config_list_areas", {})
            self.assertEqual(listed["areas"], self.ws({"type": "config/area_registry/list"}))
            self.assertIn(area_id, [a["area_id"] for a in listed["areas"]])

            self.call("ha_config_set_area", {"area_id": area_id, "name": "Realha Attic", "icon": "mdi:sofa",
                                             "floor_id": ""})
            area = self.stored(area_id)
            self.assertEqual((area["name"], area["icon"], area["floor_id"]), ("Realha Attic", "mdi:sofa", None))

            self.call("ha_config_remove_area", {"area_id": area_id})
            self.assertIsNone(self.stored(area_id))
        finally:
            self.ws({"type": "config/floor_registry/delete", "floor_id": floor["floor_id"]})

    def test_removing_an_unknown_area_fails(self):
        refusal = self.refusal({"type": "config/area_registry/delete", "area_id": "no_such_area"})
        self.assert_fails("ha_config_remove_area", {"area_id": "no_such_area"}, code="SERVICE_CALL_FAILED",
                          message="Failed to delete area: " + ws_failure_text("config/area_registry/delete", refusal))


class Labels(RealHaTest):
    def stored(self, label_id):
        return by_key(self.ws({"type": "config/label_registry/list"}), "label_id", label_id)

    def test_create_read_update_remove(self):
        made = self.call("ha_config_set_label", {"name": "Realha Label", "color": "#ff0000",
                                                 "description": "made by the tests"})
        label_id = made["label_id"]
        label = self.stored(label_id)
        self.assertEqual((label["name"], label["color"], label["description"]),
                         ("Realha Label", "#ff0000", "made by the tests"))
        self.assertEqual(self.call("ha_config_get_label", {})["labels"], self.ws({"type": "config/label_registry/list"}))
        self.assertEqual(self.call("ha_config_get_label", {"label_id": label_id})["label"], label)

        self.call("ha_config_set_label", {"label_id": label_id, "name": "Realha Label 2", "icon": "mdi:tag"})
        label = self.stored(label_id)
        self.assertEqual((label["name"], label["icon"]), ("Realha Label 2", "mdi:tag"))

        self.call("ha_config_remove_label", {"label_id": label_id})
        self.assertIsNone(self.stored(label_id))


class Categories(RealHaTest):
    def stored(self, scope, category_id):
        return by_key(self.ws({"type": "config/category_registry/list", "scope": scope}), "category_id", category_id)

    def test_create_read_update_remove(self):
        made = self.call("ha_config_set_category", {"scope": "automation", "name": "Realha Category"})
        category_id = made["category_id"]
        stored = self.stored("automation", category_id)
        self.assertEqual(stored["name"], "Realha Category")
        self.assertEqual(self.call("ha_config_get_category", {"scope": "automation"})["categories"],
                         self.ws({"type": "config/category_registry/list", "scope": "automation"}))
        one = self.call("ha_config_get_category", {"scope": "automation", "category_id": category_id})
        self.assertEqual(one["category"], stored)

        self.call("ha_config_set_category", {"scope": "automation", "category_id": category_id,
                                             "name": "Realha Category 2", "icon": "mdi:robot"})
        category = self.stored("automation", category_id)
        self.assertEqual((category["name"], category["icon"]), ("Realha Category 2", "mdi:robot"))

        # An automation placed in the category, as ha_config_set_automation does it.
        made_automation = self.call("ha_config_set_automation", {"category": category_id, "config": {
            "alias": "Realha Categorised", "triggers": [{"trigger": "event", "event_type": "realha_event"}],
            "actions": [{"delay": {"seconds": 0}}]}})
        entry = self.ha.wait_for(lambda: self.registry_entry("automation.realha_categorised"),
                                 what="the categorised automation's registry entry")
        self.assertEqual(entry["categories"].get("automation"), category_id)
        self.call("ha_config_remove_automation", {"identifier": made_automation["unique_id"]})

        self.call("ha_config_remove_category", {"scope": "automation", "category_id": category_id})
        self.assertIsNone(self.stored("automation", category_id))


class Zones(RealHaTest):
    # The zones Home Assistant shows without storing them: the home zone of the core configuration
    # and the zone the harness's configuration.yaml defines.
    UNSTORED = ("zone.home", "zone.realha_yaml_zone")
    FROM_STATE = ("latitude", "longitude", "radius", "passive", "icon")

    def stored(self, zone_id):
        return by_key(self.ws({"type": "zone/list"}), "id", zone_id)

    def test_create_read_update_remove(self):
        made = self.call("ha_set_zone", {"name": "Realha Zone", "latitude": 52.1, "longitude": 4.3, "radius": 150})
        zone_id = made["zone_id"]
        zone = self.stored(zone_id)
        self.assertEqual(made["zone_data"], zone)
        self.assertEqual((zone["name"], zone["latitude"], zone["longitude"], zone["radius"]),
                         ("Realha Zone", 52.1, 4.3, 150))
        state = self.wait_state("zone.realha_zone", lambda s: True)
        self.assertEqual(state["attributes"]["radius"], 150)
        listed = self.call("ha_get_zone", {})
        self.assertEqual(listed["zones"], self.ws({"type": "zone/list"}))
        self.assertEqual(listed["count"], len(listed["zones"]))
        self.assertEqual(self.call("ha_get_zone", {"zone_id": zone_id})["zone"], zone)

        updated = self.call("ha_set_zone", {"zone_id": zone_id, "radius": 300, "passive": True})
        zone = self.stored(zone_id)
        self.assertEqual((zone["radius"], zone["passive"], zone["name"]), (300, True, "Realha Zone"))
        self.assertEqual(updated["zone_data"], zone)
        self.assertEqual(updated["updated_fields"], ["radius", "passive"])

        self.call("ha_remove_zone", {"zone_id": zone_id})
        self.assertIsNone(self.stored(zone_id))
        self.wait_gone("zone.realha_zone")

    def registered_entity_id(self, zone: dict) -> str:
        """The entity id Home Assistant registers for a stored zone (its unique_id is the zone's id)."""
        entry = self.ha.wait_for(
            lambda: next((e for e in self.ws({"type": "config/entity_registry/list"})
                          if e["platform"] == "zone" and e["unique_id"] == zone["id"]), None),
            what="the zone's registry entry")
        self.assertNotEqual(entry["entity_id"], zone["id"])
        return entry["entity_id"]

    def test_a_stored_zone_is_found_by_its_entity_id(self):
        zone = self.ws({"type": "zone/create", "name": "Exposure Zone", "latitude": 52.2, "longitude": 4.4,
                        "radius": 120})
        try:
            entity_id = self.registered_entity_id(zone)

            stored = next(z for z in self.ws({"type": "zone/list"}) if z["id"] == zone["id"])
            answer = self.call("ha_get_zone", {"zone_id": entity_id})
            self.assertEqual(answer["zone"], stored)
            self.assertEqual(answer["zone_id"], entity_id)
            self.assertNotIn("source", answer.data)
            # The storage id still finds it.
            self.assertEqual(self.call("ha_get_zone", {"zone_id": zone["id"]})["zone"], stored)
        finally:
            self.ws({"type": "zone/delete", "zone_id": zone["id"]})

    def test_a_stored_zone_is_updated_and_removed_by_its_entity_id(self):
        zone = self.ws({"type": "zone/create", "name": "Entity Zone", "latitude": 52.3, "longitude": 4.5,
                        "radius": 80})
        self.addCleanup(lambda: self.stored(zone["id"]) and self.ws({"type": "zone/delete", "zone_id": zone["id"]}))
        entity_id = self.registered_entity_id(zone)

        updated = self.call("ha_set_zone", {"zone_id": entity_id, "name": "Entity Zone Moved", "radius": 90})
        stored = self.stored(zone["id"])
        self.assertEqual((stored["name"], stored["radius"], stored["latitude"]), ("Entity Zone Moved", 90, 52.3))
        self.assertEqual(updated["zone_data"], stored)
        self.assertEqual(updated["zone_id"], zone["id"])
        self.assertEqual([z["id"] for z in self.ws({"type": "zone/list"})].count(zone["id"]), 1)

        removed = self.call("ha_remove_zone", {"zone_id": entity_id})
        self.assertEqual(removed["zone_id"], entity_id)
        self.assertIsNone(self.stored(zone["id"]))
        self.wait_gone(entity_id)

    def test_zones_outside_storage_are_answered_from_their_state(self):
        stored_ids = {z["id"] for z in self.ws({"type": "zone/list"})}
        for entity_id in self.UNSTORED:
            with self.subTest(entity_id):
                state = self.state(entity_id)
                self.assertIsNotNone(state)
                self.assertNotIn(entity_id.removeprefix("zone."), stored_ids)
                answer = self.call("ha_get_zone", {"zone_id": entity_id})
                self.assertEqual(answer["zone_id"], entity_id)
                attributes = state["attributes"]
                expected = {"name": attributes["friendly_name"]}
                expected.update({key: attributes[key] for key in self.FROM_STATE})
                self.assertEqual(answer["zone"], expected)
                self.assertEqual(answer["source"], "core_config_or_yaml")
                self.assertEqual(answer["note"], f"Zone {entity_id} is defined in the core configuration or YAML "
                                                 "and cannot be changed through the zone API")
        yaml_zone = self.call("ha_get_zone", {"zone_id": "zone.realha_yaml_zone"})["zone"]
        self.assertEqual(yaml_zone, {"name": "Realha Yaml Zone", "latitude": 52.36, "longitude": 4.9, "radius": 250,
                                     "passive": True, "icon": "mdi:briefcase"})

    def test_the_list_names_the_stored_zones_and_those_outside_storage_apart(self):
        zone = self.ws({"type": "zone/create", "name": "Listed Zone", "latitude": 52.1, "longitude": 4.3,
                        "radius": 60})
        self.addCleanup(lambda: self.ws({"type": "zone/delete", "zone_id": zone["id"]}))
        stored_entity = self.registered_entity_id(zone)
        self.ha.wait_for(lambda: self.state(stored_entity), what="the stored zone's state")

        answer = self.call("ha_get_zone", {})
        self.assertEqual(answer["zones"], self.ws({"type": "zone/list"}))
        self.assertEqual(answer["count"], len(answer["zones"]))
        zone_states = [s for s in self.ha.rest("GET", "/api/states") if s["entity_id"].startswith("zone.")]
        expected = [{"entity_id": s["entity_id"], "name": s["attributes"]["friendly_name"],
                     **{key: s["attributes"][key] for key in self.FROM_STATE if key in s["attributes"]}}
                    for s in zone_states if s["entity_id"] in self.UNSTORED]
        self.assertEqual(sorted(answer["zones_outside_storage"], key=lambda z: z["entity_id"]),
                         sorted(expected, key=lambda z: z["entity_id"]))
        self.assertEqual(sorted(z["entity_id"] for z in expected), sorted(self.UNSTORED))
        self.assertTrue(answer["note"].startswith(f"{len(self.UNSTORED)} zone(s) defined in the core configuration"))

    def test_zones_outside_storage_are_locked_and_left_unchanged(self):
        for entity_id in self.UNSTORED:
            before = self.state(entity_id)
            for given in (entity_id, entity_id.removeprefix("zone.")):
                for tool, args, verb in (("ha_set_zone", {"zone_id": given, "radius": 5, "name": "Moved"}, "changed"),
                                         ("ha_remove_zone", {"zone_id": given}, "removed")):
                    with self.subTest(tool=tool, zone_id=given):
                        answer = self.call_any(tool, args)
                        self.assertFalse(answer.ok, answer)
                        self.assertIsNotNone(answer.data, answer)
                        self.assertEqual(answer["error"]["code"], "RESOURCE_LOCKED")
                        self.assertEqual(answer["error"]["message"],
                                         f"Zone {entity_id} is defined in the core configuration or YAML and "
                                         f"cannot be {verb} through the zone API")
                        self.assertEqual((answer["zone_id"], answer["entity_id"]), (given, entity_id))
            after = self.state(entity_id)
            self.assertEqual((after["state"], after["attributes"]), (before["state"], before["attributes"]))
            self.assertEqual(after["last_updated"], before["last_updated"])

    def test_a_zone_that_does_not_exist_is_not_locked(self):
        before = self.ws({"type": "zone/list"})
        for given in ("realha_no_such_zone", "zone.realha_no_such_zone"):
            with self.subTest(zone_id=given):
                answer = self.call_any("ha_remove_zone", {"zone_id": given})
                self.assertFalse(answer.ok, answer)
                self.assertEqual(answer["error"]["code"], "SERVICE_CALL_FAILED")
                self.assertIn(f"Unable to find zone_id {given}", answer["error"]["message"])
                # Home Assistant's refusal ends the update call as a whole.
                self.assert_fails("ha_set_zone", {"zone_id": given, "radius": 5}, rpc_code=-32603)
        self.assertEqual(self.ws({"type": "zone/list"}), before)
        # The connection that carried the refusal still answers the next command in order.
        self.assertEqual(self.call("ha_get_zone", {})["zones"], self.ws({"type": "zone/list"}))


class Groups(RealHaTest):
    def members(self):
        state = self.state("group.realha_group")
        return None if state is None else state["attributes"].get("entity_id")

    def test_create_read_update_remove(self):
        self.call("ha_config_set_group", {"object_id": "realha_group", "name": "Realha Group",
                                          "entities": ["light.bed_light", "light.kitchen_lights"]})
        self.wait_state("group.realha_group", lambda s: True)
        self.assertEqual(self.members(), ["light.bed_light", "light.kitchen_lights"])
        self.assertEqual(self.state("group.realha_group")["attributes"]["friendly_name"], "Realha Group")
        listed = self.call("ha_config_list_groups", {})
        self.assertEqual([g["entity_id"] for g in listed["groups"]], ["group.realha_group"])

        self.call("ha_config_set_group", {"object_id": "realha_group", "add_entities": ["light.ceiling_lights"]})
        self.ha.wait_for(lambda: "light.ceiling_lights" in (self.members() or []), what="the group's added member")
        self.assertEqual(set(self.members()), {"light.bed_light", "light.kitchen_lights", "light.ceiling_lights"})
        self.call("ha_config_set_group", {"object_id": "realha_group", "remove_entities": ["light.bed_light"]})
        self.ha.wait_for(lambda: "light.bed_light" not in (self.members() or []), what="the group's removed member")
        self.assertEqual(set(self.members()), {"light.kitchen_lights", "light.ceiling_lights"})

        self.call("ha_config_remove_group", {"object_id": "realha_group"})
        self.wait_gone("group.realha_group")


class Entities(RealHaTest):
    def test_read_and_update_a_registry_entry(self):
        label = self.ws({"type": "config/label_registry/create", "name": "Realha Entity Label"})
        try:
            read = self.call("ha_get_entity", {"entity_id": "light.ceiling_lights"})["entity_entry"]
            truth = self.ws({"type": "config/entity_registry/get", "entity_id": "light.ceiling_lights"})
            self.assertEqual(read, {name: truth[name] for name in read})
            self.assertEqual(read["entity_id"], "light.ceiling_lights")
            self.call("ha_set_entity", {"entity_id": "light.ceiling_lights", "name": "Realha Ceiling",
                                        "icon": "mdi:ceiling-light", "area_id": "kitchen",
                                        "labels": [label["label_id"]], "aliases": ["top light"]})
            entry = self.registry_entry("light.ceiling_lights")
            self.assertEqual((entry["name"], entry["icon"], entry["area_id"], entry["labels"]),
                             ("Realha Ceiling", "mdi:ceiling-light", "kitchen", [label["label_id"]]))
            detail = self.ws({"type": "config/entity_registry/get", "entity_id": "light.ceiling_lights"})
            self.assertEqual(detail["aliases"], ["top light"])
            self.wait_state("light.ceiling_lights", lambda s: s["attributes"]["friendly_name"] == "Realha Ceiling")

            self.call("ha_set_entity", {"entity_id": "light.ceiling_lights", "hidden": True})
            self.assertEqual(self.registry_entry("light.ceiling_lights")["hidden_by"], "user")
            self.call("ha_set_entity", {"entity_id": "light.ceiling_lights", "hidden": False, "name": "",
                                        "icon": "", "area_id": "", "labels": [], "aliases": []})
            entry = self.registry_entry("light.ceiling_lights")
            self.assertEqual((entry["hidden_by"], entry["name"], entry["icon"], entry["area_id"], entry["labels"]),
                             (None, None, None, None, []))
        finally:
            self.ws({"type": "config/label_registry/delete", "label_id": label["label_id"]})

    def test_disable_and_enable(self):
        self.call("ha_set_entity", {"entity_id": "switch.decorative_lights", "enabled": False})
        self.assertEqual(self.registry_entry("switch.decorative_lights")["disabled_by"], "user")
        self.call("ha_set_entity", {"entity_id": "switch.decorative_lights", "enabled": True})
        self.assertIsNone(self.registry_entry("switch.decorative_lights")["disabled_by"])

    def test_rename_entity_id(self):
        self.call("ha_set_entity", {"entity_id": "sensor.carbon_dioxide", "new_entity_id": "sensor.realha_co2"})
        self.assertIsNotNone(self.registry_entry("sensor.realha_co2"))
        self.assertIsNone(self.registry_entry("sensor.carbon_dioxide"))
        self.call("ha_set_entity", {"entity_id": "sensor.realha_co2", "new_entity_id": "sensor.carbon_dioxide"})
        self.wait_state("sensor.carbon_dioxide", lambda s: True)

    def test_exposure_to_an_assistant_is_set_and_read_back(self):
        self.call("ha_set_entity", {"entity_id": "light.office_rgbw_lights", "expose_to": {"conversation": False}})
        # Home Assistant lists an entity only with the assistants it is exposed to.
        exposed = self.ws({"type": "homeassistant/expose_entity/list"})["exposed_entities"]
        self.assertNotIn("conversation", exposed.get("light.office_rgbw_lights", {}))
        result = self.call("ha_get_entity_exposure", {"entity_id": "light.office_rgbw_lights"})
        self.assertIs(result["exposed_to"]["conversation"], False)
        self.call("ha_set_entity", {"entity_id": "light.office_rgbw_lights", "expose_to": {"conversation": True}})
        exposed = self.ws({"type": "homeassistant/expose_entity/list"})["exposed_entities"]
        self.assertEqual(exposed.get("light.office_rgbw_lights", {}).get("conversation"), True)

    def test_remove_entity(self):
        self.ws({"type": "input_boolean/create", "name": "Realha Removable"})
        self.ha.wait_for(lambda: self.registry_entry("input_boolean.realha_removable"), what="the new helper")
        self.call("ha_remove_entity", {"entity_id": "input_boolean.realha_removable"})
        self.assertIsNone(self.registry_entry("input_boolean.realha_removable"))

    def test_unknown_entity_fails(self):
        command = {"type": "config/entity_registry/get", "entity_id": "light.no_such_light"}
        self.assert_fails("ha_get_entity", {"entity_id": "light.no_such_light"}, code="SERVICE_CALL_FAILED",
                          message="Entity not found: " + ws_failure_text(command["type"], self.refusal(command)))

    def test_a_restart_is_needed_when_home_assistant_says_so(self):
        # A helper made through the API has no config entry: Home Assistant can enable its entity
        # only at its next start.
        created = self.ws({"type": "input_boolean/create", "name": "Realha Enabled"})
        entity_id = "input_boolean.realha_enabled"
        try:
            self.wait_state(entity_id, lambda s: True)
            self.ws({"type": "config/entity_registry/update", "entity_id": entity_id, "disabled_by": "user"})
            self.wait_gone(entity_id)

            answer = self.call("ha_set_entity", {"entity_id": entity_id, "enabled": True})
            self.assertIs(answer["require_restart"], True, answer)
            self.assertIn("restart", answer["note"])
            # The registry has the entity enabled, yet Home Assistant did not load it.
            self.assertIsNone(self.registry_entry(entity_id)["disabled_by"])
            self.assertIsNone(self.state(entity_id))
        finally:
            self.ws({"type": "input_boolean/delete", "input_boolean_id": created["id"]})


class Devices(RealHaTest):
    def device_of(self, entity_id):
        return self.registry_entry(entity_id)["device_id"]

    def stored(self, device_id):
        return by_key(self.ws({"type": "config/device_registry/list"}), "id", device_id)

    def test_read_and_update(self):
        device_id = self.device_of("light.bed_light")
        stored = self.stored(device_id)
        entries = self.ws({"type": "config/entity_registry/list"})
        read = self.call("ha_get_device", {"device_id": device_id})
        self.assertEqual([e["entity_id"] for e in read["entities"]],
                         [e["entity_id"] for e in entries if e["device_id"] == device_id])
        self.assertEqual((read["device"]["device_id"], read["device"]["name"], read["device"]["config_entries"]),
                         (device_id, stored["name"], stored["config_entries"]))
        by_entity = self.call("ha_get_device", {"entity_id": "light.bed_light"})
        self.assertEqual(by_entity["device"]["device_id"], device_id)
        # The integration filter goes by the domains of the devices' identifiers.
        demo_devices = {d["id"] for d in self.ws({"type": "config/device_registry/list"})
                        if any(domain == "demo" for domain, _ in d["identifiers"])}
        self.assertIn(device_id, demo_devices)
        listed = self.call("ha_get_device", {"integration": "demo", "limit": 100})
        self.assertEqual({d["device_id"] for d in listed["devices"]}, demo_devices)

        label = self.ws({"type": "config/label_registry/create", "name": "Realha Device Label"})
        try:
            self.call("ha_update_device", {"device_id": device_id, "name": "Realha Bed Lamp", "area_id": "bedroom",
                                           "labels": [label["label_id"]]})
            device = self.stored(device_id)
            self.assertEqual((device["name_by_user"], device["area_id"], device["labels"]),
                             ("Realha Bed Lamp", "bedroom", [label["label_id"]]))
            self.call("ha_update_device", {"device_id": device_id, "name": "", "area_id": "", "labels": []})
            device = self.stored(device_id)
            self.assertEqual((device["name_by_user"], device["area_id"], device["labels"]), (None, None, []))
        finally:
            self.ws({"type": "config/label_registry/delete", "label_id": label["label_id"]})

    def test_disable_and_enable(self):
        device_id = self.device_of("light.entrance_color_white_lights")
        self.call("ha_update_device", {"device_id": device_id, "disabled_by": "user"})
        self.assertEqual(self.stored(device_id)["disabled_by"], "user")
        self.call("ha_update_device", {"device_id": device_id, "disabled_by": ""})
        self.assertIsNone(self.stored(device_id)["disabled_by"])

    def test_a_device_its_integration_keeps_is_not_removed(self):
        device_id = self.device_of("light.kitchen_lights")
        [entry_id] = self.stored(device_id)["config_entries"]
        refusal = self.refusal({"type": "config/device_registry/remove_config_entry", "device_id": device_id,
                                "config_entry_id": entry_id})
        answer = self.assert_fails("ha_remove_device", {"device_id": device_id}, code="SERVICE_CALL_FAILED",
                                   message="Failed to remove device from any config entries")
        self.assertEqual(answer["removal_results"], [{
            "config_entry_id": entry_id, "success": False,
            "error": ws_failure_text("config/device_registry/remove_config_entry", refusal)}])
        self.assertIsNotNone(self.stored(device_id))

    def test_a_device_left_without_entities_is_removed(self):
        # A scrape sensor has a device of its own; once the sensor is removed from the scrape entry,
        # the integration lets the device go.
        server = FileServer({"realha-page.html": "<html><body><p class='realha'>42</p></body></html>"})
        entry_id = None
        try:
            entry_id = self.ha.config_flow(
                "scrape", {"resource": server.url + "/realha-page.html", "method": "GET", "verify_ssl": True,
                           "timeout": 10, "encoding": "UTF-8"},
                {"name": "Realha Scraped", "select": ".realha", "index": 0})["result"]["entry_id"]
            self.wait_state("sensor.realha_scraped", lambda s: s["state"] == "42")
            device_id = self.device_of("sensor.realha_scraped")
            self.assertEqual(self.stored(device_id)["config_entries"], [entry_id])
            self.ha.options_flow(entry_id, {"next_step_id": "remove_sensor"}, {"index": ["0"]})
            self.ha.wait_for(lambda: self.registry_entry("sensor.realha_scraped") is None,
                             what="the scrape sensor to be removed")
            self.assertIsNotNone(self.stored(device_id))

            answer = self.call("ha_remove_device", {"device_id": device_id})
            self.assertEqual((answer["device_id"], answer["device_name"], answer["config_entries_removed"]),
                             (device_id, "Realha Scraped", 1))
            self.assertIsNone(self.stored(device_id))
        finally:
            if entry_id is not None:
                self.ha.rest("DELETE", f"/api/config/config_entries/entry/{entry_id}")
            server.stop()


class Exposure(RealHaTest):
    def test_an_entity_hidden_from_every_assistant_has_settings_of_its_own(self):
        created = self.ws({"type": "input_boolean/create", "name": "Exposure Hidden"})
        entity_id = "input_boolean.exposure_hidden"
        try:
            self.ha.wait_for(lambda: self.registry_entry(entity_id), what="the new helper's registry entry")
            self.ws({"type": "homeassistant/expose_entity", "assistants": list(ASSISTANTS),
                     "entity_ids": [entity_id], "should_expose": False})

            # Home Assistant keeps the choice in the registry entry, and leaves the entity out of
            # its list of exposed entities.
            options = self.ws({"type": "config/entity_registry/get", "entity_id": entity_id})["options"]
            for assistant in ASSISTANTS:
                self.assertIs(options[assistant]["should_expose"], False, options)
            exposed = self.ws({"type": "homeassistant/expose_entity/list"})["exposed_entities"]
            self.assertNotIn(entity_id, exposed)

            answer = self.call("ha_get_entity_exposure", {"entity_id": entity_id})
            self.assertEqual(answer["exposed_to"], {assistant: False for assistant in ASSISTANTS})
            self.assertIs(answer["is_exposed_anywhere"], False)
            self.assertIs(answer["has_custom_settings"], True, answer)
            self.assertNotIn("note", answer.data)

            # Several ids: the same answer for the hidden one, beside an exposed one.
            exposed_id = next(iter(exposed))
            several = self.call("ha_get_entity_exposure", {"entity_id": f"{exposed_id}, {entity_id}"})
            hidden = several["entities"][1]
            self.assertEqual((hidden["entity_id"], hidden["has_custom_settings"]), (entity_id, True))
            self.assertNotIn("note", hidden)
            self.assertIs(several["entities"][0]["has_custom_settings"], True)
        finally:
            self.ws({"type": "input_boolean/delete", "input_boolean_id": created["id"]})

    def test_the_note_stays_where_the_registry_holds_no_setting(self):
        # The answer agrees with the registry entry of each registered entity absent from the list.
        exposed = self.ws({"type": "homeassistant/expose_entity/list"})["exposed_entities"]
        entries = self.ws({"type": "config/entity_registry/list"})
        absent = [e["entity_id"] for e in entries if e["entity_id"] not in exposed][:20]
        self.assertTrue(absent, "every registered entity is exposed")
        answer = self.call("ha_get_entity_exposure", {"entity_id": ",".join(absent)})
        seen = set()
        for summary in answer["entities"]:
            entity_id = summary["entity_id"]
            own = own_exposure_settings(self.ws({"type": "config/entity_registry/get", "entity_id": entity_id}))
            self.assertIs(summary["has_custom_settings"], own, summary)
            self.assertEqual("note" in summary, not own, summary)
            seen.add(own)
        # Entities Home Assistant has decided a default for, and entities it has not (disabled ones).
        self.assertEqual(seen, {True, False}, "the entities checked do not show both cases")

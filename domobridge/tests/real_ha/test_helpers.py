"""Helpers: every storage helper type made, read, changed and removed, checked against Home
Assistant's own lists and states; helpers made through config flows; the helper schemas."""

from base import RealHaTest

# helper type, config at creation, a member and its value then; config of the update, member, value.
STORAGE_HELPERS = [
    ("input_boolean", {}, "name", "Realha H input_boolean", {"initial": True}, "initial", True),
    ("input_number", {"min": 0, "max": 10, "step": 1, "mode": "slider"}, "max", 10.0,
     {"min": 0, "max": 50, "step": 5}, "max", 50.0),
    ("input_text", {"min": 0, "max": 20}, "max", 20, {"max": 40, "mode": "password"}, "mode", "password"),
    ("input_select", {"options": ["red", "green"]}, "options", ["red", "green"],
     {"options": ["red", "green", "blue"]}, "options", ["red", "green", "blue"]),
    ("input_datetime", {"has_date": True, "has_time": False}, "has_date", True,
     {"has_date": True, "has_time": True}, "has_time", True),
    ("input_button", {}, "name", "Realha H input_button", {"icon": "mdi:gesture-tap"}, "icon", "mdi:gesture-tap"),
    ("counter", {"initial": 3, "step": 2}, "step", 2, {"step": 5}, "step", 5),
    ("timer", {"duration": "00:01:30"}, "duration", "0:01:30", {"duration": "00:02:00"}, "duration", "0:02:00"),
    ("schedule", {"monday": [{"from": "07:00:00", "to": "09:00:00"}]}, "monday",
     [{"from": "07:00:00", "to": "09:00:00"}],
     {"tuesday": [{"from": "10:00:00", "to": "11:00:00"}]}, "tuesday", [{"from": "10:00:00", "to": "11:00:00"}]),
]


class StorageHelpers(RealHaTest):
    def stored(self, helper_type: str, item_id: str) -> dict | None:
        items = self.ws({"type": f"{helper_type}/list"})
        return next((i for i in items if i["id"] == item_id), None)

    def test_create_read_update_remove_each_type(self):
        for helper_type, create, key, value, update, ukey, uvalue in STORAGE_HELPERS:
            with self.subTest(helper_type=helper_type):
                name = f"Realha H {helper_type}"
                object_id = f"realha_h_{helper_type}"
                entity_id = f"{helper_type}.{object_id}"
                self.call("ha_config_set_helper", {"helper_type": helper_type, "name": name, "config": create})
                item = self.stored(helper_type, object_id)
                self.assertIsNotNone(item, f"{helper_type} not in Home Assistant's list")
                self.assertEqual(item["name"], name)
                self.assertEqual(item[key], value)
                self.wait_state(entity_id, lambda s: True)

                listed = self.call("ha_config_list_helpers", {"helper_type": helper_type})
                self.assertEqual(listed["helpers"], self.ws({"type": f"{helper_type}/list"}))
                self.assertIn(item, listed["helpers"])

                self.call("ha_config_set_helper",
                          {"helper_type": helper_type, "name": name, "entity_id": entity_id, "config": update})
                item = self.stored(helper_type, object_id)
                self.assertEqual(item[ukey], uvalue)
                self.assertEqual(item["name"], name)

                self.call("ha_config_remove_helper", {"entity_id": entity_id})
                self.assertIsNone(self.stored(helper_type, object_id))
                self.wait_gone(entity_id)
                self.assertIsNone(self.registry_entry(entity_id))

    def test_helper_with_area_and_labels(self):
        self.ws({"type": "config/label_registry/create", "name": "Realha helper label"})
        label = next(l for l in self.ws({"type": "config/label_registry/list"}) if l["name"] == "Realha helper label")
        try:
            self.call("ha_config_set_helper", {"helper_type": "input_boolean", "name": "Realha Placed",
                                               "area_id": "kitchen", "labels": [label["label_id"]]})
            entry = self.registry_entry("input_boolean.realha_placed")
            self.assertEqual(entry["area_id"], "kitchen")
            self.assertEqual(entry["labels"], [label["label_id"]])
            self.call("ha_config_remove_helper", {"entity_id": "input_boolean.realha_placed"})
        finally:
            self.ws({"type": "config/label_registry/delete", "label_id": label["label_id"]})


class TagHelpers(RealHaTest):
    """Tags are created by their id; here updated and removed by that bare id."""

    def tag(self, tag_id: str) -> dict | None:
        return next((t for t in self.ws({"type": "tag/list"}) if t["id"] == tag_id), None)

    def test_create_read_update_remove(self):
        created = self.call("ha_config_set_helper",
                            {"helper_type": "tag", "name": "Realha Tag", "config": {"tag_id": "realha-tag-1"}})
        self.assertEqual(self.tag("realha-tag-1")["name"], "Realha Tag")
        entity_id = self.tag_entity("realha-tag-1")
        self.assertEqual(entity_id, "tag.realha_tag")
        self.assertEqual(created["entity_id"], entity_id)
        listed = self.call("ha_config_list_helpers", {"helper_type": "tag"})
        self.assertEqual(listed["helpers"], self.ws({"type": "tag/list"}))
        self.assertEqual(listed["count"], len(listed["helpers"]))
        self.assertEqual(next(t["name"] for t in listed["helpers"] if t["id"] == "realha-tag-1"), "Realha Tag")

        # Home Assistant names the entity after the tag's name: the bare id answers that entity.
        updated = self.call("ha_config_set_helper",
                            {"helper_type": "tag", "name": "Realha Tag Renamed", "entity_id": "realha-tag-1",
                             "wait": False})
        self.assertEqual(self.tag("realha-tag-1")["name"], "Realha Tag Renamed")
        self.assertEqual(updated["entity_id"], entity_id)
        self.assertEqual(self.tag_entity("realha-tag-1"), entity_id)

        removed = self.call("ha_config_remove_helper",
                            {"entity_id": "realha-tag-1", "helper_type": "tag", "wait": False})
        self.assertIsNone(self.tag("realha-tag-1"))
        self.assertEqual(removed["entity_id"], entity_id)
        self.assertEqual(removed["message"], f"Successfully deleted tag: {entity_id}")
        self.assertIsNone(self.tag_entity("realha-tag-1"))

    def tag_entity(self, tag_id: str) -> str | None:
        entries = self.ws({"type": "config/entity_registry/list"})
        return next((e["entity_id"] for e in entries if e["platform"] == "tag" and e["unique_id"] == tag_id), None)

    def test_create_update_and_remove_by_the_entity_home_assistant_names(self):
        created = self.call("ha_config_set_helper",
                            {"helper_type": "tag", "name": "Realha Door Tag", "config": {"tag_id": "realha-tag-entity-1"}})
        entity_id = self.tag_entity("realha-tag-entity-1")
        self.assertEqual(entity_id, "tag.realha_door_tag")
        self.assertEqual(created["entity_id"], entity_id)

        self.call("ha_config_set_helper",
                  {"helper_type": "tag", "name": "Realha Door Tag Renamed", "entity_id": entity_id})
        self.assertEqual(self.tag("realha-tag-entity-1")["name"], "Realha Door Tag Renamed")

        self.call("ha_config_remove_helper", {"helper_type": "tag", "entity_id": entity_id})
        self.assertIsNone(self.tag("realha-tag-entity-1"))
        self.assertIsNone(self.tag_entity("realha-tag-entity-1"))

        # A bare tag id still names the tag, and answers its entity.
        self.call("ha_config_set_helper",
                  {"helper_type": "tag", "name": "Realha Key Tag", "config": {"tag_id": "realha-tag-entity-2"}})
        key_entity = self.tag_entity("realha-tag-entity-2")
        self.assertEqual(key_entity, "tag.realha_key_tag")
        updated = self.call("ha_config_set_helper",
                            {"helper_type": "tag", "name": "Realha Key", "entity_id": "realha-tag-entity-2"})
        self.assertEqual(self.tag("realha-tag-entity-2")["name"], "Realha Key")
        self.assertEqual(updated["entity_id"], key_entity)
        removed = self.call("ha_config_remove_helper", {"helper_type": "tag", "entity_id": "realha-tag-entity-2"})
        self.assertIsNone(self.tag("realha-tag-entity-2"))
        self.assertEqual(removed["entity_id"], key_entity)


class ConfigEntryHelpers(RealHaTest):
    def entry(self, entry_id: str) -> dict | None:
        entries = self.ha.rest("GET", "/api/config/config_entries/entry")
        return next((e for e in entries if e["entry_id"] == entry_id), None)

    def flow_form(self, handler: str, menu_option: str | None = None) -> dict:
        """The first form of a helper's config flow, as Home Assistant gives it (the flow is then
        dropped)."""
        path = "/api/config/config_entries/flow"
        form = self.ha.rest("POST", path, {"handler": handler, "show_advanced_options": False})
        try:
            if menu_option is not None:
                self.assertEqual(form["type"], "menu")
                form = self.ha.rest("POST", f"{path}/{form['flow_id']}", {"next_step_id": menu_option})
            self.assertEqual(form["type"], "form")
            return form
        finally:
            self.ha.rest("DELETE", f"{path}/{form['flow_id']}")

    def test_schema_of_a_flow_helper(self):
        truth = self.flow_form("min_max")
        result = self.call("ha_get_helper_schema", {"helper_type": "min_max"})
        self.assertEqual((result["flow_type"], result["step_id"], result["data_schema"]),
                         ("form", truth["step_id"], truth["data_schema"]))
        self.assertEqual([f["name"] for f in result["data_schema"]][:3], ["name", "entity_ids", "type"])

    def test_schema_of_a_menu_helper(self):
        truth = self.flow_form("template", "sensor")
        result = self.call("ha_get_helper_schema", {"helper_type": "template", "menu_option": "sensor"})
        self.assertEqual((result["step_id"], result["data_schema"]), ("sensor", truth["data_schema"]))
        self.assertIn("state", [f["name"] for f in result["data_schema"]])

    def test_create_update_delete(self):
        made = self.call("ha_set_config_entry_helper", {"helper_type": "min_max", "config": {
            "name": "Realha Max", "entity_ids": ["number.large_range", "number.small_range"],
            "type": "max", "round_digits": 1}})
        entry_id = made["result"]["result"]["entry_id"]
        entry = self.entry(entry_id)
        self.assertEqual((entry["domain"], entry["title"], entry["state"]), ("min_max", "Realha Max", "loaded"))
        large = float(self.state("number.large_range")["state"])
        small = float(self.state("number.small_range")["state"])
        self.wait_state("sensor.realha_max", lambda s: s["state"] not in ("unknown", "unavailable")
                        and float(s["state"]) == max(large, small))

        self.call("ha_set_config_entry_helper", {"helper_type": "min_max", "entry_id": entry_id, "config": {
            "entity_ids": ["number.large_range", "number.small_range"], "type": "min",
            "round_digits": 1}})
        self.wait_state("sensor.realha_max", lambda s: s["state"] not in ("unknown", "unavailable")
                        and float(s["state"]) == min(large, small))

        read = self.call("ha_get_integration", {"entry_id": entry_id})["entry"]
        self.assertEqual((read["entry_id"], read["domain"], read["title"]), (entry_id, "min_max", "Realha Max"))
        self.assertEqual(read, {name: self.entry(entry_id)[name] for name in read})

        self.call("ha_delete_config_entry", {"entry_id": entry_id, "confirm": True})
        self.assertIsNone(self.entry(entry_id))
        self.wait_gone("sensor.realha_max")

    def test_template_helper_renders_its_state(self):
        made = self.call("ha_set_config_entry_helper", {"helper_type": "template", "config": {
            "next_step_id": "sensor", "name": "Realha Template", "state": "{{ 6 * 7 }}"}})
        self.wait_state("sensor.realha_template", lambda s: s["state"] == "42")
        entry_id = made["result"]["result"]["entry_id"]
        self.call("ha_delete_config_entry", {"entry_id": entry_id, "confirm": True})
        self.wait_gone("sensor.realha_template")

    def test_delete_needs_confirmation(self):
        entries = self.ha.rest("GET", "/api/config/config_entries/entry")
        demo = next(e for e in entries if e["domain"] == "demo")
        self.assert_fails("ha_delete_config_entry", {"entry_id": demo["entry_id"]}, code="VALIDATION_INVALID_PARAMETER",
                          message="Deletion not confirmed. Set confirm=true to proceed.")
        self.assertIsNotNone(self.entry(demo["entry_id"]))


class YamlHelpers(RealHaTest):
    def test_a_helper_from_yaml_cannot_be_removed_and_says_so(self):
        entity_id = "input_text.realha_note"
        entry = self.registry_entry(entity_id)
        self.assertIsNotNone(entry, "the YAML helper is in the entity registry")
        stored = self.ws({"type": "input_text/list"})
        self.assertNotIn(entry["unique_id"], [item["id"] for item in stored])

        answer = self.call_any("ha_config_remove_helper", {"entity_id": entity_id})
        self.assertFalse(answer.ok, answer)
        self.assertEqual(answer["error"]["code"], "RESOURCE_LOCKED")
        self.assertIn("is defined in YAML and cannot be removed through the API", answer["error"]["message"])
        # Home Assistant still has it.
        self.assertIsNotNone(self.state(entity_id))
        self.assertIsNotNone(self.registry_entry(entity_id))

    def test_a_helper_from_yaml_cannot_be_changed_and_says_so(self):
        entity_id = "input_text.realha_note"
        before = self.state(entity_id)
        answer = self.call_any("ha_config_set_helper", {"helper_type": "input_text", "entity_id": entity_id,
                                                        "name": "Renamed note"})
        self.assertFalse(answer.ok, answer)
        self.assertEqual(answer["error"]["code"], "RESOURCE_LOCKED")
        self.assertEqual(answer["error"]["message"],
                         f"Helper {entity_id} is defined in YAML and cannot be changed through the API")
        self.assertEqual(self.state(entity_id)["attributes"]["friendly_name"], before["attributes"]["friendly_name"])

"""Answers that Home Assistant's own API showed to mislead: an entity hidden from every voice
assistant reported as using the default exposure, and a zone asked for by its entity id."""

from base import RealHaTest

ASSISTANTS = ("conversation", "cloud.alexa", "cloud.google_assistant")


def own_exposure_settings(entry: dict) -> bool:
    """Whether the registry entry holds an exposure setting of its own for any assistant."""
    options = entry.get("options") or {}
    return any("should_expose" in (options.get(assistant) or {}) for assistant in ASSISTANTS)


class ExposureHiddenEverywhere(RealHaTest):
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


class ZoneByEntityId(RealHaTest):
    def test_a_stored_zone_is_found_by_its_entity_id(self):
        zone = self.ws({"type": "zone/create", "name": "Exposure Zone", "latitude": 52.2, "longitude": 4.4,
                        "radius": 120})
        try:
            entry = self.ha.wait_for(
                lambda: next((e for e in self.ws({"type": "config/entity_registry/list"})
                              if e["platform"] == "zone" and e["unique_id"] == zone["id"]), None),
                what="the zone's registry entry")
            entity_id = entry["entity_id"]
            self.assertNotEqual(entity_id, zone["id"])

            stored = next(z for z in self.ws({"type": "zone/list"}) if z["id"] == zone["id"])
            answer = self.call("ha_get_zone", {"zone_id": entity_id})
            self.assertEqual(answer["zone"], stored)
            self.assertEqual(answer["zone_id"], entity_id)
            # The storage id still finds it.
            self.assertEqual(self.call("ha_get_zone", {"zone_id": zone["id"]})["zone"], stored)
        finally:
            self.ws({"type": "zone/delete", "zone_id": zone["id"]})

    def test_the_home_zone_is_not_stored_and_is_reported_not_found(self):
        self.assertIsNotNone(self.state("zone.home"))
        listed = [z["id"] for z in self.ws({"type": "zone/list"})]
        answer = self.call_any("ha_get_zone", {"zone_id": "zone.home"})
        self.assertFalse(answer.ok, answer)
        self.assertEqual(answer["error"]["code"], "ENTITY_NOT_FOUND")
        self.assertEqual(answer["error"]["message"], "Zone not found: zone.home")
        self.assertEqual(answer["zone_id"], "zone.home")
        self.assertEqual(answer["available_zone_ids"], listed[:10])

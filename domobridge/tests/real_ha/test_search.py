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

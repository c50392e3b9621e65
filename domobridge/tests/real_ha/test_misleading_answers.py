"""Answers that Home Assistant's own API showed to mislead: an entity enabled only after a restart,
the size of a scaled camera image, the Supervisor tools on a core install, release notes cut at the
size limit, and a helper defined in YAML."""

import base64
import struct

from base import RealHaTest
from harness import SESSION, Domobridge, FileServer, WsError


def jpeg_size(data: bytes) -> tuple[int, int] | None:
    """Width and height from a JPEG's first frame header, or None."""
    if not data.startswith(b"\xff\xd8"):
        return None
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            return None
        marker = data[at + 1]
        if marker == 0xFF:
            at += 1
            continue
        if marker in (0xD9, 0xDA):
            return None
        length = struct.unpack(">H", data[at + 2 : at + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack(">HH", data[at + 5 : at + 9])
            return width, height
        at += 2 + length
    return None


class EnablingAnEntity(RealHaTest):
    def test_a_restart_is_needed_when_home_assistant_says_so(self):
        # A helper made through the API has no config entry: Home Assistant can enable its entity
        # only at its next start.
        created = self.ws({"type": "input_boolean/create", "name": "Misled Enabled"})
        entity_id = "input_boolean.misled_enabled"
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


class CameraImage(RealHaTest):
    def test_the_size_reported_is_the_size_of_the_image_sent(self):
        answer = self.call("ha_get_camera_image", {"entity_id": "camera.demo_camera", "width": 160, "height": 120})
        image = base64.b64decode(answer.content[0]["data"])
        own = jpeg_size(image)
        self.assertIsNotNone(own, "the demo camera's snapshot is not a JPEG")
        self.assertEqual((answer["width"], answer["height"]), own)
        self.assertEqual(answer["size_bytes"], len(image))
        # What Home Assistant itself sends for that request has the same size.
        direct = self.ha.rest("GET", "/api/camera_proxy/camera.demo_camera?width=160&height=120")
        self.assertEqual(jpeg_size(direct), own)


class SupervisorOnCore(RealHaTest):
    def test_the_supervisor_tools_say_a_supervisor_is_needed(self):
        with self.assertRaises(WsError) as refused:
            self.ws({"type": "supervisor/api", "endpoint": "/addons", "method": "get"})
        self.assertEqual(refused.exception.error["code"], "unknown_command")

        for tool, args in [
            ("ha_get_addon", {}),
            ("ha_get_addon", {"slug": "core_mosquitto"}),
            ("ha_call_addon_api", {"slug": "core_mosquitto", "path": "/status"}),
        ]:
            answer = self.assert_fails(tool, args)
            self.assertIn("Supervisor is not available", answer.text, tool)
            self.assertIn("Home Assistant OS or a Supervised installation", answer.text, tool)


class LongReleaseNotes(RealHaTest):
    def test_notes_cut_at_the_limit_say_so(self):
        # An update whose release page is on the GitHub of a local server (DOMOBRIDGE_TEST_LOOPBACK),
        # whose changelog is longer than the 2 MiB that are read of it.
        changelog = "# Changelog\n" + "- a change that is described at some length\n" * 60000
        self.assertGreater(len(changelog), 2 * 1024 * 1024)
        files = FileServer({"owner/repo/1.1.0/CHANGELOG.md": changelog})
        bridge = Domobridge(SESSION.binary, self.ha.url, self.ha.token, {"DOMOBRIDGE_TEST_LOOPBACK": files.url})
        entity_id = "update.misled_long_notes"
        try:
            self.ha.rest("POST", "/api/states/" + entity_id, {
                "state": "on",
                "attributes": {"installed_version": "1.0.0", "latest_version": "1.1.0",
                               "release_url": files.url + "/owner/repo/releases/tag/1.1.0"},
            })
            self.assertEqual(self.state(entity_id)["attributes"]["latest_version"], "1.1.0")
            answer = bridge.call("ha_get_updates", {"entity_id": entity_id})
            self.assertTrue(answer.ok, answer)
            self.assertEqual(answer["release_notes_source"], "github_raw")
            self.assertEqual(len(answer["release_notes"].encode()), 2 * 1024 * 1024)
            self.assertIs(answer["release_notes_truncated"], True)
            self.assertIn("longer than 2097152 bytes", answer["release_notes_note"])
        finally:
            bridge.stop()
            files.stop()
            self.ha.rest("DELETE", "/api/states/" + entity_id)


class YamlHelper(RealHaTest):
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

"""Device control, checked by the demo entities' states and attributes afterwards; camera images,
templates, history and logs against what Home Assistant itself answers."""

import base64
import struct
import urllib.parse
from pathlib import Path

import homeassistant.components

from base import RealHaTest
from harness import HttpError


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


class ServiceCalls(RealHaTest):
    def test_light_brightness(self):
        self.call("ha_call_service", {"domain": "light", "service": "turn_on", "entity_id": "light.bed_light",
                                      "data": {"brightness": 128}})
        state = self.wait_state("light.bed_light", lambda s: s["state"] == "on")
        self.assertEqual(state["attributes"]["brightness"], 128)
        self.call("ha_call_service", {"domain": "light", "service": "turn_off", "entity_id": "light.bed_light"})
        self.wait_state("light.bed_light", lambda s: s["state"] == "off")

    # domain, service, entity, data, attribute and the value it must reach.
    ATTRIBUTE_CHANGES = [
        ("cover", "set_cover_position", "cover.hall_window", {"position": 40}, "current_position", 40),
        ("climate", "set_temperature", "climate.hvac", {"temperature": 23}, "temperature", 23),
        ("fan", "set_percentage", "fan.living_room_fan", {"percentage": 33}, "percentage", 33),
        ("media_player", "volume_set", "media_player.living_room", {"volume_level": 0.3}, "volume_level", 0.3),
    ]

    def test_attribute_changes(self):
        for domain, service, entity_id, data, attribute, value in self.ATTRIBUTE_CHANGES:
            with self.subTest(service=f"{domain}.{service}"):
                self.call("ha_call_service", {"domain": domain, "service": service, "entity_id": entity_id,
                                              "data": data, "wait": False})
                self.wait_state(entity_id, lambda s: s["attributes"].get(attribute) == value, limit=30)

    def test_lock_and_unlock(self):
        self.call("ha_call_service", {"domain": "lock", "service": "lock", "entity_id": "lock.kitchen_door"})
        self.wait_state("lock.kitchen_door", lambda s: s["state"] == "locked")
        self.call("ha_call_service", {"domain": "lock", "service": "unlock", "entity_id": "lock.kitchen_door"})
        self.wait_state("lock.kitchen_door", lambda s: s["state"] == "unlocked")

    def test_service_with_response(self):
        result = self.call("ha_call_service", {"domain": "weather", "service": "get_forecasts",
                                               "entity_id": "weather.demo_weather_south",
                                               "data": {"type": "daily"}, "return_response": True})
        self.assertIn("forecast", result.text)

    def test_unknown_service_fails(self):
        self.assert_fails("ha_call_service", {"domain": "light", "service": "no_such_service",
                                              "entity_id": "light.bed_light"})

    def test_bulk_control_and_operation_status(self):
        result = self.call("ha_bulk_control", {"operations": [
            {"entity_id": "light.kitchen_lights", "action": "off"},
            {"entity_id": "switch.ac", "domain": "switch", "service": "turn_off"},
        ]})
        self.wait_state("light.kitchen_lights", lambda s: s["state"] == "off")
        self.wait_state("switch.ac", lambda s: s["state"] == "off")
        status = self.call("ha_get_operation_status", {"operation_id": ",".join(result["operation_ids"])})
        for operation_id in result["operation_ids"]:
            self.assertIn(operation_id, status.text)
        self.call("ha_bulk_control", {"parallel": False, "operations": [
            {"entity_id": "light.kitchen_lights", "action": "on"},
            {"entity_id": "switch.ac", "action": "on"},
        ]})
        self.wait_state("light.kitchen_lights", lambda s: s["state"] == "on")
        self.wait_state("switch.ac", lambda s: s["state"] == "on")

    def test_a_cover_position_is_verified_by_its_attribute(self):
        result = self.call("ha_call_service", {"domain": "cover", "service": "set_cover_position",
                                               "entity_id": "cover.hall_window", "data": {"position": 70}})
        self.assertTrue(result["state_change_verified"], result)
        self.assertEqual(self.state("cover.hall_window")["attributes"]["current_position"], 70)

    def test_a_target_temperature_is_verified_by_its_attribute(self):
        result = self.call("ha_call_service", {"domain": "climate", "service": "set_temperature",
                                               "entity_id": "climate.hvac", "data": {"temperature": 24}})
        self.assertTrue(result["state_change_verified"], result)
        self.assertEqual(self.state("climate.hvac")["attributes"]["temperature"], 24)


class CameraImages(RealHaTest):
    def test_snapshot_is_the_cameras_image(self):
        # The demo camera shows its four pictures in turn, one a request.
        folder = Path(homeassistant.components.__path__[0]) / "demo"
        pictures = [(folder / f"demo_{n}.jpg").read_bytes() for n in range(4)]
        result = self.bridge.call("ha_get_camera_image", {"entity_id": "camera.demo_camera"})
        self.assertFalse(result.is_error, result)
        [image] = [c for c in result.content if c.get("type") == "image"]
        self.assertEqual(image["mimeType"], "image/jpeg")
        self.assertIn(base64.b64decode(image["data"]), pictures)

    def test_scaled_snapshot_is_a_smaller_jpeg(self):
        result = self.bridge.call("ha_get_camera_image",
                                  {"entity_id": "camera.demo_camera", "width": 160, "height": 120})
        self.assertFalse(result.is_error, result)
        [image] = [c for c in result.content if c.get("type") == "image"]
        data = base64.b64decode(image["data"])
        self.assertEqual(data[:2], b"\xff\xd8")
        folder = Path(homeassistant.components.__path__[0]) / "demo"
        smallest = min(len((folder / f"demo_{n}.jpg").read_bytes()) for n in range(4))
        self.assertLess(len(data), smallest)

    def test_not_a_camera_fails(self):
        self.assert_fails("ha_get_camera_image", {"entity_id": "light.bed_light"})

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


class Templates(RealHaTest):
    def test_rendering_matches_home_assistant(self):
        template = "{{ states('sensor.outside_humidity') }} {{ state_attr('light.bed_light', 'friendly_name') }}"
        truth = self.ha.rest("POST", "/api/template", {"template": template}).decode()
        result = self.call("ha_eval_template", {"template": template})
        self.assertEqual(result["result"], truth)

    def test_a_warning_does_not_hide_the_rendering(self):
        # An undefined variable makes Home Assistant send a warning event before the rendering.
        template = "{{ realha_undefined_variable }}rendered"
        truth = self.ha.rest("POST", "/api/template", {"template": template})
        result = self.call("ha_eval_template", {"template": template})
        self.assertEqual(result["result"], truth.decode())

    def test_an_error_is_a_failure_with_home_assistants_text(self):
        template = "{{ 1 / 0 }}"
        with self.assertRaises(HttpError) as refused:
            self.ha.rest("POST", "/api/template", {"template": template})
        self.assertIn("division by zero", refused.exception.body)
        result = self.assert_fails("ha_eval_template", {"template": template})
        self.assertIn("division by zero", result.text)


class HistoryAndLogs(RealHaTest):
    def test_history_of_a_change(self):
        self.ha.rest("POST", "/api/services/switch/toggle", {"entity_id": "switch.decorative_lights"})
        self.ha.rest("POST", "/api/services/switch/toggle", {"entity_id": "switch.decorative_lights"})
        result = self.call("ha_get_history", {"entity_id": "switch.decorative_lights", "start_time": "1h"})
        self.assertIn("switch.decorative_lights", result.text)
        stats = self.call_any("ha_get_history", {"entity_id": "sensor.outside_temperature", "source": "statistics",
                                                 "start_time": "1h", "period": "5minute"})
        self.assertTrue(stats.text)

    def test_logbook_entries(self):
        self.ha.rest("POST", "/api/services/light/toggle", {"entity_id": "light.living_room_rgbww_lights"})
        # The logbook reads the database, which the recorder fills a moment later.
        self.ha.wait_for(lambda: self.ha.rest(
            "GET", "/api/logbook?entity=" + urllib.parse.quote("light.living_room_rgbww_lights")),
            limit=30, what="a logbook entry")
        result = self.call("ha_get_logs", {"source": "logbook", "entity_id": "light.living_room_rgbww_lights"})
        self.assertGreater(result["data"]["total_entries"], 0)

    def test_system_log_and_error_log(self):
        system = self.call("ha_get_logs", {"source": "system"})
        self.assertIn("entries", system.text)
        error_log = self.call("ha_get_logs", {"source": "error_log", "limit": 5})
        self.assertTrue(error_log.text)

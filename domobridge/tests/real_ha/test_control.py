"""Device control, checked by the demo entities' states and attributes afterwards; camera images,
templates, history and logs against what Home Assistant itself answers."""

import base64
import datetime
import json
import struct
import time
import urllib.parse
import uuid
from pathlib import Path

import homeassistant.components

from base import RealHaTest, iso_seconds, utc_text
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


def forecasts_to_the_minute(response: dict) -> dict:
    """A get_forecasts response with each forecast's time cut to the minute: the demo weather stamps
    its forecasts with the seconds of the moment it is asked."""
    return {
        entity: {**answer, "forecast": [{**f, "datetime": f["datetime"][:16]} for f in answer["forecast"]]}
        for entity, answer in response.items()
    }


class ServiceCalls(RealHaTest):
    def timed_call(self, args: dict):
        """ha_call_service with `args`; prints how long the answer took (the wait included) and when
        Home Assistant showed the entity's last change, counted from the call."""
        started_wall, started = time.time(), time.monotonic()
        result = self.call("ha_call_service", args)
        elapsed = time.monotonic() - started
        changed = datetime.datetime.fromisoformat(self.state(args["entity_id"])["last_updated"]).timestamp() - started_wall
        print(f"\n  ha_call_service {args['domain']}.{args['service']} {args.get('data')}: answered in "
              f"{elapsed:.2f} s, entity last updated at {changed:.2f} s", flush=True)
        return result

    def assert_verified(self, result, state: str):
        self.assertIs(result["state_change_verified"], True, result)
        self.assertEqual(result["verified_state"], state)

    def set_light(self, entity_id: str, on: bool, brightness: int | None = None):
        """Puts a light in a state through Home Assistant itself and waits until it shows it."""
        data = {"entity_id": entity_id}
        if on and brightness is not None:
            data["brightness"] = brightness
        self.ha.rest("POST", f"/api/services/light/turn_{'on' if on else 'off'}", data)
        self.wait_state(entity_id, lambda s: s["state"] == ("on" if on else "off")
                        and (brightness is None or s["attributes"]["brightness"] == brightness))

    def keep_light(self, entity_id: str):
        """Puts the light back as it is now when the test ends."""
        before = self.state(entity_id)
        on = before["state"] == "on"
        self.addCleanup(self.set_light, entity_id, on, before["attributes"].get("brightness") if on else None)

    def test_toggle_with_a_brightness_turns_a_light_that_is_on_off(self):
        self.keep_light("light.bed_light")
        self.set_light("light.bed_light", True, 200)
        result = self.timed_call({"domain": "light", "service": "toggle", "entity_id": "light.bed_light",
                                  "data": {"brightness": 128}})
        self.assert_verified(result, "off")
        self.assertEqual(self.state("light.bed_light")["state"], "off")

    def test_turn_on_with_a_brightness_of_a_light_that_is_off(self):
        self.keep_light("light.bed_light")
        self.set_light("light.bed_light", False)
        result = self.timed_call({"domain": "light", "service": "turn_on", "entity_id": "light.bed_light",
                                  "data": {"brightness": 128}})
        self.assert_verified(result, "on")
        state = self.state("light.bed_light")
        self.assertEqual((state["state"], state["attributes"]["brightness"]), ("on", 128))

    # A demo light shows the change by the time the call returns; the slow light a moment later.
    LIGHTS_THAT_ARE_ON = ("light.bed_light", "light.realha_slow_light")

    # brightness_pct given to a light that is on -> the state and brightness Home Assistant then shows:
    # round(50 * 255 / 100), a half rounded to even; 0 turns the light off.
    BRIGHTNESS_PCT = [(50, "on", 128), (0, "off", None)]

    def test_turn_on_with_a_brightness_pct_of_a_light_that_is_on(self):
        for entity_id in self.LIGHTS_THAT_ARE_ON:
            for pct, expected, brightness in self.BRIGHTNESS_PCT:
                with self.subTest(entity_id=entity_id, brightness_pct=pct):
                    self.keep_light(entity_id)
                    self.set_light(entity_id, True, 200)
                    result = self.timed_call({"domain": "light", "service": "turn_on", "entity_id": entity_id,
                                              "data": {"brightness_pct": pct}})
                    self.assert_verified(result, expected)
                    state = self.state(entity_id)
                    self.assertEqual((state["state"], state["attributes"].get("brightness")), (expected, brightness))

    # The demo covers move 10 a second and stop at a multiple of 10: a value one short of the next
    # stop lands on that stop, as a real device rounds. Service, entity, data member, attribute.
    COVER_MOVES = [
        ("set_cover_position", "cover.hall_window", "position", "current_position"),
        ("set_cover_tilt_position", "cover.living_room_window", "tilt_position", "current_tilt_position"),
    ]

    def test_a_cover_position_and_tilt_are_verified_as_the_cover_rounds_them(self):
        for service, entity_id, member, attribute in self.COVER_MOVES:
            with self.subTest(service=service):
                before = self.state(entity_id)["attributes"][attribute]
                self.addCleanup(self.set_attribute, "cover", service, entity_id, {member: before}, attribute, before)
                stop = before + 10 if before <= 80 else before - 10
                asked = stop - 1 if stop > before else stop + 1
                result = self.timed_call({"domain": "cover", "service": service, "entity_id": entity_id,
                                          "data": {member: asked}})
                self.assertIs(result["state_change_verified"], True, result)
                self.assertEqual(self.state(entity_id)["attributes"][attribute], stop)

    def set_attribute(self, domain: str, service: str, entity_id: str, data: dict, attribute: str, value):
        """Sets an attribute through Home Assistant itself and waits until the entity shows it."""
        self.ha.rest("POST", f"/api/services/{domain}/{service}", {"entity_id": entity_id, **data})
        self.wait_state(entity_id, lambda s: s["attributes"].get(attribute) == value, limit=30)

    def test_a_target_temperature_is_verified_as_the_thermostat_shows_it(self):
        before = self.state("climate.hvac")["attributes"]["temperature"]
        self.addCleanup(self.set_attribute, "climate", "set_temperature", "climate.hvac", {"temperature": before},
                        "temperature", before)
        # Home Assistant shows a Celsius target in tenths: 23.25 becomes 23.2.
        result = self.timed_call({"domain": "climate", "service": "set_temperature", "entity_id": "climate.hvac",
                                  "data": {"temperature": 23.25}})
        self.assert_verified(result, self.state("climate.hvac")["state"])
        self.assertAlmostEqual(self.state("climate.hvac")["attributes"]["temperature"], 23.25, delta=0.1)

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
                self.addCleanup(self.restore, self.state(entity_id), domain, service, data, attribute)
                self.call("ha_call_service", {"domain": domain, "service": service, "entity_id": entity_id,
                                              "data": data, "wait": False})
                self.wait_state(entity_id, lambda s: s["attributes"].get(attribute) == value, limit=30)

    def restore(self, before: dict, domain: str, service: str, data: dict, attribute: str):
        """Gives the entity back the attribute it had (a fan that was off, without a speed, goes off)."""
        value = before["attributes"].get(attribute)
        if value is None:
            self.ha.rest("POST", f"/api/services/{domain}/turn_off", {"entity_id": before["entity_id"]})
            self.wait_state(before["entity_id"], lambda s: s["state"] == before["state"])
            return
        (member,) = data
        self.set_attribute(domain, service, before["entity_id"], {member: value}, attribute, value)

    def test_an_entity_home_assistant_does_not_have_is_not_found_where_the_call_is_awaited(self):
        # Home Assistant itself answers this call with success and changes nothing.
        missing = "light.realha_no_such_light"
        self.assert_fails("ha_call_service", {"domain": "light", "service": "turn_on", "entity_id": missing},
                          code="ENTITY_NOT_FOUND", message=f"Entity '{missing}' not found")
        self.assertIsNone(self.state(missing))

    def test_purging_the_recorded_states_of_an_entity_that_is_gone(self):
        # Purging what the recorder kept of entities that no longer exist is what the service is for.
        gone = "sensor.realha_gone"
        start = utc_text(datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=10))
        command = {"type": "history/history_during_period", "start_time": start, "entity_ids": [gone],
                   "minimal_response": True, "no_attributes": True}
        for value in ("1", "2"):
            self.ha.rest("POST", f"/api/states/{gone}", {"state": value})
        self.ha.wait_for(lambda: len(self.ws(command).get(gone, [])) >= 2, limit=30, what=f"{gone} in the history")
        self.ha.rest("DELETE", f"/api/states/{gone}")
        self.assertIsNone(self.state(gone))

        result = self.call("ha_call_service", {"domain": "recorder", "service": "purge_entities", "entity_id": gone})
        self.assertEqual((result["service_called"], result["result"]), (True, []))
        self.ha.wait_for(lambda: self.ws(command).get(gone) is None, limit=30, what=f"{gone} purged from the history")

    def test_lock_and_unlock(self):
        for service, state in (("lock", "locked"), ("unlock", "unlocked")):
            with self.subTest(service=service):
                result = self.call("ha_call_service", {"domain": "lock", "service": service,
                                                       "entity_id": "lock.kitchen_door"})
                self.assert_verified(result, state)
                self.assertEqual(self.state("lock.kitchen_door")["state"], state)

    def test_service_with_response(self):
        data = {"entity_id": "weather.demo_weather_south", "type": "daily"}
        result = self.call("ha_call_service", {"domain": "weather", "service": "get_forecasts",
                                               "entity_id": "weather.demo_weather_south",
                                               "data": {"type": "daily"}, "return_response": True})
        truth = self.ha.rest("POST", "/api/services/weather/get_forecasts?return_response", data)
        self.assertEqual(forecasts_to_the_minute(result["service_response"]),
                         forecasts_to_the_minute(truth["service_response"]))
        self.assertTrue(truth["service_response"]["weather.demo_weather_south"]["forecast"])

    def test_unknown_service_fails(self):
        result = self.assert_fails("ha_call_service", {"domain": "light", "service": "no_such_service",
                                                       "entity_id": "light.bed_light"})
        error = result["error"]
        self.assertEqual(error["code"], "SERVICE_INVALID_DATA")
        self.assertTrue(error["message"].startswith("Service call 'light.no_such_service' failed: HTTP 400 "),
                        error["message"])
        self.assertEqual((result["domain"], result["service"], result["entity_id"]),
                         ("light", "no_such_service", "light.bed_light"))

    def test_bulk_control_and_operation_status(self):
        result = self.call("ha_bulk_control", {"operations": [
            {"entity_id": "light.kitchen_lights", "action": "off"},
            {"entity_id": "switch.ac", "domain": "switch", "service": "turn_off"},
        ]})
        self.wait_state("light.kitchen_lights", lambda s: s["state"] == "off")
        self.wait_state("switch.ac", lambda s: s["state"] == "off")
        self.assertEqual([(r["entity_id"], r["status"], r["command_sent"]) for r in result["results"]],
                         [("light.kitchen_lights", "completed", True), ("switch.ac", "completed", True)])
        status = self.call("ha_get_operation_status", {"operation_id": ",".join(result["operation_ids"])})
        self.assertEqual(
            [(o["operation_id"], o["entity_id"], o["action"], o["status"]) for o in status["operations"]],
            [(result["operation_ids"][0], "light.kitchen_lights", "light.turn_off", "completed"),
             (result["operation_ids"][1], "switch.ac", "switch.turn_off", "completed")])
        self.call("ha_bulk_control", {"parallel": False, "operations": [
            {"entity_id": "light.kitchen_lights", "action": "on"},
            {"entity_id": "switch.ac", "action": "on"},
        ]})
        self.wait_state("light.kitchen_lights", lambda s: s["state"] == "on")
        self.wait_state("switch.ac", lambda s: s["state"] == "on")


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
        self.assert_fails("ha_get_camera_image", {"entity_id": "light.bed_light"}, code="ENTITY_DOMAIN_MISMATCH",
                          message="Entity light.bed_light is not a camera entity. Domain is 'light', "
                                  "expected 'camera'.")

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
        reason = json.loads(refused.exception.body)["message"].removeprefix("Error rendering template: ")
        self.assertEqual(reason, "ZeroDivisionError: division by zero")
        self.assert_fails("ha_eval_template", {"template": template}, rpc_code=-32603,
                          message="Template error: " + reason)


COMPACT_LOGBOOK_MEMBERS = {"when", "name", "state", "domain", "source", "message", "entity_id", "context_id"}


class History(RealHaTest):
    def test_state_changes_are_home_assistants_history(self):
        entity_id = "switch.decorative_lights"
        start = utc_text(datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=10))
        for _ in range(2):
            before = self.state(entity_id)["state"]
            self.ha.rest("POST", "/api/services/switch/toggle", {"entity_id": entity_id})
            self.wait_state(entity_id, lambda s, before=before: s["state"] != before)
        end = utc_text(datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=1))
        command = {"type": "history/history_during_period", "start_time": start, "end_time": end,
                   "entity_ids": [entity_id], "minimal_response": False, "significant_changes_only": True,
                   "no_attributes": False}
        # The history reads the database, which the recorder fills a moment later.
        rows = self.ha.wait_for(lambda: (lambda r: r if len(r) >= 3 else None)(self.ws(command).get(entity_id, [])),
                                limit=30, what="the two changes in the history")

        answer = self.call("ha_get_history", {"entity_id": entity_id, "start_time": start, "end_time": end})
        [entity] = answer["data"]["entities"]
        self.assertEqual((entity["entity_id"], entity["count"], entity["total_available"], entity["truncated"]),
                         (entity_id, len(rows), len(rows), False))
        self.assertEqual([(r["state"], r["attributes"]) for r in entity["states"]], [(r["s"], r["a"]) for r in rows])
        for row, truth in zip(entity["states"], rows):
            self.assertAlmostEqual(iso_seconds(row["last_updated"]), truth["lu"], delta=1e-6)
            self.assertAlmostEqual(iso_seconds(row["last_changed"]), truth.get("lc", truth["lu"]), delta=1e-6)
        self.assertEqual(answer["data"]["period"], {"start": start, "end": end})

    def seed_statistics(self, statistic_id: str, start: datetime.datetime, hours: int) -> None:
        """Hourly statistics imported into the recorder, as long-term statistics compiled from the
        sensor's states would be (they are compiled only hourly, so a fresh run has none)."""
        stats = [{"start": utc_text(start + datetime.timedelta(hours=n)), "mean": 10.0 + n, "min": 4.5 + n,
                  "max": 16.25 + n} for n in range(hours)]
        self.ws({"type": "recorder/import_statistics", "stats": stats, "metadata": {
            "has_mean": True, "has_sum": False, "name": None, "source": "recorder", "statistic_id": statistic_id,
            "unit_of_measurement": self.state(statistic_id)["attributes"]["unit_of_measurement"]}})

    def test_statistics_are_home_assistants_statistics(self):
        statistic_id = "sensor.outside_temperature"
        self.assertEqual(self.state(statistic_id)["attributes"]["state_class"], "measurement")
        # A window of whole hours that ended an hour ago: the recorder's own hourly compiling adds
        # nothing to it while the test runs.
        hour = datetime.datetime.now(datetime.timezone.utc).replace(minute=0, second=0, microsecond=0)
        start, end = hour - datetime.timedelta(hours=6), hour - datetime.timedelta(hours=1)
        self.seed_statistics(statistic_id, start, 5)

        def statistics(types=None):
            command = {"type": "recorder/statistics_during_period", "start_time": utc_text(start),
                       "end_time": utc_text(end), "period": "hour", "statistic_ids": [statistic_id]}
            if types is not None:
                command["types"] = types
            return self.ws(command).get(statistic_id, [])

        self.ha.wait_for(lambda: len(statistics()) == 5, limit=30, what="the imported statistics")
        for types in (None, ["max", "mean"]):
            with self.subTest(types=types):
                rows = statistics(types)
                args = {"entity_id": statistic_id, "source": "statistics", "period": "hour",
                        "start_time": utc_text(start), "end_time": utc_text(end)}
                if types is not None:
                    args["statistic_types"] = types
                answer = self.call("ha_get_history", args)["data"]
                in_effect = types or ["mean", "min", "max", "sum", "state", "change"]
                self.assertEqual((answer["source"], answer["period_type"], answer["statistic_types"]),
                                 ("statistics", "hour", in_effect))
                self.assertEqual(answer["time_range"], {"start": utc_text(start), "end": utc_text(end)})
                self.assertNotIn("warnings", answer)
                [entity] = answer["entities"]
                expected = [{"start": r["start"], **{t: r[t] for t in in_effect if t in r}} for r in rows]
                self.assertEqual(entity["statistics"], expected)
                self.assertEqual([r["mean"] for r in entity["statistics"]], [10.0 + n for n in range(5)])
                self.assertEqual((entity["entity_id"], entity["period"], entity["count"]), (statistic_id, "hour", 5))
                self.assertEqual(entity["unit_of_measurement"],
                                 next((r["unit_of_measurement"] for r in rows if "unit_of_measurement" in r), None))

    def test_an_entity_without_statistics_is_named_in_a_warning(self):
        answer = self.call("ha_get_history", {"entity_id": "light.bed_light", "source": "statistics"})["data"]
        [entity] = answer["entities"]
        self.assertEqual((entity["statistics"], entity["count"]), ([], 0))
        self.assertEqual(answer["warnings"], [
            "No statistics found for: light.bed_light. These entities may not have state_class attribute or may "
            "not have recorded data yet."])


class Logs(RealHaTest):
    def test_logbook_entries_are_home_assistants_logbook(self):
        entity_id = "light.living_room_rgbww_lights"
        before = self.state(entity_id)["state"]
        self.ha.rest("POST", "/api/services/light/toggle", {"entity_id": entity_id})
        self.wait_state(entity_id, lambda s: s["state"] != before)
        # The logbook reads the database, which the recorder fills a moment later.
        self.ha.wait_for(lambda: any(e.get("state") != before for e in self.ha.rest(
            "GET", "/api/logbook?entity=" + urllib.parse.quote(entity_id))), limit=30, what="the logbook entry")

        def truth(answer: dict) -> list[dict]:
            """Home Assistant's logbook for the window the answer read."""
            query = urllib.parse.urlencode({"entity": entity_id, "end_time": answer["end_time"]})
            return self.ha.rest("GET", f"/api/logbook/{urllib.parse.quote(answer['start_time'])}?{query}")

        full = self.call("ha_get_logs", {"source": "logbook", "entity_id": entity_id, "compact": False})["data"]
        entries = truth(full)
        self.assertTrue(any(e["state"] != before for e in entries), entries)
        self.assertEqual(full["entries"], entries[:20])
        self.assertEqual((full["total_entries"], full["returned_entries"]), (len(entries), min(len(entries), 20)))

        # By default each entry keeps only its essential members.
        compact = self.call("ha_get_logs", {"source": "logbook", "entity_id": entity_id})["data"]
        self.assertEqual(compact["entries"], [{k: v for k, v in e.items() if k in COMPACT_LOGBOOK_MEMBERS}
                                              for e in truth(compact)[:20]])

    def write_log_lines(self, logger: str, lines: list[tuple[str, str]]) -> None:
        for level, message in lines:
            self.ha.rest("POST", "/api/services/system_log/write",
                         {"message": message, "level": level, "logger": logger})

    def test_system_log_entries_are_home_assistants(self):
        marker = f"realha-system-{uuid.uuid4().hex[:12]}"
        logger = f"realha.tests.{marker}"
        self.write_log_lines(logger, [("error", f"{marker} first"), ("error", f"{marker} second")])
        entry = self.ha.wait_for(lambda: next((e for e in self.ws({"type": "system_log/list"})
                                               if e["name"] == logger and e["count"] == 2), None),
                                 what="the system log entry")
        answer = self.call("ha_get_logs", {"source": "system", "search": marker.upper()})
        self.assertEqual(answer["entries"], [entry])
        self.assertEqual(entry["message"], [f"{marker} first", f"{marker} second"])
        self.assertEqual((answer["total_entries"], answer["returned_entries"]), (1, 1))

    def test_error_log_lines_are_the_end_of_home_assistants_log(self):
        marker = f"realha-tail-{uuid.uuid4().hex[:12]}"
        self.write_log_lines("realha.tests", [("error", f"{marker} one"), ("warning", f"{marker} two"),
                                              ("error", f"{marker} three")])

        def marked_lines():
            text = self.ha.rest("GET", "/api/error_log").decode()
            lines = [line for line in text.splitlines() if marker in line]
            return lines if len(lines) == 3 else None

        lines = self.ha.wait_for(marked_lines, what="the three lines in the log file")
        answer = self.call("ha_get_logs", {"source": "error_log", "search": marker.upper(), "limit": 2})
        self.assertEqual(answer["log"], "\n".join(lines[1:]))
        self.assertEqual((answer["total_lines"], answer["returned_lines"], answer["limit"]), (3, 2, 2))
        errors = self.call("ha_get_logs", {"source": "error_log", "search": marker, "level": "error"})
        self.assertEqual(errors["log"], "\n".join([lines[0], lines[2]]))
        self.assertIn(" ERROR ", lines[0])
        self.assertIn(" WARNING ", lines[1])

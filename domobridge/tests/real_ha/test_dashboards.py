"""Dashboards and dashboard resources, checked against Home Assistant's Lovelace commands."""

from base import RealHaTest, ws_failure_text
from harness import WsError

VIEWS = {"views": [{"title": "Main", "cards": [{"type": "tile", "entity": "light.bed_light"},
                                               {"type": "heading", "heading": "Realha heading"}]}]}


class Dashboards(RealHaTest):
    def listed(self, url_path):
        return next((d for d in self.ws({"type": "lovelace/dashboards/list"}) if d["url_path"] == url_path), None)

    def saved_config(self, url_path):
        return self.ws({"type": "lovelace/config", "url_path": url_path})

    def test_create_read_update_delete(self):
        self.call("ha_config_set_dashboard", {"dashboard_id": "realha-dash", "title": "Realha Dash",
                                              "icon": "mdi:home", "config": VIEWS})
        dashboard = self.listed("realha-dash")
        self.assertEqual((dashboard["title"], dashboard["icon"]), ("Realha Dash", "mdi:home"))
        self.assertEqual(self.saved_config("realha-dash"), VIEWS)

        listed = self.call("ha_config_get_dashboard", {"list_only": True})
        self.assertEqual(listed["dashboards"], self.ws({"type": "lovelace/dashboards/list"}))
        self.assertIn("realha-dash", [d["url_path"] for d in listed["dashboards"]])
        read = self.call("ha_config_get_dashboard", {"dashboard_id": "realha-dash"})
        self.assertEqual(read["config"], VIEWS)
        found = self.call("ha_config_get_dashboard", {"dashboard_id": "realha-dash", "entity_id": "light.bed_light"})
        self.assertEqual([m["card_index"] for m in found["matches"]], [0])
        found = self.call("ha_config_get_dashboard", {"dashboard_id": "realha-dash", "heading": "realha"})
        self.assertEqual([m["card_index"] for m in found["matches"]], [1])

        # A targeted edit under the hash just read.
        self.call("ha_config_set_dashboard", {
            "dashboard_id": "realha-dash", "config_hash": read["config_hash"],
            "python_transform": "config['views'][0]['cards'][0]['name'] = 'Bed'"})
        self.assertEqual(self.saved_config("realha-dash")["views"][0]["cards"][0]["name"], "Bed")

        # A stale hash saves nothing.
        self.assert_fails("ha_config_set_dashboard", {
            "dashboard_id": "realha-dash", "config_hash": read["config_hash"],
            "python_transform": "config['views'][0]['title'] = 'Stale'"},
            code="SERVICE_CALL_FAILED", message="Dashboard modified since last read (conflict)")
        self.assertEqual(self.saved_config("realha-dash")["views"][0]["title"], "Main")

        self.call("ha_config_set_dashboard", {"dashboard_id": "realha-dash", "title": "Realha Dash 2",
                                              "show_in_sidebar": False})
        dashboard = self.listed("realha-dash")
        self.assertEqual((dashboard["title"], dashboard["show_in_sidebar"]), ("Realha Dash 2", False))

        self.call("ha_config_delete_dashboard", {"dashboard_id": "realha-dash"})
        self.assertIsNone(self.listed("realha-dash"))
        with self.assertRaises(WsError):
            self.saved_config("realha-dash")

    def test_the_default_dashboard_without_a_saved_config_is_refused_as_home_assistant_refuses_it(self):
        # Until a configuration is saved, the frontend makes the default dashboard up from the
        # entities, and Home Assistant has no configuration to give.
        refusal = self.refusal({"type": "lovelace/config"})
        self.assertEqual(refusal["code"], "config_not_found")
        for dashboard_id in ("lovelace", "default"):
            with self.subTest(dashboard_id=dashboard_id):
                answer = self.assert_fails(
                    "ha_config_get_dashboard", {"dashboard_id": dashboard_id}, code="SERVICE_CALL_FAILED",
                    message="Failed to get dashboard: " + ws_failure_text("lovelace/config", refusal))
                self.assertEqual((answer["action"], answer["url_path"]), ("get", dashboard_id))

    def test_the_default_dashboard_is_read_once_saved(self):
        self.ws({"type": "lovelace/config/save", "config": VIEWS})
        try:
            for dashboard_id in ("lovelace", "default"):
                with self.subTest(dashboard_id=dashboard_id):
                    read = self.call("ha_config_get_dashboard", {"dashboard_id": dashboard_id})
                    self.assertEqual((read["url_path"], read["config"]), (dashboard_id, self.ws({"type": "lovelace/config"})))
                    self.assertEqual(read["config"], VIEWS)
        finally:
            self.ws({"type": "lovelace/config/delete"})
        with self.assertRaises(WsError):
            self.ws({"type": "lovelace/config"})


class DashboardResources(RealHaTest):
    def stored(self, resource_id):
        return next((r for r in self.ws({"type": "lovelace/resources"}) if r["id"] == resource_id), None)

    def test_create_read_update_delete(self):
        made = self.call("ha_config_set_dashboard_resource", {"url": "/local/realha.js", "resource_type": "module"})
        resource_id = made["resource_id"]
        self.assertEqual(self.stored(resource_id), {"id": resource_id, "url": "/local/realha.js", "type": "module"})
        listed = self.call("ha_config_list_dashboard_resources", {})
        self.assertEqual(listed["resources"], self.ws({"type": "lovelace/resources"}))
        self.assertIn(resource_id, [r["id"] for r in listed["resources"]])

        self.call("ha_config_set_dashboard_resource",
                  {"resource_id": resource_id, "url": "/local/realha.css", "resource_type": "css"})
        self.assertEqual(self.stored(resource_id), {"id": resource_id, "url": "/local/realha.css", "type": "css"})

        self.call("ha_config_delete_dashboard_resource", {"resource_id": resource_id})
        self.assertIsNone(self.stored(resource_id))

    def test_inline_content_needs_an_origin(self):
        before = self.ws({"type": "lovelace/resources"})
        self.assert_fails("ha_config_set_dashboard_resource", {"content": "console.log('realha')"},
                          code="RESOURCE_PERMISSION_DENIED",
                          message="Inline resources are not configured: the server has no inline-resource origin. "
                                  "Set INLINE_RESOURCE_BASE_URL to the https:// origin that serves inline dashboard "
                                  "resources and restart the server.")
        self.assertEqual(self.ws({"type": "lovelace/resources"}), before)

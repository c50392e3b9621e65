"""What needs a Supervisor, HACS or the companion component: on a core install each such tool is
answered, as a failure, and changes nothing."""

from base import RealHaTest
from harness import WsError

# tool, arguments
NEEDS_MORE_THAN_CORE = [
    ("ha_get_addon", {}),
    ("ha_get_addon", {"slug": "core_ssh"}),
    ("ha_call_addon_api", {"slug": "core_ssh", "path": "/info"}),
    ("ha_get_logs", {"source": "supervisor", "slug": "core_ssh"}),
    ("ha_hacs_search", {"query": "card"}),
    ("ha_hacs_repository_info", {"repository_id": "owner/repo"}),
    ("ha_hacs_add_repository", {"repository": "owner/repo", "category": "integration"}),
    ("ha_hacs_download", {"repository_id": "owner/repo"}),
    ("ha_install_mcp_tools", {}),
    ("ha_list_files", {"path": "www"}),
    ("ha_read_file", {"path": "configuration.yaml"}),
    ("ha_write_file", {"path": "www/realha.txt", "content": "realha"}),
    ("ha_delete_file", {"path": "www/realha.txt", "confirm": True}),
    ("ha_config_set_yaml", {"yaml_path": "realha", "action": "add", "content": {"a": 1}}),
]


class CoreInstall(RealHaTest):
    def test_tools_that_need_more_than_core_fail_cleanly(self):
        configuration = (self.ha.folder / "configuration.yaml").read_text()
        for tool, args in NEEDS_MORE_THAN_CORE:
            with self.subTest(tool=tool, args=args):
                self.assert_fails(tool, args)
        self.assertEqual((self.ha.folder / "configuration.yaml").read_text(), configuration)
        self.assertFalse((self.ha.folder / "www" / "realha.txt").exists())
        self.assertIsNotNone(self.state("light.bed_light"))  # still running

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

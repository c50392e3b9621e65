"""What needs a Supervisor, HACS or the companion component: on a core install each such tool fails
with its own error code and text, and changes nothing."""

import json

from base import RealHaTest, ws_failure_text
from harness import SESSION, Domobridge

RPC_INTERNAL_ERROR = -32603

NO_SUPERVISOR = "The Home Assistant Supervisor is not available: this installation has none."
NO_SUPERVISOR_SUGGESTIONS = ["Add-ons and the Supervisor's API need Home Assistant OS or a Supervised installation",
                             "Home Assistant Core and Container installations run without a Supervisor"]
NO_HACS = "HACS is not installed."
NO_COMPANION = ("The domobridge_tools custom component is not installed. Use ha_install_mcp_tools() to install it "
                "via HACS, then restart Home Assistant.")

# tool, arguments, and the error object's code and message (each sent as a JSON-RPC error -32603).
NEEDS_A_SUPERVISOR = [
    ("ha_get_addon", {}),
    ("ha_get_addon", {"slug": "core_ssh"}),
    ("ha_call_addon_api", {"slug": "core_ssh", "path": "/info"}),
]
NEEDS_HACS = [
    ("ha_hacs_search", {"query": "card"}),
    ("ha_hacs_repository_info", {"repository_id": "owner/repo"}),
    ("ha_hacs_add_repository", {"repository": "owner/repo", "category": "integration"}),
    ("ha_hacs_download", {"repository_id": "owner/repo"}),
]
NEEDS_THE_COMPANION = [
    ("ha_list_files", {"path": "www"}),
    ("ha_read_file", {"path": "configuration.yaml"}),
    ("ha_write_file", {"path": "www/realha.txt", "content": "realha"}),
    ("ha_delete_file", {"path": "www/realha.txt", "confirm": True}),
]
YAML_EDIT = {"yaml_path": "realha", "action": "add", "content": {"a": 1}}


class CoreInstall(RealHaTest):
    def setUp(self):
        self.configuration = (self.ha.folder / "configuration.yaml").read_text()

    def tearDown(self):
        self.assertEqual((self.ha.folder / "configuration.yaml").read_text(), self.configuration)
        self.assertFalse((self.ha.folder / "www" / "realha.txt").exists())
        self.assertEqual(self.ha.rest("GET", "/api/config")["state"], "RUNNING")

    def test_supervisor_tools_say_a_supervisor_is_needed(self):
        self.assertEqual(self.refusal({"type": "supervisor/api", "endpoint": "/addons", "method": "get"})["code"],
                         "unknown_command")
        for tool, args in NEEDS_A_SUPERVISOR:
            with self.subTest(tool=tool, args=args):
                answer = self.assert_fails_as_declared(tool, args, rpc_code=RPC_INTERNAL_ERROR,
                                                       code="COMPONENT_NOT_INSTALLED", message=NO_SUPERVISOR)
                error = json.loads(answer.rpc_error["message"])["error"]
                self.assertEqual(error["suggestions"], NO_SUPERVISOR_SUGGESTIONS)

    def test_add_on_logs_say_a_supervisor_is_needed(self):
        # Home Assistant serves the Supervisor's API under /api/hassio only when it has a Supervisor.
        self.assertIsNone(self.ha.get_or_none("/api/hassio/addons/core_ssh/logs"))
        self.assertNotIn("hassio", self.ha.rest("GET", "/api/config")["components"])
        answer = self.assert_fails("ha_get_logs", {"source": "supervisor", "slug": "core_ssh"},
                                   rpc_code=RPC_INTERNAL_ERROR, code="COMPONENT_NOT_INSTALLED", message=NO_SUPERVISOR)
        error = json.loads(answer.rpc_error["message"])["error"]
        self.assertEqual(error["suggestions"], NO_SUPERVISOR_SUGGESTIONS)

    def test_hacs_tools_say_hacs_is_needed(self):
        self.assertEqual(self.refusal({"type": "hacs/info"})["code"], "unknown_command")
        for tool, args in NEEDS_HACS:
            with self.subTest(tool=tool):
                self.assert_fails_as_declared(tool, args, rpc_code=RPC_INTERNAL_ERROR,
                                              code="COMPONENT_NOT_INSTALLED", message=NO_HACS)

    def test_installing_the_companion_needs_hacs(self):
        # The install stops at its first HACS command, with Home Assistant's refusal of it.
        refusal = self.refusal({"type": "hacs/info"})
        self.assert_fails_as_declared("ha_install_mcp_tools", {}, rpc_code=RPC_INTERNAL_ERROR,
                                      message=ws_failure_text("hacs/info", refusal))
        self.assertNotIn("domobridge_tools", {d["domain"] for d in self.ha.rest("GET", "/api/services")})

    def test_file_tools_say_the_companion_is_needed(self):
        self.assertNotIn("domobridge_tools", {d["domain"] for d in self.ha.rest("GET", "/api/services")})
        for tool, args in NEEDS_THE_COMPANION:
            with self.subTest(tool=tool):
                self.assert_fails_as_declared(tool, args, rpc_code=RPC_INTERNAL_ERROR, message=NO_COMPANION)

    def test_yaml_editing_is_off_unless_enabled_and_then_needs_the_companion(self):
        self.assert_fails("ha_config_set_yaml", YAML_EDIT, code="RESOURCE_PERMISSION_DENIED",
                          message="YAML configuration editing is disabled. It is allowed only when the server "
                                  "runs with ENABLE_YAML_CONFIG_EDITING=true.")
        enabled = Domobridge(SESSION.binary, self.ha.url, self.ha.token, {"ENABLE_YAML_CONFIG_EDITING": "true"})
        try:
            self.assert_fails_as_declared("ha_config_set_yaml", YAML_EDIT, rpc_code=RPC_INTERNAL_ERROR,
                                          message=NO_COMPANION, bridge=enabled)
        finally:
            enabled.stop()

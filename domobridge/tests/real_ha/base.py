"""The base class of the real-peer tests: the session's Home Assistant and domobridge, and checks."""

import unittest

from harness import SESSION, Domobridge, RealHomeAssistant, ToolResult


class RealHaTest(unittest.TestCase):
    ha: RealHomeAssistant
    bridge: Domobridge

    @classmethod
    def setUpClass(cls):
        cls.ha = SESSION.ha
        cls.bridge = SESSION.bridge

    def call(self, tool: str, args: dict | None = None, timeout: float = 120) -> ToolResult:
        """Calls a tool and asserts that it succeeded."""
        result = self.bridge.call(tool, args, timeout)
        self.assertTrue(result.ok, f"{tool} failed: {result!r}")
        return result

    def call_any(self, tool: str, args: dict | None = None, timeout: float = 120) -> ToolResult:
        """Calls a tool whatever its outcome (a JSON-RPC error comes back as an error result)."""
        return self.bridge.call_any(tool, args, timeout)

    def assert_fails(self, tool: str, args: dict | None = None, timeout: float = 120) -> ToolResult:
        """Calls a tool and asserts that it was answered, as a failure."""
        result = self.call_any(tool, args, timeout)
        self.assertFalse(result.ok, f"{tool} was expected to fail: {result!r}")
        self.assertTrue(result.text, f"{tool} failed without a text: {result!r}")
        return result

    def state(self, entity_id: str) -> dict | None:
        return self.ha.state(entity_id)

    def wait_state(self, entity_id: str, predicate, limit: float = 15.0) -> dict:
        """Waits until the entity's state object satisfies `predicate`; gives it."""

        def check():
            s = self.ha.state(entity_id)
            return s if s is not None and predicate(s) else None

        return self.ha.wait_for(check, limit, what=f"the state of {entity_id}")

    def wait_gone(self, entity_id: str, limit: float = 15.0) -> None:
        self.ha.wait_for(lambda: self.ha.state(entity_id) is None, limit, what=f"{entity_id} to be removed")

    def ws(self, *commands: dict):
        return self.ha.ws(*commands)

    def registry_entry(self, entity_id: str) -> dict | None:
        """The entity registry's entry, or None."""
        entries = self.ha.ws({"type": "config/entity_registry/list"})
        return next((e for e in entries if e["entity_id"] == entity_id), None)

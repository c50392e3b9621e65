"""The base class of the real-peer tests: the session's Home Assistant and domobridge, and checks."""

import datetime
import json
import unittest

from harness import SESSION, TOOL_RECORD, Domobridge, Failure, RealHomeAssistant, ToolResult, WsError


def iso_seconds(text: str) -> float:
    """Seconds since 1970 of an RFC 3339 text with an offset and any number of fraction digits."""
    whole, _, rest = text.partition(".")
    fraction, offset = (rest[:-6], rest[-6:]) if rest else ("", "")
    seconds = datetime.datetime.fromisoformat(whole + offset if rest else whole).timestamp()
    return seconds + (float("0." + fraction) if fraction else 0.0)


def utc_text(moment: datetime.datetime) -> str:
    return moment.astimezone(datetime.timezone.utc).isoformat()


def ws_failure_text(command_type: str, error: dict) -> str:
    """How domobridge reports a WebSocket command that Home Assistant refused with `error`."""
    return f"WS command '{command_type}' failed: " + json.dumps(error, indent=2)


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

    def assert_fails(self, tool: str, args: dict | None = None, timeout: float = 120, *,
                     code: str | None = None, message: str | None = None, rpc_code: int | None = None) -> ToolResult:
        """Calls a tool and asserts that it failed; with `code`, `message` or `rpc_code`, that its
        failure (the tool's error object, or the JSON-RPC error) holds exactly those."""
        result = self.call_any(tool, args, timeout)
        self.assertFalse(result.ok, f"{tool} was expected to fail: {result!r}")
        failure = result.failure()
        self.assertTrue(failure.message, f"{tool} failed without a message: {result!r}")
        if code is not None:
            self.assertEqual(failure.code, code, f"{tool}: {result!r}")
        if message is not None:
            self.assertEqual(failure.message, message, f"{tool}: {result!r}")
        if rpc_code is not None:
            self.assertEqual(failure.rpc_code, rpc_code, f"{tool}: {result!r}")
        return result

    def assert_fails_as_declared(self, tool: str, args: dict, *, message: str, code: str | None = None,
                                 rpc_code: int | None = None, bridge: Domobridge | None = None) -> ToolResult:
        """For a tool that cannot work on this install (a core install: no Supervisor, no HACS, no
        companion component): asserts that it fails with its own code and text, and only then
        counts that failure as the tool's check in the run's final count."""
        result = (bridge or self.bridge).call_any(tool, args)
        self.assertFalse(result.ok, f"{tool} was expected to fail: {result!r}")
        self.assertEqual(result.failure(), Failure(rpc_code, code, message), f"{tool}: {result!r}")
        TOOL_RECORD.failed_as_declared.add(tool)
        return result

    def state(self, entity_id: str) -> dict | None:
        return self.ha.state(entity_id)

    def entity_ids(self, domain: str) -> set[str]:
        """The ids of the entities of a domain that Home Assistant has states for."""
        return {s["entity_id"] for s in self.ha.rest("GET", "/api/states") if s["entity_id"].startswith(domain + ".")}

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

    def refusal(self, command: dict) -> dict:
        """Home Assistant's own error object for a command it refuses (the test fails if it does not)."""
        with self.assertRaises(WsError) as refused:
            self.ha.ws(command)
        return refused.exception.error

    def registry_entry(self, entity_id: str) -> dict | None:
        """The entity registry's entry, or None."""
        entries = self.ha.ws({"type": "config/entity_registry/list"})
        return next((e for e in entries if e["entity_id"] == entity_id), None)

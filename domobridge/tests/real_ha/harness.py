"""A real Home Assistant and the real domobridge program, for tests against the real peer.

`RealHomeAssistant` writes a fresh configuration into a temporary folder, starts Home Assistant on a
free loopback port, onboards its owner and makes a long-lived token. `Domobridge` runs the built
program over pipes and speaks MCP to it; `call(tool, args)` answers the tool's JSON result and
records which tools were called. `rest()` and `ws()` ask Home Assistant itself, so that tests check
what the tools did against Home Assistant's own answers.

Every process started here is stopped by `stop()`, by the exit handlers below (also on SIGTERM,
SIGINT and SIGHUP), and dies with the process that started it (the kernel's parent-death signal).
"""

from __future__ import annotations

import asyncio
import atexit
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import typing
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

HA_VERSION = "2025.4.4"

# default_config's members without those that need hardware or the outside network (bluetooth,
# dhcp, ssdp, zeroconf, usb, go2rtc, stream, homeassistant_alerts, and cloud, whose health check
# reaches out to its servers).
DEFAULT_CONFIG_MEMBERS = [
    "assist_pipeline",
    "conversation",
    "energy",
    "history",
    "logbook",
    "media_source",
    "mobile_app",
    "my",
    "sun",
    "webhook",
]

# Integrations whose configuration the test run writes, or that it sets up through config flows.
CONFIGURED_INTEGRATIONS = [
    "config",
    "backup",
    "frontend",
    "demo",
    "automation",
    "script",
    "scene",
    "group",
    "input_boolean",
    "input_number",
    "input_text",
    "input_select",
    "input_datetime",
    "input_button",
    "counter",
    "timer",
    "schedule",
    "tag",
    "zone",
    "person",
    "lovelace",
    "template",
    "system_health",
    "local_calendar",
    "local_todo",
    "min_max",
    "threshold",
    "derivative",
    "utility_meter",
    "tod",
    "search",
    "repairs",
    "trace",
    "blueprint",
    "camera",
    "image",
    "scrape",
]

# Loaded by Home Assistant itself at every start (its bootstrap's core, logging, frontend, recorder
# and default integrations).
ALWAYS_LOADED = [
    "homeassistant",
    "persistent_notification",
    "isal",
    "logger",
    "network",
    "system_log",
    "frontend",
    "recorder",
    "analytics",
    "application_credentials",
    "hardware",
    "http",
    "api",
    "websocket_api",
    "auth",
    "onboarding",
    "diagnostics",
    "device_automation",
]

OWNER = {"name": "Realha Owner", "username": "realha", "password": "realha-password-1", "language": "en"}
CLIENT_ID = "http://127.0.0.1/"

START_LIMIT = 180.0  # seconds; only reached when something is broken
RESTART_EXIT_CODE = 100  # what Home Assistant ends with when asked to restart


def all_integrations() -> list[str]:
    return ALWAYS_LOADED + DEFAULT_CONFIG_MEMBERS + CONFIGURED_INTEGRATIONS


# -- processes that must end with the run -------------------------------------------------------

_PR_SET_PDEATHSIG = 1
_children: list[subprocess.Popen] = []
_children_lock = threading.Lock()


def _die_with_parent() -> None:
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except Exception:  # noqa: BLE001 - best effort; stop() and the exit handlers still run
        pass


def start_process(args: list[str], **kwargs) -> subprocess.Popen:
    """Starts a child in a process group of its own that the run ends when it ends."""
    proc = subprocess.Popen(args, start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
    with _children_lock:
        _children.append(proc)
    return proc


def end_process(proc: subprocess.Popen, grace: float = 15.0) -> None:
    """Asks the child's whole process group to end, then kills what is left after `grace` seconds."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)  # whatever the child itself started
    except (ProcessLookupError, PermissionError):
        pass
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        pass
    with _children_lock:
        if proc in _children:
            _children.remove(proc)


_temp_folders: list[Path] = []


def temp_folder(prefix: str) -> Path:
    """A new temporary folder that the run removes when it ends."""
    folder = Path(tempfile.mkdtemp(prefix=prefix))
    _temp_folders.append(folder)
    return folder


def end_all_processes() -> None:
    with _children_lock:
        procs = list(_children)
    for proc in procs:
        end_process(proc, grace=5.0)
    for folder in _temp_folders:
        shutil.rmtree(folder, ignore_errors=True)


def _on_signal(signum, _frame):
    end_all_processes()
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


atexit.register(end_all_processes)
for _sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(_sig, _on_signal)


def free_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# -- configuration ------------------------------------------------------------------------------

AUTOMATIONS_YAML = """\
- id: realha_yaml_automation
  alias: Realha YAML automation
  description: Turns the kitchen light on when the Realha switch turns on
  triggers:
    - trigger: state
      entity_id: input_boolean.realha_switch
      to: "on"
  conditions: []
  actions:
    - action: light.turn_on
      target:
        entity_id: light.kitchen_lights
  mode: single
"""

SCRIPTS_YAML = """\
realha_yaml_script:
  alias: Realha YAML script
  sequence:
    - action: light.turn_off
      target:
        entity_id: light.kitchen_lights
  mode: single
realha_slow_level:
  alias: Realha slow level
  description: Sets the slow light's level half a second after it is asked
  sequence:
    - delay:
        milliseconds: 500
    - action: input_number.set_value
      target:
        entity_id: input_number.realha_slow_level
      data:
        value: "{{ level }}"
  mode: restart
"""


def configuration_yaml(port: int) -> str:
    members = "\n".join(f"{name}:" for name in DEFAULT_CONFIG_MEMBERS)
    return f"""\
homeassistant:
  name: Realha Home
  latitude: 52.3731
  longitude: 4.8922
  elevation: 0
  unit_system: metric
  currency: EUR
  country: NL
  time_zone: Europe/Amsterdam
  internal_url: http://127.0.0.1:{port}

http:
  server_host: 127.0.0.1
  server_port: {port}

logger:
  default: warning

{members}

demo:

automation: !include automations.yaml
script: !include scripts.yaml
scene: !include scenes.yaml

input_boolean:
  realha_switch:
    name: Realha Switch
input_number:
  realha_level:
    name: Realha Level
    min: 0
    max: 100
    step: 1
  realha_slow_level:
    name: Realha Slow Level
    min: 0
    max: 255
    step: 1
    initial: 255
input_text:
  realha_note:
    name: Realha Note
input_select:
  realha_mode:
    name: Realha Mode
    options: [home, away]

# A light that shows a new brightness a moment after the call that sets it has returned, as devices
# that report back do; its level is the input_number above.
template:
  - light:
      - name: Realha Slow Light
        state: "{{{{ states('input_number.realha_slow_level') | int(0) > 0 }}}}"
        level: "{{{{ states('input_number.realha_slow_level') | int(0) }}}}"
        turn_on:
          - action: script.turn_on
            target:
              entity_id: script.realha_slow_level
            data:
              variables:
                level: 255
        turn_off:
          - action: input_number.set_value
            target:
              entity_id: input_number.realha_slow_level
            data:
              value: 0
        set_level:
          - action: script.turn_on
            target:
              entity_id: script.realha_slow_level
            data:
              variables:
                level: "{{{{ brightness }}}}"

zone:
  - name: Realha Yaml Zone
    latitude: 52.3600
    longitude: 4.9000
    radius: 250
    passive: true
    icon: mdi:briefcase
"""


def write_config(folder: Path, port: int) -> None:
    (folder / "configuration.yaml").write_text(configuration_yaml(port))
    (folder / "automations.yaml").write_text(AUTOMATIONS_YAML)
    (folder / "scripts.yaml").write_text(SCRIPTS_YAML)
    (folder / "scenes.yaml").write_text("[]\n")
    (folder / "secrets.yaml").write_text("")


class FileServer:
    """Serves a few texts over HTTP on a free loopback port (what Home Assistant fetches in tests)."""

    def __init__(self, files: dict[str, str]):
        import http.server

        texts = {("/" + name.lstrip("/")): text.encode() for name, text in files.items()}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 - the name http.server calls
                body = texts.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", "text/yaml")
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *_args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self) -> None:
        self.server.shutdown()
        self.server.server_close()


# -- Home Assistant -----------------------------------------------------------------------------


class HttpError(Exception):
    def __init__(self, status: int, body: str):
        super().__init__(f"HTTP {status}: {body[:500]}")
        self.status = status
        self.body = body


class WsError(Exception):
    def __init__(self, error: dict):
        super().__init__(json.dumps(error))
        self.error = error


class RealHomeAssistant:
    """One Home Assistant in a fresh configuration folder on a free loopback port."""

    def __init__(self, python: str | None = None):
        self.python = python or sys.executable
        self.folder = temp_folder("realha-config-")
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.proc: subprocess.Popen | None = None
        self.token: str | None = None  # the long-lived token
        # Outside the configuration folder, which a restore from a backup empties.
        self.log_path = temp_folder("realha-log-") / "realha-stdout.log"
        self._log_file = None
        self._stopping = False
        self.launches = 0  # starts of the process: a restart adds one

    # start and stop

    def start(self) -> None:
        write_config(self.folder, self.port)
        self._launch()
        threading.Thread(target=self._restart_when_asked, daemon=True).start()
        self.wait_until_running()
        self.onboard()
        # Before onboarding only the HTTP server could be asked; with the token, wait until Home
        # Assistant has finished starting, as after a restart.
        self.wait_until_running()

    def _launch(self) -> None:
        if self._log_file is None:
            self._log_file = open(self.log_path, "ab")
        self.proc = start_process(
            [self.python, "-m", "homeassistant", "--config", str(self.folder), "--skip-pip"],
            stdin=subprocess.DEVNULL,
            stdout=self._log_file,
            stderr=subprocess.STDOUT,
            cwd=self.folder,
        )
        self.launches += 1

    def _restart_when_asked(self) -> None:
        """Home Assistant ends with RESTART_EXIT_CODE when asked to restart and leaves starting it
        again to whatever started it (as its container or service manager does). Runs on a thread
        of its own that lives as long as the process it starts: the process gets the parent-death
        signal when the thread that started it ends."""
        while True:
            proc = self.proc
            code = proc.wait()
            with _children_lock:
                if proc in _children:
                    _children.remove(proc)
            if code != RESTART_EXIT_CODE or self._stopping:
                return
            self._launch()

    def wait_until_running(self, limit: float = START_LIMIT) -> None:
        """Waits until Home Assistant answers over HTTP and has finished starting."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.proc is not None and self.proc.poll() is not None:
                raise RuntimeError(f"Home Assistant ended with {self.proc.returncode}:\n{self.log_tail()}")
            try:
                with urllib.request.urlopen(self.url + "/manifest.json", timeout=2) as r:
                    if r.status == 200 and self._started():
                        return
            except (urllib.error.URLError, OSError, HttpError):
                pass
            time.sleep(0.25)
        raise RuntimeError(f"Home Assistant did not start within {limit} s:\n{self.log_tail()}")

    def _started(self) -> bool:
        if self.token is None:
            return True  # before onboarding only the HTTP server can be asked
        try:
            return self.rest("GET", "/api/config").get("state") == "RUNNING"
        except (HttpError, urllib.error.URLError, OSError):
            return False

    def stop(self) -> None:
        self._stopping = True
        if self.proc is not None:
            end_process(self.proc, grace=20.0)
            self.proc = None
        if self._log_file is not None:
            self._log_file.close()
            self._log_file = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def wait_for_restart(self, launches_before: int, limit: float = START_LIMIT) -> None:
        """After a restart was asked for: waits until the new process answers as running."""
        deadline = time.monotonic() + limit
        while self.launches == launches_before:
            if time.monotonic() > deadline:
                raise RuntimeError(f"Home Assistant did not restart within {limit} s:\n{self.log_tail()}")
            time.sleep(0.2)
        self.wait_until_running(max(1.0, deadline - time.monotonic()))

    def log_tail(self, lines: int = 60) -> str:
        try:
            return "\n".join(self.log_path.read_text(errors="replace").splitlines()[-lines:])
        except OSError:
            return ""

    # onboarding and tokens

    def onboard(self) -> None:
        user = self._post_json("/api/onboarding/users", {"client_id": CLIENT_ID, **OWNER})
        form = urllib.parse.urlencode(
            {"grant_type": "authorization_code", "code": user["auth_code"], "client_id": CLIENT_ID}
        ).encode()
        req = urllib.request.Request(self.url + "/auth/token", data=form, method="POST")
        with urllib.request.urlopen(req, timeout=30) as r:
            access = json.loads(r.read())["access_token"]
        # The later onboarding steps are left out: they add integrations that need the internet
        # (weather, radio, text-to-speech), and the API works without them.
        self.token = self.ws_with_token(
            access, {"type": "auth/long_lived_access_token", "client_name": "realha tests", "lifespan": 30}
        )

    # REST

    def _post_json(self, path: str, body, token: str | None = None):
        return self._request("POST", path, body, token)

    def _request(self, method: str, path: str, body=None, token: str | None = None, timeout: float = 30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", f"Bearer {token}")
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                raw = r.read()
                ctype = r.headers.get("Content-Type", "")
        except urllib.error.HTTPError as e:
            raise HttpError(e.code, e.read().decode(errors="replace")) from None
        if "json" in ctype:
            return json.loads(raw) if raw else None
        return raw

    def rest(self, method: str, path: str, body=None, timeout: float = 30):
        """One REST request with the long-lived token: the parsed JSON, or the bytes of other answers."""
        return self._request(method, path, body, self.token, timeout)

    def get_or_none(self, path: str):
        """A GET whose 404 means "there is none": the answer, or None."""
        try:
            return self.rest("GET", path)
        except HttpError as e:
            if e.status == 404:
                return None
            raise

    def state(self, entity_id: str) -> dict | None:
        """The entity's state object, or None when Home Assistant has no such state."""
        return self.get_or_none("/api/states/" + entity_id)

    def wait_for(self, predicate, limit: float = 15.0, interval: float = 0.2, what: str = "a condition"):
        """Polls `predicate` until it answers something true; gives that answer."""
        deadline = time.monotonic() + limit
        last = None
        while time.monotonic() < deadline:
            last = predicate()
            if last:
                return last
            time.sleep(interval)
        raise AssertionError(f"timed out waiting for {what}; last answer: {last!r}")

    # WebSocket

    def ws(self, *commands: dict, timeout: float = 30):
        """Sends the commands on one new connection; gives the result of one, or the list of results.

        A command refused by Home Assistant raises WsError with its error object."""
        results = self.ws_with_token(self.token, *commands, timeout=timeout, many=True)
        return results[0] if len(commands) == 1 else results

    def ws_with_token(self, token: str, *commands: dict, timeout: float = 30, many: bool = False):
        results = asyncio.run(asyncio.wait_for(self._ws_session(token, commands), timeout))
        return results if many else results[0]

    async def _ws_session(self, token: str, commands) -> list:
        import aiohttp

        results = []
        async with aiohttp.ClientSession() as session:
            async with session.ws_connect(self.url + "/api/websocket", max_msg_size=0) as sock:
                await sock.receive_json()  # auth_required
                await sock.send_json({"type": "auth", "access_token": token})
                answer = await sock.receive_json()
                if answer.get("type") != "auth_ok":
                    raise WsError(answer)
                for number, command in enumerate(commands, start=1):
                    await sock.send_json({"id": number, **command})
                    while True:
                        msg = await sock.receive_json()
                        if msg.get("id") == number and msg.get("type") == "result":
                            break
                    if not msg.get("success"):
                        raise WsError(msg.get("error") or msg)
                    results.append(msg.get("result"))
        return results

    # config flows

    def config_flow(self, handler: str, *steps: dict) -> dict:
        """Runs a config flow (as the frontend does), one user input a step; gives the created
        entry's answer."""
        return self._flow("/api/config/config_entries/flow", {"handler": handler, "show_advanced_options": False},
                          steps)

    def options_flow(self, entry_id: str, *steps: dict) -> dict:
        """Runs a config entry's options flow, one user input a step (a menu step takes
        {"next_step_id": ...}); gives its last answer."""
        return self._flow("/api/config/config_entries/options/flow", {"handler": entry_id}, steps)

    def _flow(self, path: str, start: dict, steps) -> dict:
        answer = self.rest("POST", path, start)
        for user_input in steps:
            answer = self.rest("POST", f"{path}/{answer['flow_id']}", user_input)
        if answer.get("type") != "create_entry":
            raise RuntimeError(f"flow {start} did not end by creating an entry: {answer}")
        return answer


# -- domobridge ---------------------------------------------------------------------------------


class McpError(Exception):
    def __init__(self, error: dict):
        super().__init__(json.dumps(error))
        self.error = error


class Failure(typing.NamedTuple):
    rpc_code: int | None  # the JSON-RPC error code, when the call was answered with one
    code: str | None  # the tool error object's code
    message: str


class ToolRecord:
    """What the run's calls showed of each tool: the tools whose call succeeded at least once, and
    those whose failure a test declared (a tool that cannot work on this install) and that failed
    with the code and text declared."""

    def __init__(self):
        self.succeeded: set[str] = set()
        self.failed_as_declared: set[str] = set()


TOOL_RECORD = ToolRecord()


class ToolResult:
    """A tool's answer: `data` is the JSON of its first text item (None when not JSON)."""

    def __init__(self, raw: dict):
        self.raw = raw
        self.rpc_error: dict | None = None  # the JSON-RPC error object, when the call was answered with one
        self.is_error = bool(raw.get("isError"))
        self.content = raw.get("content") or []
        self.text = next((c.get("text", "") for c in self.content if c.get("type") == "text"), "")
        try:
            self.data = json.loads(self.text) if self.text else None
        except ValueError:
            self.data = None

    @property
    def ok(self) -> bool:
        """The call succeeded: not an MCP error result and no `success: false` in its JSON."""
        if self.is_error:
            return False
        return not (isinstance(self.data, dict) and self.data.get("success") is False)

    def failure(self) -> "Failure":
        """What a failed call said: the tool's error object (also when it came as the message of a
        JSON-RPC error), else the JSON-RPC error's own message."""
        if self.rpc_error is not None:
            message = self.rpc_error.get("message", "")
            try:
                inner = json.loads(message)
            except ValueError:
                inner = None
            if isinstance(inner, dict) and isinstance(inner.get("error"), dict):
                return Failure(self.rpc_error.get("code"), inner["error"].get("code"), inner["error"].get("message"))
            return Failure(self.rpc_error.get("code"), None, message)
        error = self.get("error")
        if isinstance(error, dict):
            return Failure(None, error.get("code"), error.get("message"))
        return Failure(None, None, self.text)

    def __getitem__(self, key):
        return self.data[key]

    def get(self, key, default=None):
        return self.data.get(key, default) if isinstance(self.data, dict) else default

    def __repr__(self) -> str:
        return f"ToolResult(is_error={self.is_error}, text={self.text[:2000]!r})"


class Domobridge:
    """The real domobridge program over pipes."""

    def __init__(self, binary: str, url: str, token: str, extra_env: dict | None = None):
        self.home = temp_folder("realha-domobridge-home-")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "NO_COLOR": "1",
            "HOMEASSISTANT_URL": url,
            "HOMEASSISTANT_TOKEN": token,
            "DOMOBRIDGE_LOG": os.environ.get("DOMOBRIDGE_LOG", "info"),
        }
        env.update(extra_env or {})
        self.stderr_path = self.home / "domobridge-stderr.log"
        self._stderr = open(self.stderr_path, "wb")
        self.proc = start_process(
            [binary, "--serve"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr
        )
        self._next_id = 1
        self._lock = threading.Lock()
        self._answers: dict[int, dict] = {}
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.record = TOOL_RECORD
        self.initialize_answer = self.request(
            "initialize",
            {"protocolVersion": "2025-03-26", "capabilities": {}, "clientInfo": {"name": "realha-tests", "version": "1"}},
        )
        self._send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def _read(self) -> None:
        for line in self.proc.stdout:
            try:
                msg = json.loads(line)
            except ValueError:
                continue
            if "id" in msg and ("result" in msg or "error" in msg):
                with self._cond:
                    self._answers[msg["id"]] = msg
                    self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def _send(self, msg: dict) -> None:
        with self._lock:
            self.proc.stdin.write((json.dumps(msg) + "\n").encode())
            self.proc.stdin.flush()

    def request(self, method: str, params: dict | None = None, timeout: float = 120):
        with self._lock:
            number = self._next_id
            self._next_id += 1
        msg = {"jsonrpc": "2.0", "id": number, "method": method}
        if params is not None:
            msg["params"] = params
        self._send(msg)
        deadline = time.monotonic() + timeout
        with self._cond:
            while number not in self._answers:
                if self.proc.poll() is not None:
                    raise RuntimeError(f"domobridge ended ({self.proc.returncode}) before answering {method}; "
                                       f"stderr:\n{self.stderr_tail()}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no answer to {method} within {timeout} s; stderr:\n{self.stderr_tail()}")
                self._cond.wait(min(left, 1.0))
            answer = self._answers.pop(number)
        if "error" in answer:
            raise McpError(answer["error"])
        return answer["result"]

    def tools(self) -> list[dict]:
        return self.request("tools/list")["tools"]

    def call(self, tool: str, args: dict | None = None, timeout: float = 120) -> ToolResult:
        """Calls a tool; a JSON-RPC error raises McpError. A call that succeeded is recorded."""
        result = ToolResult(self.request("tools/call", {"name": tool, "arguments": args or {}}, timeout))
        if result.ok:
            self.record.succeeded.add(tool)
        return result

    def call_any(self, tool: str, args: dict | None = None, timeout: float = 120) -> ToolResult:
        """Calls a tool; a JSON-RPC error is given as a result with `is_error` set."""
        try:
            return self.call(tool, args, timeout)
        except McpError as e:
            result = ToolResult({"isError": True, "content": [{"type": "text", "text": json.dumps(e.error)}]})
            result.rpc_error = e.error
            return result

    def stderr_tail(self, lines: int = 40) -> str:
        try:
            return "\n".join(self.stderr_path.read_text(errors="replace").splitlines()[-lines:])
        except OSError:
            return ""

    def stop(self) -> None:
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            pass
        end_process(self.proc, grace=5.0)
        self._stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


# -- the test session ---------------------------------------------------------------------------


class Session:
    """The Home Assistant and the domobridge program that every test of a run shares."""

    ha: RealHomeAssistant | None = None
    bridge: Domobridge | None = None
    binary: str = ""
    calendar_entity: str = ""
    todo_entity: str = ""


SESSION = Session()


def start_session(binary: str) -> Session:
    SESSION.binary = binary
    SESSION.ha = RealHomeAssistant()
    SESSION.ha.start()
    # A local calendar and a local to-do list, made as the frontend makes them.
    SESSION.ha.config_flow("local_calendar", {"calendar_name": "Realha Calendar"})
    SESSION.ha.config_flow("local_todo", {"todo_list_name": "Realha List"})
    SESSION.calendar_entity = "calendar.realha_calendar"
    SESSION.todo_entity = "todo.realha_list"
    SESSION.ha.wait_for(lambda: SESSION.ha.state(SESSION.calendar_entity), what=SESSION.calendar_entity)
    SESSION.ha.wait_for(lambda: SESSION.ha.state(SESSION.todo_entity), what=SESSION.todo_entity)
    SESSION.bridge = Domobridge(binary, SESSION.ha.url, SESSION.ha.token)
    return SESSION


def stop_session() -> None:
    if SESSION.bridge is not None:
        SESSION.bridge.stop()
        SESSION.bridge = None
    if SESSION.ha is not None:
        SESSION.ha.stop()
        SESSION.ha = None

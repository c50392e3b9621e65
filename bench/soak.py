#!/usr/bin/env python3
"""Resident memory of domobridge under sustained load.

Starts a small fake Home Assistant (REST only, answers after a random delay), starts domobridge
against it, keeps a fixed number of tool calls in flight for a while (searches over the whole state
list, single-state reads and a few malformed lines), and prints VmRSS, VmHWM and the thread count
of the server every few seconds.

    bench/soak.py build/default/domobridge/domobridge [--seconds 60] [--in-flight 150]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_states(count):
    domains = ["light", "switch", "sensor", "binary_sensor", "climate", "cover", "media_player"]
    states = []
    for i in range(count):
        domain = domains[i % len(domains)]
        states.append({
            "entity_id": f"{domain}.room_{i}",
            "state": "on" if i % 2 else "off",
            "attributes": {"friendly_name": f"Room {i} {domain.replace('_', ' ')}",
                           "brightness": i % 255, "note": "x" * (i % 200)},
            "last_changed": "2024-01-01T00:00:00+00:00",
            "last_updated": "2024-01-01T00:00:00+00:00",
            "context": {"id": f"ctx{i}", "parent_id": None, "user_id": None},
        })
    return states


class FakeHomeAssistant(BaseHTTPRequestHandler):
    states = []
    states_body = b"[]"
    max_delay = 0.2

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        time.sleep(random.uniform(0, self.max_delay))
        if self.path == "/api/states":
            body = self.states_body
        elif self.path.startswith("/api/states/"):
            wanted = self.path[len("/api/states/"):]
            found = [s for s in self.states if s["entity_id"] == wanted]
            if not found:
                self.send_response(404)
                self.end_headers()
                return
            body = json.dumps(found[0]).encode()
        else:
            body = b"{}"
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def proc_status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "Threads"):
                fields[key] = int(value.split()[0])
    return fields


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--in-flight", type=int, default=150)
    parser.add_argument("--entities", type=int, default=200)
    parser.add_argument("--sample", type=float, default=5)
    args = parser.parse_args()

    FakeHomeAssistant.states = make_states(args.entities)
    FakeHomeAssistant.states_body = json.dumps(FakeHomeAssistant.states).encode()
    ThreadingHTTPServer.request_queue_size = 512
    server = ThreadingHTTPServer(("127.0.0.1", 0), FakeHomeAssistant)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()

    env = dict(os.environ, HOMEASSISTANT_URL=f"http://127.0.0.1:{server.server_port}",
               HOMEASSISTANT_TOKEN="soak", HA_TIMEOUT="10", HA_MAX_RETRIES="0", NO_COLOR="1",
               DOMOBRIDGE_LOG="error")
    child = subprocess.Popen([args.program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=env, bufsize=0)

    def send(obj_or_text):
        text = obj_or_text if isinstance(obj_or_text, str) else json.dumps(obj_or_text)
        child.stdin.write(text.encode() + b"\n")

    send({"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": {"protocolVersion": "2025-03-26"}})
    child.stdout.readline()
    send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    slots = threading.Semaphore(args.in_flight)
    answered = [0]
    done = threading.Event()

    def reader():
        for _ in iter(child.stdout.readline, b""):
            answered[0] += 1
            slots.release()
        done.set()

    threading.Thread(target=reader, daemon=True).start()

    words = ["room", "light", "Room 12", "sensor.room_3", "cover", "climate 7", "xyz", "media"]
    next_id = 1

    def writer():
        nonlocal next_id
        while not done.is_set():
            slots.acquire()
            pick = random.random()
            if pick < 0.6:
                call = {"name": "ha_search_entities",
                        "arguments": {"query": random.choice(words), "limit": random.randint(1, 50)}}
            elif pick < 0.9:
                i = random.randrange(args.entities)
                call = {"name": "ha_get_state", "arguments": {"entity_id": f"light.room_{i}"}}
            else:
                # A malformed line: answered with a parse error.
                try:
                    send("{\"jsonrpc\":\"2.0\",\"id\":" + str(next_id) + ",\"method\":" + "x" * random.randint(1, 5000))
                except (BrokenPipeError, ValueError):
                    return
                next_id += 1
                continue
            try:
                send({"jsonrpc": "2.0", "id": next_id, "method": "tools/call", "params": call})
            except (BrokenPipeError, ValueError):
                return
            next_id += 1

    threading.Thread(target=writer, daemon=True).start()

    start = time.monotonic()
    print(f"{'seconds':>8} {'VmRSS MiB':>10} {'VmHWM MiB':>10} {'threads':>8} {'answers':>8}")
    while time.monotonic() - start < args.seconds:
        time.sleep(args.sample)
        s = proc_status(child.pid)
        print(f"{time.monotonic() - start:8.0f} {s['VmRSS'] / 1024:10.1f} {s['VmHWM'] / 1024:10.1f} "
              f"{s['Threads']:8d} {answered[0]:8d}", flush=True)
    child.stdin.close()
    child.wait(timeout=30)
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())

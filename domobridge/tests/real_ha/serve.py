"""Starts a real Home Assistant on a free loopback port for trying domobridge by hand.

Prints the URL and a long-lived token, and runs until interrupted (Ctrl-C), then stops it and
removes its configuration folder.
"""

import signal
import sys
import threading

import harness


def main() -> int:
    ha = harness.RealHomeAssistant()
    try:
        ha.start()
        ha.config_flow("local_calendar", {"calendar_name": "Realha Calendar"})
        ha.config_flow("local_todo", {"todo_list_name": "Realha List"})
        print(f"HOMEASSISTANT_URL={ha.url}")
        print(f"HOMEASSISTANT_TOKEN={ha.token}")
        print(f"# configuration folder: {ha.folder}; user {harness.OWNER['username']} / {harness.OWNER['password']}")
        print("# Ctrl-C stops it", flush=True)
        done = threading.Event()
        signal.signal(signal.SIGINT, lambda *_: done.set())
        signal.signal(signal.SIGTERM, lambda *_: done.set())
        while not done.wait(1.0):
            if ha.proc is None or ha.proc.poll() is not None:
                print("Home Assistant ended", file=sys.stderr)
                return 1
        return 0
    finally:
        ha.stop()


if __name__ == "__main__":
    sys.exit(main())

"""Runs the real-peer tests: starts Home Assistant and domobridge once, runs every test module,
then checks that every tool domobridge lists succeeded at least once or failed as a test declared.

    run_tests.py DOMOBRIDGE_BINARY [-k PATTERN]... [-v]

With -k only the matching tests run and the final check is left out.
"""

import argparse
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402

# A tool that neither succeeded nor failed as declared fails the run.
REQUIRE_EVERY_TOOL = True

# The restart test runs last: it restarts Home Assistant under every other test's objects.
LAST = ["test_restart"]


def test_modules() -> list[str]:
    names = sorted(p.stem for p in HERE.glob("test_*.py"))
    return [n for n in names if n not in LAST] + [n for n in LAST if n in names]


def coverage_failure(bridge: harness.Domobridge, record: harness.ToolRecord) -> str | None:
    """Every listed tool must have succeeded at least once, or have failed as a test declared it
    would (a tool that cannot work on a core install, answered with its own code and text)."""
    listed = {t["name"] for t in bridge.tools()}
    missing = sorted(listed - record.succeeded - record.failed_as_declared)
    if missing:
        return (f"{len(missing)} of {len(listed)} tools neither succeeded nor failed as declared: "
                f"{', '.join(missing)}")
    declared = len((listed & record.failed_as_declared) - record.succeeded)
    print(f"real-ha: all {len(listed)} tools were counted: {len(listed) - declared} succeeded, "
          f"{declared} failed as declared", flush=True)
    return None


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("-k", dest="patterns", action="append", default=[])
    parser.add_argument("-v", dest="verbosity", action="store_const", const=2, default=1)
    args = parser.parse_args()

    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in args.patterns]
    suite = unittest.TestSuite(loader.loadTestsFromName(name) for name in test_modules())

    started = time.monotonic()
    try:
        session = harness.start_session(args.binary)
    except Exception:
        if harness.SESSION.ha is not None:
            print(harness.SESSION.ha.log_tail(), file=sys.stderr)
        harness.stop_session()
        raise
    print(f"real-ha: Home Assistant {harness.HA_VERSION} at {session.ha.url}, "
          f"ready in {time.monotonic() - started:.1f} s", flush=True)
    ok = False
    try:
        result = unittest.TextTestRunner(verbosity=args.verbosity, stream=sys.stdout).run(suite)
        ok = result.wasSuccessful()
        if not args.patterns and harness.SESSION.bridge is not None:
            failure = coverage_failure(harness.SESSION.bridge, harness.TOOL_RECORD)
            if failure and REQUIRE_EVERY_TOOL:
                print(f"real-ha: FAIL: {failure}", flush=True)
                ok = False
            elif failure:
                print(f"real-ha: note: {failure}", flush=True)
        if not ok:
            print("---- last lines of Home Assistant's log ----", file=sys.stderr)
            print(harness.SESSION.ha.log_tail(), file=sys.stderr)
            if harness.SESSION.bridge is not None:
                print("---- last lines of domobridge's log ----", file=sys.stderr)
                print(harness.SESSION.bridge.stderr_tail(), file=sys.stderr)
    finally:
        harness.stop_session()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

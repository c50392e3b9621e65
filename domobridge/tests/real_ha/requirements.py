"""Prints the Python requirements of every integration the real-peer tests load, one a line.

Run by the environment's interpreter once Home Assistant itself is installed: the integrations that
the test configuration names, those Home Assistant always loads, every entity platform (the demo
integration sets up most of them), and everything they depend on, after-dependencies included, as
Home Assistant's own start gathers them. The tests run Home Assistant with --skip-pip, so these
must all be installed beforehand.
"""

import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import homeassistant.components  # noqa: E402
from homeassistant.const import Platform  # noqa: E402

import harness  # noqa: E402

COMPONENTS = Path(homeassistant.components.__path__[0])


def manifest(domain: str) -> dict | None:
    path = COMPONENTS / domain / "manifest.json"
    return json.loads(path.read_text()) if path.exists() else None


def main() -> None:
    todo = [*harness.all_integrations(), *(p.value for p in Platform)]
    seen: set[str] = set()
    reqs: list[str] = []
    while todo:
        domain = todo.pop()
        if domain in seen:
            continue
        seen.add(domain)
        m = manifest(domain)
        if m is None:
            continue
        for r in m.get("requirements", []):
            if r not in reqs:
                reqs.append(r)
        todo += m.get("dependencies", []) + m.get("after_dependencies", [])
    print("\n".join(sorted(reqs)))


if __name__ == "__main__":
    main()

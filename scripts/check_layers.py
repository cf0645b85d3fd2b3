#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer.

Layers, lowest first: platform; core (model, exchange); services (actions); views; app (and
main.cpp). A file may include headers of its own layer and the layers below it. The first folder
of an include's path names its layer ("model/config.h" is core), as every include is written from
src/."""
import os
import re
import sys

LAYERS = {"platform": 0, "model": 1, "exchange": 1, "actions": 2, "views": 3, "app": 4}
NAMES = ["platform", "core", "services", "views", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(rel):
    top = rel.split("/", 1)[0]
    if "/" not in rel:  # main.cpp
        return LAYERS["app"]
    return LAYERS.get(top)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    src = os.path.normpath(src)
    bad = []
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own = layer_of(rel)
            if own is None:
                bad.append(f"{rel}: in no layer (folder not known to the layer check)")
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                inc = m.group(1)
                if "/" not in inc:
                    continue  # a header beside the file
                their = LAYERS.get(inc.split("/", 1)[0])
                if their is not None and their > own:
                    line = text.count("\n", 0, m.start()) + 1
                    bad.append(f"{rel}:{line}: includes {inc} ({NAMES[their]}) from the "
                               f"{NAMES[own]} layer")
    for b in bad:
        print(b, file=sys.stderr)
    if bad:
        print(f"{len(bad)} include(s) point up a layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What a test run skipped, and why: read from the JUnit files CTest wrote.

Usage: test_summary.py [--run NAME JUNIT]... [--tree NAME REASON]...
  --run   a CTest run of the tree NAME, its results in JUNIT (written with --output-junit)
  --tree  a whole tree that was not run, and why

Prints the skipped test functions (QSKIP) grouped by their reason, the CTest entries that were
skipped as a whole, and the trees left out. The last line is a count for scripts/test.sh, as
"SKIPPED <functions> <entries> <trees>".
"""

import re
import sys
import xml.etree.ElementTree as ET
from collections import OrderedDict

# Qt Test: "SKIP   : TestClass::function(data row) reason"
QSKIP = re.compile(r"^SKIP\s+:\s+(\w+)::(\w+)\((.*?)\) (.*)$")


def read_run(name, path, functions, entries):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"  {name}: no results to read ({e})")
        return
    for case in root.iter("testcase"):
        test = case.get("name", "?")
        out = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        status = skipped.get("message", "") if skipped is not None else ""
        # CTest writes a skip it was told of (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) as
        # "SKIP_...", and an entry it could not start ("Not Run", a failure) the same way.
        if status.startswith("SKIP"):
            said = [l.strip() for l in out.splitlines() if "SKIP" in l]
            entries.append((name, test, said[-1] if said else status))
        elif skipped is not None or case.get("status") in ("notrun", "disabled"):
            print(f"  CTest entry {test} in the {name} was not run: {status or case.get('status')}")
        for line in out.splitlines():
            m = QSKIP.match(line.strip())
            if m:
                cls, func, row, why = m.groups()
                where = f"{test}: {func}" + (f"({row})" if row else "")
                functions.setdefault((name, why.strip()), OrderedDict())[where] = True


def main(argv):
    runs, trees = [], []
    i = 0
    while i < len(argv):
        if argv[i] in ("--run", "--tree") and i + 2 < len(argv):
            (runs if argv[i] == "--run" else trees).append((argv[i + 1], argv[i + 2]))
            i += 3
        else:
            print(__doc__, file=sys.stderr)
            return 2
    functions, entries = OrderedDict(), []
    for name, path in runs:
        read_run(name, path, functions, entries)
    n_functions = sum(len(w) for w in functions.values())
    if n_functions or entries or trees:
        print("Skipped, and why:")
    for (name, why), where in functions.items():
        listed = ", ".join(where)
        print(f"  {len(where)} test function{'s' if len(where) != 1 else ''} in the {name}: {why}")
        print(f"      {listed}")
    for name, test, why in entries:
        print(f"  CTest entry {test} in the {name}, skipped as a whole: {why}")
    for name, why in trees:
        print(f"  the {name}, not run: {why}")
    print(f"SKIPPED {n_functions} {len(entries)} {len(trees)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env bash
# Where the start-up time goes, Tavrel beside the bare Qt window: CPU samples with call stacks
# (perf, 4,000 a second) of one start each, up to the window becoming viewable, summed by phase.
# Milliseconds are samples / 4; perf's own unwinding slows the programs, so compare the columns
# with each other rather than with startup_bench.sh. Needs perf (linux-perf).
# Usage: bench/startup_profile.sh [build-dir] [snippets] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
snippets="${2:-10000}"
runs="${3:-3}"
command -v perf >/dev/null || { echo "perf is needed (apt-get install linux-perf)" >&2; exit 1; }
[ -x "$build/bench/bare_window" ] || { echo "no $build/bench/bare_window" >&2; exit 1; }
# shellcheck source=bench/bench_session.sh
. "$here/bench_session.sh"
python3 "$here/make_config.py" "$snippets" "$work/config.json"

# One start under perf; the program ends as soon as its window is viewable.
profile() {
  local out="$1" title="$2"
  shift 2
  rm -rf "$work/appdata" "$work"/tavrel_backup_latest.json "$work"/auto_backups
  cp "$work/config.json" "$work/tavrel_config.json"
  perf record -q -F 4000 --call-graph dwarf,16384 -o "$out.data" -- "$@" >/dev/null 2>&1 &
  local perf_pid=$!
  until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do sleep 0.003; done
  pkill -INT -f "^$1\$" || true
  wait "$perf_pid" 2>/dev/null || true
  perf script -i "$out.data" 2>/dev/null | c++filt >"$out.txt"
}
for i in $(seq "$runs"); do
  profile "$work/tavrel_$i" "Tavrel - by Orlund" "$work/tavrel"
  profile "$work/bare_$i" "Bare Qt window" "$build/bench/bare_window"
done

python3 - "$work" "$runs" "$snippets" <<'PY'
import re, statistics, sys
work, runs, snippets = sys.argv[1], int(sys.argv[2]), sys.argv[3]
# The first phase whose function is on a sample's stack takes the sample.
PHASES = [
    ("start-up save (after the first paint; not counted)", ["TavrelApp::save_config ("]),
    ("reading the configuration", ["TavrelApp::load_config ("]),
    ("building the window's widgets", ["MainWindow::build ("]),
    ("tabs and boards", ["TavrelApp::refresh_tabs ("]),
    ("rest of the application object", ["TavrelApp::TavrelApp ("]),
    ("QApplication", ["QApplicationPrivate::init (", "QApplication::QApplication ("]),
    ("event loop: show, layout, first paint", ["QCoreApplication::exec (", "QEventLoop::exec ("]),
    ("rest of main (bare: its widgets)", [" main ("]),
    ("other threads (X events, D-Bus)", [" clone3 (", " start_thread ("]),
    ("loader and constructors before main", ["_dl_start", "_dl_init", "_dl_relocate_object",
                                             "_dl_map_object", "dl_main", "_dl_catch"]),
]
OTHER = "unattributed (process start; stacks perf could not unwind)"

def samples(path):
    stack = []
    for line in open(path, errors="replace"):
        if not line.strip():
            if stack:
                yield stack
            stack = []
        elif line[0] in " \t":
            parts = line.strip().split(" ", 1)
            if len(parts) == 2:
                stack.append(" " + re.sub(r"\+0x[0-9a-f]+", "", parts[1]) + " ")
    if stack:
        yield stack

def phase_of(stack):
    text = "".join(stack)
    for name, marks in PHASES:
        if any(m in text for m in marks):
            return name
    return OTHER

table = {}
for who in ("tavrel", "bare"):
    for i in range(1, runs + 1):
        counts = {}
        kernel = {}
        for st in samples(f"{work}/{who}_{i}.txt"):
            p = phase_of(st)
            counts[p] = counts.get(p, 0) + 1
            if "[kernel.kallsyms]" in st[0]:
                kernel[p] = kernel.get(p, 0) + 1
        for p in set(counts) | {n for n, _ in PHASES} | {OTHER}:
            table.setdefault((who, p), []).append((counts.get(p, 0) / 4.0, kernel.get(p, 0) / 4.0))

def med(who, p, k=0):
    return statistics.median(x[k] for x in table[(who, p)])

print(f"\nCPU by phase up to the window becoming viewable, {snippets} snippets "
      f"(ms of samples, medians of {runs}; 'kernel' is the part spent in the kernel,")
print("mostly page faults)\n")
print(f"| {'phase':55s} | Tavrel (kernel) | bare (kernel) |")
print(f"|{'-' * 57}|-----------------|---------------|")
tot = {"tavrel": 0.0, "bare": 0.0}
for name in [n for n, _ in PHASES[1:]] + [OTHER]:
    t, b = med("tavrel", name), med("bare", name)
    tot["tavrel"] += t
    tot["bare"] += b
    print(f"| {name:55s} | {t:6.1f} ({med('tavrel', name, 1):5.1f}) | {b:6.1f} ({med('bare', name, 1):5.1f}) |")
print(f"| {'sum up to viewable':55s} | {tot['tavrel']:6.1f}         | {tot['bare']:6.1f}        |")
name = PHASES[0][0]
print(f"| {name:55s} | {med('tavrel', name):6.1f} ({med('tavrel', name, 1):5.1f}) |             - |")
PY

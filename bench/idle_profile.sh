#!/usr/bin/env bash
# What wakes an idle window: Tavrel with 10,000 snippets and the bare Qt window, each active on
# its own X server with openbox, traced for a while with strace (system calls per second, and
# how many poll waits ended by a timeout rather than by an event).
# Usage: bench/idle_profile.sh [build-dir] [seconds]   (TAVREL_KEEP_TRACE=<prefix> keeps the traces)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
secs="${2:-10}"
# shellcheck source=bench/bench_session.sh
. "$here/bench_session.sh"
python3 "$here/make_config.py" 10000 "$work/tavrel_config.json"

profile() {
  local name="$1" title="$2"
  shift 2
  "$@" >/dev/null 2>&1 &
  local pid=$!
  until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do sleep 0.05; done
  xdotool search --name "$title" windowactivate 2>/dev/null || true
  sleep 3  # the start-up save and first paints are over
  local log="$work/$name.strace"
  timeout -s INT "$secs" strace -f -tt -e trace=all -o "$log" -p "$pid" 2>/dev/null || true
  local calls polls timeouts
  calls=$(grep -cv -e 'resumed>' -e '+++' -e '---' "$log" || true)
  polls=$(grep -cE ' (poll|ppoll)\(' "$log" || true)
  timeouts=$(grep -cE '(poll|ppoll)\(.*= 0 \(Timeout\)' "$log" || true)
  printf '%-8s %6.1f system calls/s, %5.1f poll waits/s, %5.1f ended by a timeout/s\n' "$name" \
    "$(python3 -c "print($calls / $secs)")" "$(python3 -c "print($polls / $secs)")" \
    "$(python3 -c "print($timeouts / $secs)")"
  echo "  most frequent calls:"
  grep -v -e 'resumed>' -e '+++' -e '---' "$log" | sed -E 's/^[0-9]+ +[0-9:.]+ //; s/\(.*//' |
    sort | uniq -c | sort -rn | head -6 | sed 's/^/   /'
  [ -n "${TAVREL_KEEP_TRACE:-}" ] && cp "$log" "$TAVREL_KEEP_TRACE.$name"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
profile tavrel "Tavrel - by Orlund" "$work/tavrel"
profile bare "Bare Qt window" "$build/bench/bare_window"

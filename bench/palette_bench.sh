#!/usr/bin/env bash
# Summon key to palette on the screen, under a private Xvfb with openbox: the key comes through
# XTest while another window has the focus; bench/palette_latency times the map and the first
# drawing of the palette. Prints each run and the median; the goal is 50 ms.
# Usage: bench/palette_bench.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-10}"
[ -x "$build/tavrel" ] || { echo "no $build/tavrel" >&2; exit 1; }
[ -x "$build/bench/palette_latency" ] || { echo "no $build/bench/palette_latency" >&2; exit 1; }
# shellcheck source=bench/bench_session.sh
. "$here/bench_session.sh"
echo '{"start_minimized": true}' >"$work/tavrel_config.json"
(cd "$work" && exec ./tavrel) >/dev/null 2>&1 &
app=$!
timeout 10 xdotool search --sync --name '^Tavrel - by Orlund$' >/dev/null
xmessage -name other -title other "another program" >/dev/null 2>&1 &
other=$!
timeout 10 xdotool search --sync --onlyvisible --name '^other$' >/dev/null
sleep 1
# Once, to learn the palette's window.
xdotool key ctrl+alt+space
palette=$(timeout 10 xdotool search --sync --onlyvisible --name '^Run Snippet - Tavrel$' | head -1)
xdotool key Escape
sleep 0.5
"$build/bench/palette_latency" "$palette" "$runs"
kill "$app" "$other" 2>/dev/null || true

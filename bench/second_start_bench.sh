#!/usr/bin/env bash
# A second start on the same storage folder while the first copy runs: process start to its end
# (the hand-over to the first copy, which comes to the front), under a private Xvfb with
# openbox. Prints each run and the median; the aim is well under a second.
# Usage: bench/second_start_bench.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-9}"
[ -x "$build/tavrel" ] || { echo "no $build/tavrel" >&2; exit 1; }
# shellcheck source=bench/bench_session.sh
. "$here/bench_session.sh"
echo '{}' >"$work/tavrel_config.json"
(cd "$work" && exec ./tavrel) >/dev/null 2>&1 &
first=$!
timeout 10 xdotool search --sync --onlyvisible --name '^Tavrel - by Orlund$' >/dev/null
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
times=()
for i in $(seq "$runs"); do
  t0=$(date +%s%N)
  rc=0
  (cd "$work" && timeout 10 ./tavrel) >/dev/null 2>&1 || rc=$?
  t1=$(date +%s%N)
  ms=$(((t1 - t0) / 1000000))
  [ "$rc" -eq 0 ] || { echo "run $i: second start ended with status $rc" >&2; exit 1; }
  echo "run $i: $ms ms"
  times+=("$ms")
done
kill "$first" 2>/dev/null || true
echo "second start, median of $runs: $(printf '%s\n' "${times[@]}" | median) ms"

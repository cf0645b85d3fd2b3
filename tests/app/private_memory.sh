#!/usr/bin/env bash
# The released program keeps its memory to itself: no core file (core size limit 0) and not
# dumpable, so other processes of the same user cannot read it through ptrace or /proc (the
# kernel then gives the files under /proc/<pid> to root). What the benchmarks read (status,
# stat) stays readable.
# Usage: private_memory.sh <tavrel binary>
set -euo pipefail

BIN=$1
TMP=$(mktemp -d)
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

# The configuration lives beside the executable, so the program runs from a copy.
mkdir -p "$TMP/app" "$TMP/home" "$TMP/runtime"
cp "$BIN" "$TMP/app/tavrel"
chmod 755 "$TMP"
RUN=()
if [ "$(id -u)" = 0 ]; then
  # As root every /proc entry belongs to root anyway: run as an ordinary user instead.
  chown -R nobody "$TMP/app" "$TMP/home" "$TMP/runtime"
  RUN=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 700 "$TMP/runtime"

"${RUN[@]}" env -i PATH=/usr/bin:/bin HOME="$TMP/home" XDG_RUNTIME_DIR="$TMP/runtime" \
  QT_QPA_PLATFORM=offscreen "$TMP/app/tavrel" &
APP_PID=$!

for _ in $(seq 200); do
  [ -f "$TMP/app/tavrel_config.json" ] && break
  sleep 0.1
done
[ -f "$TMP/app/tavrel_config.json" ] || { echo "FAIL: the program never saved"; exit 1; }

core=$(awk '/^Max core file size/ {print $5, $6}' "/proc/$APP_PID/limits")
echo "core file size limit (soft hard): $core"
[ "$core" = "0 0" ] || { echo "FAIL: core dumps are allowed"; exit 1; }

owner=$(stat -c %U "/proc/$APP_PID/environ")
echo "owner of /proc/$APP_PID/environ: $owner"
[ "$owner" = root ] || { echo "FAIL: the process is dumpable"; exit 1; }

rss=$(awk '/VmRSS/ {print $2}' "/proc/$APP_PID/status")
cpu=$(awk '{print $14 + $15}' "/proc/$APP_PID/stat")
[ -n "$rss" ] && [ -n "$cpu" ] || { echo "FAIL: status or stat unreadable"; exit 1; }
echo "PASS"

#!/usr/bin/env bash
# tavrel.exe from the portable ZIP, under Wine, as a user meets it: unpacked into a fresh folder
# it starts, shows its window on the X server, writes the built-in configuration beside itself
# (the same bytes as on Linux), types a favourite into another program's edit box with Alt+1,
# copies a Credentials favourite with the clipboard-history markers, and saves and exits on
# Ctrl+Alt+Escape.
#   tavrel_e2e.sh <session folder> <build folder> <win_probe.exe> <golden configuration>
set -uo pipefail
session=$1
build=$2
probe=$3
golden=$4
# shellcheck disable=SC1091
. "$session/session.env"
# The unpacked folder must be enough on its own: no DLL or plug-in path from the build.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failed=1
}
run_probe() { wine "$probe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- the ZIP -------------------------------------------------------------------------------
(cd "$build" && cpack -G ZIP -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G ZIP"; exit 1; }
zip=$(ls "$work"/pkg/tavrel-*-windows-x64.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] && pass "ZIP $(basename "$zip") ($(du -k "$zip" | cut -f1) KiB)" || { fail "no ZIP"; exit 1; }
# A folder name with a space and a non-ASCII letter, as users have them.
dest="$work/Programme für mich"
mkdir -p "$dest"
unzip -q "$zip" -d "$dest"
app=$(ls -d "$dest"/tavrel-*-windows-x64)
for f in tavrel.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  [ -f "$app/$f" ] || fail "the ZIP holds $f"
done
config="$app/tavrel_config.json"

start_tavrel() {
  (cd "$app" && exec wine "$app/tavrel.exe" >>"$work/tavrel.log" 2>&1 </dev/null) &
  tavrel_pid=$!
  pids+=("$tavrel_pid")
}
window_on_x() { xdotool search --name '^Tavrel - by Orlund$' >/dev/null 2>&1; }
exited() { ! kill -0 "$tavrel_pid" 2>/dev/null; }

# --- first start ---------------------------------------------------------------------------
start_tavrel
if wait_for 90 window_on_x; then
  pass "the window \"Tavrel - by Orlund\" is on the X server"
else
  fail "no window \"Tavrel - by Orlund\" on the X server"
  cat "$work/tavrel.log"
  exit 1
fi
if wait_for 30 test -s "$config"; then
  if cmp -s "$config" "$golden"; then
    pass "the first start wrote the built-in configuration beside the exe, byte for byte"
  else
    fail "the first configuration differs from the Linux one"
    diff <(cat -A "$golden") <(cat -A "$config") | head -20
  fi
else
  fail "no configuration beside the exe"
fi
[ ! -e "$app/use_profile_mode.flag" ] && pass "portable mode" || fail "profile mode flag appeared"

run_probe focus "Tavrel - by Orlund" || fail "bring Tavrel to the front"
# Every save writes a new file and renames it over the old one: a new inode, whatever the
# resolution of the file times.
before=$(stat -c '%i %y' "$config" 2>/dev/null || true)
run_probe keys ctrl+alt+escape
if wait_for 20 exited; then
  pass "Ctrl+Alt+Escape ends the program"
else
  fail "Ctrl+Alt+Escape did not end the program"
  kill "$tavrel_pid" 2>/dev/null
fi
after=$(stat -c '%i %y' "$config" 2>/dev/null || true)
[ "$before" != "$after" ] && pass "the configuration was saved on the way out" ||
  fail "no save on Ctrl+Alt+Escape"

# --- favourites: typing and copying --------------------------------------------------------
typed=$'Hello, w\u00f6rld \u2713 \U0001F3AB\n\t'
secret='s3cret pass'
python3 - "$config" "$typed" "$secret" <<'PY' || fail "prepare the favourites"
import json, sys
path, typed, secret = sys.argv[1:4]
with open(path, encoding="utf-8") as f:
    data = json.load(f)
cats = {c["name"]: c for c in data["categories"]}
first = cats["\U0001F3AB Tickets"]["snippets"][0]
first.update(label="a typed favourite", text=typed, favorite=True)
cats["\U0001F510 Credentials"]["snippets"].append(
    {"label": "b copied favourite", "text": secret, "favorite": True, "action_mode": None,
     "archived": False})
with open(path, "w", encoding="utf-8") as f:
    json.dump(data, f, ensure_ascii=False, indent=4)
PY

target="Notes e2e target"
(wine "$probe" target "$target" >/dev/null 2>&1 </dev/null) &
pids+=($!)
run_probe wait "$target" 30 || fail "the target window appears"
start_tavrel
wait_for 90 window_on_x || fail "the window comes back"
run_probe wait "Tavrel - by Orlund" 30
sleep 2
# The user works in the target, then turns to Tavrel and presses Alt+1.
run_probe focus "$target" || fail "bring the target to the front"
sleep 1.5
run_probe focus "Tavrel - by Orlund" || fail "bring Tavrel to the front"
sleep 0.5
run_probe keys alt+1
expected='Hello, wörld ✓ 🎫\r\n\t'
got=""
for _ in $(seq 50); do
  got=$(run_probe read "$target")
  [ "$got" = "$expected" ] && break
  sleep 0.2
done
[ "$got" = "$expected" ] && pass "Alt+1 typed the favourite exactly into the other program" ||
  fail "typed text: expected '$expected', got '$got'"

run_probe focus "Tavrel - by Orlund" || fail "bring Tavrel to the front again"
sleep 0.5
run_probe keys alt+2
sleep 1
clip=$(run_probe clipboard)
echo "$clip" | grep -qxF "text=$secret" && pass "the Credentials favourite is on the clipboard" ||
  fail "clipboard text: $clip"
for marker in ExcludeClipboardContentFromMonitorProcessing CanIncludeInClipboardHistory \
              CanUploadToCloudClipboard; do
  echo "$clip" | grep -qx "$marker=00000000" && pass "clipboard marker $marker = DWORD 0" ||
    fail "clipboard marker $marker: $(echo "$clip" | grep "^$marker=")"
done

run_probe focus "Tavrel - by Orlund"
sleep 0.5
run_probe keys ctrl+alt+escape
wait_for 20 exited && pass "Ctrl+Alt+Escape ends the program again" ||
  fail "Ctrl+Alt+Escape did not end the program the second time"
run_probe close "$target"
python3 -c "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))" "$config" &&
  pass "the saved configuration reads back" || fail "the saved configuration is not valid JSON"

if [ $failed -ne 0 ]; then
  echo "--- tavrel.exe output"
  cat "$work/tavrel.log"
fi
exit $failed

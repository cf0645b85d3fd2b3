#!/usr/bin/env bash
# Makes docs/screenshot.png: the program with a small sample board and eight favourites with
# long labels, under a private Xvfb with openbox. With a scale factor (1.5, 2) Qt scales the
# window and the picture is docs/screenshot_<percent>.png; the light theme adds "_light"
# (docs/screenshot_light.png, docs/screenshot_light_200.png).
# With a screen size (1280x720, in device pixels) the whole screen is taken, the window placed
# where a first start puts it (720x780 at +100+100 before scaling, so it has to be fitted), and
# the picture is docs/screenshot_<screen>[_light][_<percent>].png.
# Usage: scripts/screenshot.sh [build-dir] [scale] [dark|light] [screen size]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
scale="${2:-1}"
theme="${3:-dark}"
screen="${4:-}"
pct=$(python3 -c "print(round(float('$scale') * 100))")
name=screenshot
dark=true
[ -z "$screen" ] || name="screenshot_$screen"
if [ "$theme" = light ]; then name="${name}_light"; dark=false; fi
out="$root/docs/$name.png"
[ "$pct" = 100 ] || out="$root/docs/${name}_$pct.png"
# Sizes in device pixels: the window, the screen around it and the picture grow with the scale.
dev() { python3 -c "print(round($1 * float('$scale')))"; }
x0=20
[ -z "$screen" ] || x0=100
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/tavrel" "$work/tavrel"
cat > "$work/tavrel_config.json" <<JSON
{
    "window_x": $(dev $x0), "window_y": $(dev $x0),
    "window_width": $(dev 720), "window_height": $(dev 780),
    "dark_mode": $dark,
    "categories": [
        {"name": "🎫 Tickets", "mode": "autopaste", "sort_mode": "favorites", "snippets": [
            {"label": "Customer greeting", "text": "Hello, thanks for reaching out!", "favorite": true},
            {"label": "Escalation to level 2", "text": "I have escalated this to our second-level team.", "favorite": true},
            {"label": "Need more info", "text": "Could you send a screenshot of the error?"},
            {"label": "Refund policy reply", "text": "Refunds are possible within 30 days.", "favorite": true},
            {"label": "Closing", "text": "I am closing this ticket now. Reply to reopen it."},
            {"label": "Shipping delay notice", "text": "Your parcel is delayed by two days.", "favorite": true},
            {"label": "Copy the ticket link", "text": "https://example.invalid/t/", "action_mode": "copyonly"},
            {"label": "A very long label that does not fit on one button of the board at all", "text": "long"}
        ]},
        {"name": "✉️ Emails", "mode": "autopaste", "sort_mode": "manual", "snippets": [
            {"label": "Signature", "text": "Kind regards,\nSam", "favorite": true},
            {"label": "Meeting follow-up note", "text": "Thanks for the meeting today.", "favorite": true},
            {"label": "Weekly status summary", "text": "This week we shipped...", "favorite": true}
        ]},
        {"name": "🔐 Credentials", "mode": "copyonly", "sort_mode": "manual", "snippets": [
            {"label": "VPN password", "text": "not shown", "favorite": true}
        ]},
        {"name": "R&D", "mode": "autopaste", "sort_mode": "manual", "snippets": []}
    ]
}
JSON
# A free display number, chosen by the server itself once it is ready.
size="$(dev 800)x$(dev 880)"
[ -z "$screen" ] || size="$screen"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
export DISPLAY="$display" QT_SCALE_FACTOR="$scale" APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
sleep 0.5
"$work/tavrel" >/dev/null 2>&1 &
for _ in $(seq 100); do xwininfo -name "Tavrel - by Orlund" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5
if [ -n "$screen" ]; then
  import -window root "$out"
else
  import -window root -crop "$(dev 760)x$(dev 840)+0+0" "$out"
fi
echo "wrote $out"

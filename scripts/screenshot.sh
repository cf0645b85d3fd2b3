#!/usr/bin/env bash
# Makes docs/screenshot.png: the program with a small sample board, under a private Xvfb with
# openbox. Usage: scripts/screenshot.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/tavrel" "$work/tavrel"
cat > "$work/tavrel_config.json" <<'JSON'
{
    "window_x": 20, "window_y": 20,
    "categories": [
        {"name": "🎫 Tickets", "mode": "autopaste", "sort_mode": "favorites", "snippets": [
            {"label": "Greeting", "text": "Hello, thanks for reaching out!", "favorite": true},
            {"label": "Escalation", "text": "I have escalated this to our second-level team.", "favorite": true},
            {"label": "Need more info", "text": "Could you send a screenshot of the error?"},
            {"label": "Closing", "text": "I am closing this ticket now. Reply to reopen it."},
            {"label": "Copy the ticket link", "text": "https://example.invalid/t/", "action_mode": "copyonly"}
        ]},
        {"name": "✉️ Emails", "mode": "autopaste", "sort_mode": "manual", "snippets": [
            {"label": "Signature", "text": "Kind regards,\nSam"}
        ]},
        {"name": "🔐 Credentials", "mode": "copyonly", "sort_mode": "manual", "snippets": [
            {"label": "VPN password", "text": "not shown"}
        ]}
    ]
}
JSON
display=":$((300 + RANDOM % 400))"
Xvfb "$display" -screen 0 800x880x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY="$display" APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
sleep 0.5
"$work/tavrel" >/dev/null 2>&1 &
for _ in $(seq 100); do xwininfo -name "Tavrel - by Orlund" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5
import -window root -crop 760x840+0+0 "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"

#!/usr/bin/env bash
# Installs missing packages, builds Tavrel and runs the whole test suite under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR="${TAVREL_BUILD_DIR:-build}"
cd "$BUILD_DIR"
# One X server for the tests that need a real display; the rest use Qt's offscreen platform.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure --no-tests=error --timeout 600 "$@"

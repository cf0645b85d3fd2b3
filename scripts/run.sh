#!/usr/bin/env bash
# Builds Tavrel if needed and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec "${TAVREL_BUILD_DIR:-build}/tavrel" "$@"

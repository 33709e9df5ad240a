#!/usr/bin/env bash
# Installs what is missing, builds and plays: in a window when there is a
# display, else a few seconds headless with the run's report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release hemline
exe=build/release/app/hemline
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi
echo "play: no display here, running headless for 5 seconds" >&2
exec "$exe" --headless --seconds 5 "$@"

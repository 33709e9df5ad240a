#!/usr/bin/env bash
# The bot plays a level in the real window (under Xvfb when there is no display) and the
# frame times are summed up: frames, mean, 99th percentile and the slowest frame.
#   bench/window_autoplay.sh [LEVEL] [SECONDS]     (defaults: level 1, 30 s)
set -euo pipefail
cd "$(dirname "$0")/.."
level=${1:-1}
seconds=${2:-30}
scripts/build.sh release hemline >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=(build/release/app/hemline --scene Game --autoplay --level "$level" --quit-after "$seconds"
     --prefs "$work/prefs.sqlite" --frame-times "$work/frames.txt")
if [ -n "${DISPLAY:-}" ]; then
  "${run[@]}" >/dev/null 2>&1
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}" >/dev/null 2>&1
fi
python3 - "$work/frames.txt" "$level" <<'PY'
import sys
times = [float(line) for line in open(sys.argv[1]) if line.strip()]
if not times:
    sys.exit("window_autoplay: no frames were timed")
times = times[30:] or times  # the first frames load the level and warm the driver
ordered = sorted(times)
p99 = ordered[min(len(ordered) - 1, int(round(0.99 * (len(ordered) - 1))))]
print("level %s in the window, the bot playing: %d frames, mean %.2f ms, 99th percentile %.2f ms, slowest %.2f ms"
      % (sys.argv[2], len(times), sum(times) / len(times), p99, ordered[-1]))
PY

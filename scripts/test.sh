#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build (window tests
# under a virtual display), the sanitizer build of everything (window tests with captures
# included), and each fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

scripts/build.sh release
scripts/build.sh asan

run_ctest() {
  local dir=$1; shift
  if command -v xvfb-run >/dev/null 2>&1 && [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  else
    "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  fi
}

echo "== release tests"
run_ctest build/release env

echo "== sanitizer tests"
# The GL driver stays loaded to the end of each process, so the leaks it keeps at exit are
# reported under its own name and suppressed by it (tests/lsan.supp); everything else fails.
dri=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1 || true)
run_ctest build/asan env ${dri:+LD_PRELOAD=$dri} \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
  HEMLINE_PREFS_SOAK_TRIALS=1 HEMLINE_PREFS_SOAK_SECONDS=2

echo "== fuzz targets, briefly (scripts/fuzz.sh runs them for long)"
scripts/fuzz.sh "${HEMLINE_FUZZ_SECONDS:-5}"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build
# (window tests under a virtual display) and the sanitizer build of the core.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

scripts/build.sh release
scripts/build.sh asan core_tests reflect_tests data_tests input_tests

run_ctest() {
  local dir=$1; shift
  if command -v xvfb-run >/dev/null 2>&1 && [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
  fi
}

echo "== release tests"
run_ctest build/release
echo "== sanitizer tests (core, reflect, data, input)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build/asan -L 'core|reflect|data|input'

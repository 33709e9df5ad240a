#!/usr/bin/env bash
# Two copies of the game saving to one preferences store: TRIALS trials of SECONDS each
# (default 50 x 30 s). Usage: scripts/soak_prefs.sh [TRIALS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release prefs_soak_tests
HEMLINE_PREFS_SOAK_TRIALS=${1:-50} HEMLINE_PREFS_SOAK_SECONDS=${2:-30} \
  build/release/tests/platform/core/prefs_soak_tests

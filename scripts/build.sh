#!/usr/bin/env bash
# Configures (once) and builds one build type. Usage: scripts/build.sh release|asan [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DHEMLINE_SANITIZE=ON -DHEMLINE_BENCH=OFF) ;;
  *) echo "build: unknown build type '$kind' (release or asan)" >&2; exit 2 ;;
esac
dir=build/$kind
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DHEMLINE_WERROR=ON "${args[@]}"
fi
export CCACHE_DIR=${CCACHE_DIR:-$PWD/build/.ccache}
ninja -C "$dir" "$@"

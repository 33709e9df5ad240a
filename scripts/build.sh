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
# The cache lives outside the clone so fresh clones (CI's among them) find it warm;
# paths are hashed relative to the clone so its location does not matter.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/hemline-ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
ninja -C "$dir" "$@"

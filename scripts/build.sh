#!/usr/bin/env bash
# Configures (once) and builds one build type. Usage: scripts/build.sh release|asan|fuzz [targets...]
# (fuzz: the fuzz targets, built with clang; without targets it builds just those)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DHEMLINE_SANITIZE=ON -DHEMLINE_BENCH=OFF) ;;
  fuzz) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEMLINE_FUZZ=ON -DHEMLINE_TESTS=OFF -DHEMLINE_BENCH=OFF
              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
        (($#)) || set -- fuzz_targets ;;
  *) echo "build: unknown build type '$kind' (release, asan or fuzz)" >&2; exit 2 ;;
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

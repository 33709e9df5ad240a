#!/usr/bin/env bash
# Our dress train beside Bullet's soft body, in one run: builds the benchmark, then runs it
# with the reference program's folder, which it builds from its sources into a temporary
# folder (Debian's libbullet-dev; scripts/setup.sh installs it).
#   bench/cloth_vs_bullet.sh [DIR] [more flags for bench_cloth_vs_bullet]
# DIR defaults to $HEMLINE_BULLET_PEER, else /work/shared/peers/bullet-cloth.
set -euo pipefail
cd "$(dirname "$0")/.."
peer=${HEMLINE_BULLET_PEER:-/work/shared/peers/bullet-cloth}
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  peer=$1
  shift
fi
if [ ! -f "$peer/cloth_bench.cpp" ]; then
  echo "cloth_vs_bullet: no reference program in '$peer' (give its folder as the first argument)" >&2
  exit 2
fi
scripts/build.sh release bench_cloth_vs_bullet >/dev/null
exec build/release/bench/bench_cloth_vs_bullet --bullet "$peer" "$@"

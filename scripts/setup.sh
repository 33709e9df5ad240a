#!/usr/bin/env bash
# Installs every Debian package the project needs. This is the only list.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the layering check
  python3
  # engine libraries
  libspdlog-dev nlohmann-json3-dev libglm-dev libsqlite3-dev libbullet-dev
  # audio
  libopenal-dev libsndfile1-dev
  # window and drawing
  libsdl2-dev libepoxy-dev libstb-dev fonts-dejavu-core
  # models (glTF 2.0)
  libtinygltf-dev
  # window tests on a virtual display with software GL, and a real pointer for scripted clicks
  xvfb xauth libgl1-mesa-dri xdotool
  # fuzz targets: clang's libFuzzer and sanitizer runtimes, and the symbolizer for their reports
  clang libclang-rt-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs what the model scripts need: Blender (run headless) and numpy for its Python.
# Kept apart from scripts/setup.sh on purpose: building, playing and testing use the committed
# .glb files and never need Blender.
set -euo pipefail

PACKAGES=(blender python3-numpy)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "models setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "models setup: $(blender --version 2>/dev/null | head -n 1)"

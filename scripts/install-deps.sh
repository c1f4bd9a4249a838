#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: silent and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  libsdl2-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libxml2-dev libstb-dev libphysfs-dev
  googletest libgtest-dev
  xvfb xauth x11-utils xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

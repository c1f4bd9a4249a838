#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
#   scripts/install-deps.sh [--game-data]
# --game-data installs instead the free game's data (OpenArena's levels,
# textures and shaders, in /usr/share/games/openarena/baseoa; data packages
# only, never its engine) and the tools the game-levels stage of
# scripts/test.sh uses: unzip lists the archives' maps, GNU time measures
# peak memory, and the contact sheet writes the maps' names in DejaVu Sans
# (scripts/install-game-data.sh asks for it).
# Idempotent: silent and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  libsdl2-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libxml2-dev libstb-dev libturbojpeg0-dev libspng-dev libphysfs-dev
  googletest libgtest-dev
  xvfb xauth x11-utils xdotool imagemagick
)
GAME_DATA=(
  openarena-data openarena-081-maps openarena-081-textures openarena-081-misc
  openarena-085-data openarena-088-data
  unzip time fonts-dejavu-core
)
case ${1:-} in
  "") ;;
  --game-data) PACKAGES=("${GAME_DATA[@]}") ;;
  *) echo "usage: $0 [--game-data]" >&2; exit 2 ;;
esac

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

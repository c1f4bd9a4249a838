#!/usr/bin/env bash
# Installs the free game's data (OpenArena's levels, textures and shaders,
# in /usr/share/games/openarena/baseoa) and the tools the game-levels stage
# of scripts/test.sh uses besides the project's own (scripts/install-deps.sh):
# unzip lists the archives' maps, GNU time measures peak memory, and the
# contact sheet writes the maps' names in DejaVu Sans.
# Idempotent: silent and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  openarena-data openarena-081-maps openarena-081-textures openarena-081-misc
  openarena-085-data openarena-088-data
  unzip time fonts-dejavu-core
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

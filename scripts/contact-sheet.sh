#!/usr/bin/env bash
# Every map of a game folder at its first player start, in one picture with
# each map's name under it, so that a person sees all of them at once.
#   scripts/contact-sheet.sh [--shots DIR] [--build BUILD] GAME_DIR OUT.png
# Without --shots it renders the maps itself with BUILD/trv (BUILD defaults
# to build), 10 frames each, two at a time (without DISPLAY under Xvfb);
# with --shots it takes DIR/NAME.png as made already (scripts/game-levels.sh
# passes its own). A map without a picture gets a grey tile saying so.
set -uo pipefail

usage() { echo "usage: $0 [--shots DIR] [--build BUILD] GAME_DIR OUT.png" >&2; exit 2; }
shots= build=build
while [[ $# -gt 0 && $1 == --* ]]; do
    [[ $# -ge 2 ]] || usage
    case $1 in
        --shots) shots=$(realpath -m "$2") ;;
        --build) build=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 2 ]] || usage
game=$(realpath -m "$1")
sheet=$(realpath -m "$2")
build=$(realpath -m "$build")
script=$(realpath "$0")
cd "$(dirname "$script")/.."
source scripts/gamelevels-lib.sh
if [[ -z $shots && -z ${DISPLAY:-} ]]; then
    exec "${XVFB[@]}" bash "$script" --build "$build" "$game" "$sheet"
fi

mapfile -t maps < <(game_maps "$game" | cut -f1)
[[ ${#maps[@]} -gt 0 ]] || { echo "contact sheet: no maps/*.bsp in $game or its archives" >&2; exit 1; }

if [[ -z $shots ]]; then
    [[ -x $build/trv ]] || { echo "contact sheet: no viewer at $build/trv" >&2; exit 1; }
    shots=$(mktemp -d /tmp/trv-contact-XXXXXX)
    trap 'rm -rf "$shots"' EXIT
    shoot() {
        timeout -k 10 90 "$VIEWER" --game "$GAME" "maps/$1.bsp" --shot "$SHOTS/$1.png" --frames 10 \
            >/dev/null 2>&1 || echo "contact sheet: $1: no picture" >&2
    }
    export -f shoot
    export VIEWER=$build/trv GAME=$game SHOTS=$shots LIBGL_ALWAYS_SOFTWARE=1
    printf '%s\0' "${maps[@]}" | xargs -0 -n 1 -P 2 bash -c 'shoot "$1"' shoot
fi

# Tiles a quarter of the viewer's 800 x 600, eight a row.
tiles=()
for map in "${maps[@]}"; do
    if [[ -f $shots/$map.png ]]; then
        tiles+=(-label "$map" "$shots/$map.png")
    else
        tiles+=(-label "$map (no picture)" "xc:gray40")
    fi
done
mkdir -p "$(dirname "$sheet")"
montage -font DejaVu-Sans -pointsize 13 -background gray15 -fill white -size 200x150 \
    "${tiles[@]}" -tile 8x -geometry 200x150+4+4 "$sheet"

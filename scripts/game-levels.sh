#!/usr/bin/env bash
# Opens every level of a game folder as a player has it and checks each.
#   scripts/game-levels.sh BUILD [GAME_DIR [OUT_DIR]]
# BUILD holds the viewer (BUILD/trv); GAME_DIR defaults to the free game's
# data (scripts/install-game-data.sh installs it), OUT_DIR to
# BUILD/game-levels. Without DISPLAY it runs itself under Xvfb.
#
# Each map (every maps/NAME.bsp of the folder and its archives) is opened
# with `trv --game GAME_DIR maps/NAME.bsp` at its first player start for 60
# frames, and passes when the viewer exits with status 0, reports no GL
# error, prints its "Brush entities:" and "Items:" lines, and at most 5 % of
# the last frame's pixels are exactly the clear
# colour, i.e. nothing was drawn there: a hole to the void, a far plane
# short of the walls, a sky that is not drawn. One line per map, e.g.
#   game level oa_minia: exit 0, 0 GL errors, 0.4 % clear colour: passed
# A few maps open to the void by design are exempt from the clear colour
# check only (CLEAR_COLOUR_EXEMPT below, each with its reason).
#
# The three largest maps (by the .bsp the search path opens) are soaked
# under a fixed shader clock (--time 1): the picture after 300 frames must
# equal the one after 10 pixel for pixel (nothing drawn accumulates, decays
# or drifts), and the peak memory (maximum resident set) of a 1,200-frame run
# must be within 5 % of that of a 300-frame run (nothing grows per frame;
# a pair over the limit is measured once more and judged by the lower peaks).
#
# Two viewers run at a time, each under a time limit. OUT_DIR gets
# shots/NAME.png, each run's log in runs/ (the GL error lines cut to the
# first 20), contact-sheet.png (every map's start view with its name) and
# results: one line per check, NAME<tab>passed|failed, for scripts/test.sh.
# The exit status is non-zero when any check failed.
set -uo pipefail

[[ $# -ge 1 && $# -le 3 ]] || { echo "usage: $0 BUILD [GAME_DIR [OUT_DIR]]" >&2; exit 2; }
build=$(realpath -m "$1")
game=$(realpath -m "${2:-/usr/share/games/openarena/baseoa}")
out=$(realpath -m "${3:-$build/game-levels}")
script=$(realpath "$0")
cd "$(dirname "$script")/.."
source scripts/gamelevels-lib.sh
if [[ -z ${DISPLAY:-} ]]; then
    exec "${XVFB[@]}" bash "$script" "$build" "$game" "$out"
fi
export LIBGL_ALWAYS_SOFTWARE=1

FRAMES=60
MAX_CLEAR_PERCENT=5
SOAK_MAPS=3
SOAK_SHORT=10 SOAK_LONG=300 SOAK_MEMORY=1200
MAX_MEMORY_PERCENT=5
JOBS=2
# The clear colour of the viewer, as it lands in a PNG.
CLEAR='rgb(26,51,76)'

# Maps open to the void by design, exempt from the clear colour check only:
# [NAME]="why". None of the free game's maps is: with the far plane beyond
# the walls each is closed around its first player start, the space maps by
# their starfield sky.
declare -A CLEAR_COLOUR_EXEMPT=(
)

started=$SECONDS
rm -rf "$out/shots" "$out/soak" "$out/runs" "$out/contact-sheet.png"
mkdir -p "$out/shots" "$out/soak" "$out/runs"
results=$out/results
: >"$results"
failures=0

# check NAME passed|failed LINE [WHY]: one check, recorded, and its line
# printed with the result and why it failed.
check() {
    printf '%s: %s%s\n' "$3" "$2" "${4:+ ($4)}"
    printf '%s\t%s\n' "$1" "$2" >>"$results"
    [[ $2 == passed ]] || failures=$((failures + 1))
}

viewer=$build/trv
if [[ ! -x $viewer ]]; then
    check "game levels: viewer" failed "game levels: no viewer at $viewer"
    exit 1
fi
mapfile -t maps < <(game_maps "$game")
if [[ ${#maps[@]} -eq 0 ]]; then
    check "game levels: maps" failed "game levels: no maps/*.bsp in $game or its archives"
    exit 1
fi

# run_viewer RUN SHOT FRAMES MAP CLOCK: one run of the viewer at the map's
# first player start, its output in runs/RUN.log, its exit status, GL error
# count, and seconds and peak memory (KiB) in runs/RUN.status, .errors and
# .usage. CLOCK, when not empty, stands the shader clock still.
run_viewer() {
    local run=$RUNS/$1 shot=$2 frames=$3 map=$4 clock=$5 status=0
    local args=(--game "$GAME" "maps/$map.bsp" --shot "$shot" --frames "$frames")
    [[ -z $clock ]] || args+=(--time "$clock")
    # Well beyond what the slowest map took on two busy cores (22 s for 60
    # frames, 300 s for 1,200), so that only a hung viewer meets it.
    local limit=$((30 + frames * 2 / 5))
    /usr/bin/time -f '%e %M' -o "$run.usage" timeout -k 10 "$limit" "$VIEWER" "${args[@]}" >"$run.log" 2>&1 ||
        status=$?
    echo "$status" >"$run.status"
    gl_error_count "$run.log" >"$run.errors"
    # A viewer that fails every frame prints thousands of lines alike.
    awk '!/^GL Error #/ || ++n <= 20' "$run.log" >"$run.cut" && mv "$run.cut" "$run.log"
}
export -f run_viewer gl_error_count
export RUNS=$out/runs GAME=$game VIEWER=$viewer

# The soaked maps: the largest.
mapfile -t soaked < <(printf '%s\n' "${maps[@]}" | sort -t $'\t' -k2,2nr | head -n "$SOAK_MAPS" | cut -f1)

# The runs, longest first so that the two at a time end together.
{
    for map in "${soaked[@]}"; do
        printf '%s\0' "soak-$map-$SOAK_MEMORY" "$out/soak/$map-$SOAK_MEMORY.png" "$SOAK_MEMORY" "$map" 1
    done
    for map in "${soaked[@]}"; do
        printf '%s\0' "soak-$map-$SOAK_LONG" "$out/soak/$map-$SOAK_LONG.png" "$SOAK_LONG" "$map" 1
    done
    printf '%s\n' "${maps[@]}" | sort -t $'\t' -k2,2nr | cut -f1 | while IFS= read -r map; do
        printf '%s\0' "$map" "$out/shots/$map.png" "$FRAMES" "$map" ""
    done
    for map in "${soaked[@]}"; do
        printf '%s\0' "soak-$map-$SOAK_SHORT" "$out/soak/$map-$SOAK_SHORT.png" "$SOAK_SHORT" "$map" 1
    done
} | xargs -0 -n 5 -P "$JOBS" bash -c 'run_viewer "$@"' run_viewer

# exit_text RUN: how the run ended, in words.
exit_text() {
    local status
    status=$(cat "$RUNS/$1.status" 2>/dev/null || echo '?')
    if [[ $status == 124 ]]; then
        echo "timed out"
    elif [[ $status =~ ^[0-9]+$ ]] && ((status > 128)); then
        echo "crashed (signal $((status - 128)))"
    else
        echo "exit $status"
    fi
}

# clear_pixels PNG: "CLEAR TOTAL", the pixels exactly the clear colour and
# all pixels; nothing when the picture cannot be read.
clear_pixels() {
    local size differ
    size=$(identify -format '%wx%h' "$1" 2>/dev/null) || return 0
    differ=$(compare -metric AE "$1" -size "$size" "xc:$CLEAR" null: 2>&1)
    [[ $differ =~ ^[0-9]+$ ]] || return 0
    echo "$size" | awk -F x -v d="$differ" '{ printf "%d %d\n", $1 * $2 - d, $1 * $2 }'
}

for entry in "${maps[@]}"; do
    map=${entry%%$'\t'*}
    how=$(exit_text "$map")
    errors=$(cat "$RUNS/$map.errors" 2>/dev/null || echo 0)
    problems=()
    [[ $how == "exit 0" ]] || problems+=("$how")
    # What the level holds besides its world, reported by every run.
    if [[ $how == "exit 0" ]]; then
        grep -q '^Brush entities: ' "$RUNS/$map.log" || problems+=("no Brush entities line")
        grep -q '^Items: ' "$RUNS/$map.log" || problems+=("no Items line")
    fi
    [[ $errors -eq 0 ]] || problems+=("GL errors")
    read -r clear total < <(clear_pixels "$out/shots/$map.png")
    if [[ -z ${total:-} ]]; then
        shown="no picture"
        problems+=("no picture")
    else
        shown=$(awk -v c="$clear" -v t="$total" 'BEGIN { printf "%.1f %% clear colour", 100 * c / t }')
        if ((clear * 100 > total * MAX_CLEAR_PERCENT)); then
            if [[ -n ${CLEAR_COLOUR_EXEMPT[$map]:-} ]]; then
                shown+=" (exempt: ${CLEAR_COLOUR_EXEMPT[$map]})"
            else
                problems+=("clear colour over $MAX_CLEAR_PERCENT %")
            fi
        fi
    fi
    line="game level $map: $how, $errors GL errors, $shown"
    if [[ ${#problems[@]} -eq 0 ]]; then
        check "game level $map" passed "$line"
    else
        list=$(printf '%s, ' "${problems[@]}")
        check "game level $map" failed "$line" "${list%, }"
    fi
    unset clear total
done

# within_memory BEFORE AFTER: |AFTER - BEFORE| is within MAX_MEMORY_PERCENT
# of BEFORE.
within_memory() {
    local diff=$(($2 > $1 ? $2 - $1 : $1 - $2))
    ((diff * 100 <= $1 * MAX_MEMORY_PERCENT))
}

# lower_peak KIB RUN: the lower of KIB and RUN's peak memory (KIB when RUN
# did not end well or was not measured).
lower_peak() {
    local again
    again=$(tail -n 1 "$RUNS/$2.usage" 2>/dev/null | cut -d ' ' -f 2)
    if [[ $(exit_text "$2") == "exit 0" && $again =~ ^[0-9]+$ && $again -gt 0 && $again -lt $1 ]]; then
        echo "$again"
    else
        echo "$1"
    fi
}

for map in "${soaked[@]}"; do
    short=soak-$map-$SOAK_SHORT long=soak-$map-$SOAK_LONG memory=soak-$map-$SOAK_MEMORY
    # The picture after SOAK_LONG frames against the one after SOAK_SHORT.
    line="soak $map: picture after $SOAK_LONG frames against after $SOAK_SHORT"
    result=failed
    if [[ $(exit_text "$short") != "exit 0" || $(exit_text "$long") != "exit 0" ]]; then
        line+=" ($SOAK_SHORT frames: $(exit_text "$short"), $SOAK_LONG frames: $(exit_text "$long"))"
    else
        differ=$(compare -metric AE "$out/soak/$map-$SOAK_SHORT.png" "$out/soak/$map-$SOAK_LONG.png" null: 2>&1)
        if [[ $differ =~ ^[0-9]+$ ]]; then
            line+=": $differ pixels differ"
            [[ $differ -eq 0 ]] && result=passed
        else
            line+=": cannot compare ($differ)"
        fi
    fi
    check "soak $map: picture" "$result" "$line"

    # Peak memory of SOAK_MEMORY frames against SOAK_LONG frames.
    line="soak $map: peak memory after $SOAK_MEMORY frames against after $SOAK_LONG"
    result=failed
    before=$(tail -n 1 "$RUNS/$long.usage" 2>/dev/null | cut -d ' ' -f 2)
    after=$(tail -n 1 "$RUNS/$memory.usage" 2>/dev/null | cut -d ' ' -f 2)
    if [[ $(exit_text "$memory") != "exit 0" || $(exit_text "$long") != "exit 0" ]]; then
        line+=" ($SOAK_MEMORY frames: $(exit_text "$memory"), $SOAK_LONG frames: $(exit_text "$long"))"
    elif [[ ! $before =~ ^[0-9]+$ || ! $after =~ ^[0-9]+$ || $before -eq 0 ]]; then
        line+=": not measured"
    else
        # |after - before| within MAX_MEMORY_PERCENT of before. The driver's
        # peak moves by a few per cent from run to run (seen: +4.5 % in one
        # run, +0.0 % in the next, of the same viewer), so a pair over the
        # limit is measured once more, alone, and each side judged by its
        # lower peak: growth that comes from the frames shows in both pairs.
        if ! within_memory "$before" "$after"; then
            run_viewer "$long-again" "$out/soak/$map-$SOAK_LONG-again.png" "$SOAK_LONG" "$map" 1
            run_viewer "$memory-again" "$out/soak/$map-$SOAK_MEMORY-again.png" "$SOAK_MEMORY" "$map" 1
            before=$(lower_peak "$before" "$long-again")
            after=$(lower_peak "$after" "$memory-again")
            line+=" (lower of two runs each)"
        fi
        line+=$(awk -v a="$after" -v b="$before" 'BEGIN { printf ": %d KiB, %d KiB (%+.1f %%)", a, b, 100 * (a - b) / b }')
        within_memory "$before" "$after" && result=passed
    fi
    check "soak $map: memory" "$result" "$line"
done

if bash scripts/contact-sheet.sh --shots "$out/shots" "$game" "$out/contact-sheet.png" >"$out/runs/contact-sheet.log" 2>&1; then
    check "game levels: contact sheet" passed "game levels: contact sheet $out/contact-sheet.png"
else
    check "game levels: contact sheet" failed "game levels: contact sheet not made: $(tail -n 1 "$out/runs/contact-sheet.log")"
fi

echo "game levels: ${#maps[@]} maps, $failures checks failed, $((SECONDS - started)) s"
[[ $failures -eq 0 ]]

#!/usr/bin/env bash
# Levels as games ship them, opened by the command line: a .pk3 archive, and
# a game folder with a map name. Both show the fixture's images where they
# belong (read back from the window), from 40 units above the spawn point,
# and end cleanly. Command lines that cannot be followed stop before any
# window with status 2.
source "$(dirname "$0")/../support/e2e.sh"

"$TRV_E2E_TOOLS/archive_fixture" "$E2E_DIR/fixture"
mkdir -p "$E2E_DIR/run"

# run_viewer ARGS...: the viewer in an empty working folder.
run_viewer() {
    start_trv_with "$E2E_DIR/run" "$@"
    wait_for_window
}

# colour_at X Y: the window's pixel as "R G B".
colour_at() {
    import -window "$WID" "$E2E_DIR/shot.png" 2>/dev/null || fail "no screenshot"
    convert "$E2E_DIR/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}

# expect_colour X Y NAME: the pixel is mainly red, green or blue, or grey.
is_colour() {
    local r g b
    read -r r g b <<<"$(colour_at "$1" "$2")"
    case $3 in
        red) ((r > 200 && g < 60 && b < 60)) ;;
        green) ((g > 200 && r < 60 && b < 60)) ;;
        blue) ((b > 200 && r < 60 && g < 60)) ;;
        grey) ((r > 80 && r < 180 && r == g && g == b)) ;;
    esac
}
expect_colour() {
    local i
    for i in $(seq 1 100); do
        is_colour "$@" && return 0
        sleep 0.2
    done
    fail "pixel ($1, $2) is not $3 but $(colour_at "$1" "$2")"
}

check_view() {
    wait_for_text "$OUT" "Renderer: "
    expect_colour 228 300 red
    expect_colour 400 300 green
    expect_colour 571 300 blue
    expect_colour 400 436 grey
    # F5 decodes the images again and rebuilds the four level materials
    # (the checker's too); the picture stays.
    press F5
    wait_for_text "$OUT" "Reloaded 4 materials, 0 failed"
    expect_colour 228 300 red
    expect_colour 571 300 blue
    press Escape
    expect_clean_exit
    expect_texts_in_order "$OUT" \
        "Level material: textures/e2e/red from textures/e2e/red.tga" \
        "Level material: textures/e2e/Green from textures/e2e/green.tga" \
        "Level material: textures/e2e/blue from scripts/e2e.shader (2 stages)" \
        "Level material: textures/e2e/plain (no image)" \
        "Level material: textures/e2e/hidden (not drawn)" \
        "$1 loaded, 5 faces" \
        "Exiting Main Loop"
}

run_viewer "$E2E_DIR/fixture/e2e.pk3"
check_view "maps/arena.bsp"
expect_texts_in_order "$OUT" "Other maps in $E2E_DIR/fixture/e2e.pk3: maps/zother.bsp" "starting client loop" \
    "Could not open data/scripts/red.xml!" "Level material: textures/e2e/red from textures/e2e/red.tga"

run_viewer --game "$E2E_DIR/fixture/game" maps/arena.bsp
check_view "maps/arena.bsp"
expect_texts_in_order "$OUT" "Archive left out: $E2E_DIR/fixture/game/broken.pk3: " "starting client loop"

# Usage errors: one line naming the problem, the usage line, status 2, no window.
usage_error() {
    local expected=$1 status=0
    shift
    (cd "$E2E_DIR/run" && "$TRV_BIN" "$@" >"$OUT" 2>"$ERR") || status=$?
    expect_no_sanitizer_report
    [ "$status" -eq 2 ] || fail "trv $*: status $status, expected 2"
    [ "$(sed -n 1p "$ERR")" = "trv: $expected" ] || fail "trv $*: first error line"
    sed -n 2p "$ERR" | grep -q '^usage: trv \[LEVEL\] \[--game DIR\]\.\.\. \[--spawn K\]' ||
        fail "trv $*: no usage line"
    [ ! -s "$OUT" ] || fail "trv $*: printed on standard output"
}
usage_error "unknown option --fly" --fly
usage_error "missing value after --game" maps/arena.bsp --game
usage_error "bad spawn point 'one' (a number from 0)" --spawn one
usage_error "no level nothere (not a file, nor in the game folders)" nothere
usage_error "maps/arena.bsp: no spawn point 1; the level has 1" "$E2E_DIR/fixture/e2e.pk3" --spawn 1
usage_error "no game folder $E2E_DIR/nothere: not a folder" --game "$E2E_DIR/nothere" arena

status=0
(cd "$E2E_DIR/run" && "$TRV_BIN" --help >"$OUT" 2>"$ERR") || status=$?
expect_no_sanitizer_report
[ "$status" -eq 0 ] || fail "--help: status $status"
grep -q '^usage: trv \[LEVEL\]' "$OUT" || fail "--help: no usage on standard output"
echo PASS

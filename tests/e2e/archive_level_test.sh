#!/usr/bin/env bash
# Levels as games ship them, opened by the command line: a .pk3 archive, and
# a game folder with a map name. Both show the fixture's images where they
# belong (read back from the window), from 40 units above the spawn point,
# and end cleanly. Command lines that cannot be followed stop before any
# window with status 2.
source "$(dirname "$0")/level_lib.sh"

"$TRV_E2E_TOOLS/archive_fixture" "$WORK/fixture"
mkdir -p "$WORK/run"

# run_viewer ARGS...: the viewer in an empty working folder.
run_viewer() {
    RUN_DIR=$WORK/run
    rm -f "$RUN_DIR/out" "$RUN_DIR/err"
    (cd "$RUN_DIR" && exec "$TRV_BIN" "$@" >out 2>err) &
    VIEWER_PID=$!
}

# colour_at X Y: the window's pixel as "R G B".
colour_at() {
    local wid
    wid=$(xdotool search --onlyvisible --name '^TRV:OpenGL$' | head -1)
    import -window "$wid" "$WORK/shot.png" 2>/dev/null || fail "no screenshot"
    convert "$WORK/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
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
    wait_for out "Renderer: "
    expect_colour 228 300 red
    expect_colour 400 300 green
    expect_colour 571 300 blue
    expect_colour 400 436 grey
    press Escape
    wait_exit
    expect_in_order out \
        "Level material: textures/e2e/red from textures/e2e/red.tga" \
        "Level material: textures/e2e/Green from textures/e2e/green.tga" \
        "Level material: textures/e2e/blue from textures/e2e/bluestage.tga" \
        "Level material: textures/e2e/plain (no image)" \
        "Level material: textures/e2e/hidden (not drawn)" \
        "$1 loaded, 5 faces" \
        "Exiting Main Loop"
}

run_viewer "$WORK/fixture/e2e.pk3"
check_view "maps/arena.bsp"
expect_in_order out "Other maps in $WORK/fixture/e2e.pk3: maps/zother.bsp" "starting client loop" \
    "Could not open data/scripts/red.xml!" "Level material: textures/e2e/red from textures/e2e/red.tga"

run_viewer --game "$WORK/fixture/game" maps/arena.bsp
check_view "maps/arena.bsp"
expect_in_order out "Archive left out: $WORK/fixture/game/broken.pk3: " "starting client loop"

# Usage errors: one line naming the problem, the usage line, status 2, no window.
usage_error() {
    local expected=$1 status=0
    shift
    (cd "$WORK/run" && "$TRV_BIN" "$@" >out 2>err) || status=$?
    RUN_DIR=$WORK/run
    [ "$status" -eq 2 ] || fail "trv $*: status $status, expected 2"
    [ "$(sed -n 1p "$WORK/run/err")" = "trv: $expected" ] || fail "trv $*: first error line"
    sed -n 2p "$WORK/run/err" | grep -q '^usage: trv \[LEVEL\] \[--game DIR\]\.\.\. \[--spawn K\]' ||
        fail "trv $*: no usage line"
    [ ! -s "$WORK/run/out" ] || fail "trv $*: printed on standard output"
}
usage_error "unknown option --fly" --fly
usage_error "missing value after --game" maps/arena.bsp --game
usage_error "bad spawn point 'one' (a number from 0)" --spawn one
usage_error "no level nothere (not a file, nor in the game folders)" nothere
usage_error "maps/arena.bsp: no spawn point 1; the level has 1" "$WORK/fixture/e2e.pk3" --spawn 1
usage_error "no game folder $WORK/nothere: not a folder" --game "$WORK/nothere" arena

status=0
(cd "$WORK/run" && "$TRV_BIN" --help >out 2>err) || status=$?
[ "$status" -eq 0 ] || fail "--help: status $status"
grep -q '^usage: trv \[LEVEL\]' "$WORK/run/out" || fail "--help: no usage on standard output"
echo PASS

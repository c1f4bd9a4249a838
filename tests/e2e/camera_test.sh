#!/usr/bin/env bash
# The camera placed by numbers: --camera with --shot (and the shader clock
# stood still) writes the same file on every run, and another camera another
# picture; --camera at a player start's place and angle shows what that start
# shows; F3 prints the camera in the words --camera takes; a value that is
# not five finite numbers stops the viewer with status 2 before any window.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

# refused VALUE...: the viewer run with --camera and the values, at once.
refused() {
    local status=0 expected
    if [[ $# -eq 0 ]]; then expected="missing value after --camera"; else
        expected="bad --camera '$1' (X,Y,Z,YAW,PITCH: five finite numbers)"; fi
    "$TRV_BIN" --camera "$@" >"$OUT" 2>"$ERR" || status=$?
    expect_no_sanitizer_report
    [[ $status == 2 ]] || fail "--camera $*: status $status, expected 2"
    [[ $(sed -n 1p "$ERR") == "trv: $expected" ]] || fail "--camera $*: first error line"
    sed -n 2p "$ERR" | grep -q '^usage: trv .*\[--camera X,Y,Z,YAW,PITCH\]' || fail "--camera $*: no usage line"
    [[ ! -s $OUT ]] || fail "--camera $*: printed on standard output"
}
for value in 1,2,3 1,2,3,4,5,6 0,0,x,0,0 nan,0,0,0,0 0,inf,0,0,0 0,0,0,1e999,0 ""; do
    refused "$value"
done
refused

# camera_shot NAME DIR ARG...: the picture --shot saves as E2E_DIR/NAME.png,
# rendered in DIR with the shader clock stood still.
camera_shot() {
    local name=$1 dir=$2
    shift 2
    start_trv_with "$dir" --time 1 --frames 2 --shot "$E2E_DIR/$name.png" "$@"
    wait_for_exit 120
    [[ $EXIT_STATUS == 0 ]] || fail "--shot $name exited with $EXIT_STATUS"
}

camera_shot first "$PWD" --camera 100,50,60,45,-10
camera_shot again "$PWD" --camera 100,50,60,45,-10
cmp -s "$E2E_DIR/first.png" "$E2E_DIR/again.png" || fail "the same camera gave two different files"
camera_shot turned "$PWD" --camera 100,50,60,135,-10
(($(differing first turned) > TOTAL / 4)) || fail "another camera gave the same picture"

# Player start 1 of the fixture stands at (300, 0, -40) with angle 0; the
# camera goes 40 units above it. --camera beats the start the level opens at.
"$FIXTURE" "$E2E_DIR/wall" wall
camera_shot spawn "$E2E_DIR/wall" data/maps/basin.bsp --spawn 1
camera_shot placed "$E2E_DIR/wall" data/maps/basin.bsp --camera 300,0,0,0,0
cmp -s "$E2E_DIR/spawn.png" "$E2E_DIR/placed.png" || fail "--camera at player start 1 shows something else"

start_trv_with "$PWD" --camera 120.5,-64,88,90,-15
wait_for_window
press F3
wait_for_text "$OUT" "Camera: "
grep -A1 '^Frame: ' "$OUT" | sed -n 2p | grep -qxF "Camera: --camera 120.5,-64,88,90,-15" ||
    fail "no camera line after the statistics line, or another camera: $(grep '^Camera: ' "$OUT")"
press Escape
expect_clean_exit
echo PASS

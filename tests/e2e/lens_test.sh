#!/usr/bin/env bash
# The level maker's lens through the real viewer: --view with --shot gives
# another picture than the normal view and an unknown mode is a usage
# error; F9 goes through the modes and F3 names the one shown; F8 locks and
# unlocks the visible set with a line each; a named level's portal and leak
# files give their lines at start, F11 draws them, and with --watch a
# rewritten leak file is read again and a removed one taken away; a damaged
# portal file gives its lines and the viewer carries on.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

# An unknown mode stops the viewer before any window.
status=0
"$TRV_BIN" --view sideways >"$OUT" 2>"$ERR" || status=$?
expect_no_sanitizer_report
[[ $status == 2 ]] || fail "--view sideways: status $status, expected 2"
[[ $(sed -n 1p "$ERR") == "trv: bad view 'sideways' (normal, lightmap, fullbright, clusters or overdraw)" ]] ||
    fail "--view sideways: first error line"
sed -n 2p "$ERR" | grep -q '^usage: trv .*\[--view MODE\]' || fail "--view sideways: no usage line"
[[ ! -s $OUT ]] || fail "--view sideways: printed on standard output"

# view_shot NAME ARG...: the picture --shot saves as E2E_DIR/NAME.png.
view_shot() {
    local name=$1
    shift
    start_trv_with "$PWD" --time 1 --frames 3 --shot "$E2E_DIR/$name.png" "$@"
    wait_for_exit 120
    [[ $EXIT_STATUS == 0 ]] || fail "--shot $name exited with $EXIT_STATUS"
}
view_shot normal
view_shot normal-named --view normal
cmp -s "$E2E_DIR/normal.png" "$E2E_DIR/normal-named.png" || fail "--view normal changed the picture"
for mode in lightmap fullbright clusters overdraw; do
    view_shot "$mode" --view "$mode"
    grep -qxF "View mode: $mode" "$OUT" || fail "--view $mode: no line naming the mode"
    (($(differing normal "$mode") > TOTAL / 10)) || fail "--view $mode looks like the normal view"
done
(($(differing lightmap clusters) > TOTAL / 10)) || fail "the clusters look like the lightmaps"

GAME=$E2E_DIR/game
LEVEL=maps/shaders-1k.bsp
LIN=$GAME/maps/shaders-1k.lin
"$TRV_E2E_TOOLS/shader_fixture" "$GAME" >/dev/null || fail "shader_fixture failed"
mkdir -p "$E2E_DIR/run"

# changed_from NAME: the window differs from screenshot NAME somewhere.
changed_from() {
    shot now
    (($(differing "$1" now) > 0))
}
same_as() {
    shot now
    (($(differing "$1" now) == 0))
}

start_trv_with "$E2E_DIR/run" --watch --game "$GAME" "$LEVEL" --time 1
wait_for_window
wait_for_text "$OUT" "Watching "
expect_lines_in_order "Portal file: 8 portals, 8 clusters" "Leak file: 3 points"

# F9 through every mode and back, F3 naming the one on screen.
modes=(lightmap fullbright clusters overdraw normal)
for mode in "${modes[@]}"; do
    press F9
    wait_for_line "View mode: $mode"
    press F3
    wait_until 60 "F3 named no $mode view" grep -qE "^View: $mode, cluster -?[0-9]+, clusters [0-9]+/8, leaves [0-9]+, faces [1-9][0-9]*, triangles [1-9][0-9]*, draws [1-9][0-9]*, [0-9]+\.[0-9]{2} samples per pixel$" "$OUT"
done
grep -E '^View: overdraw, ' "$OUT" | grep -qvE ' 0\.00 samples per pixel$' || fail "no samples counted"

# F8 locks where the camera is, F8 again unlocks; F3 names the lock.
press F8
wait_until 60 "no lock line" grep -qE '^Visible set locked at cluster [0-9]+$' "$OUT"
press F3
wait_until 60 "F3 named no lock" grep -qE '^View: normal, cluster [0-9]+, locked at cluster [0-9]+, ' "$OUT"
press F8
wait_for_line "Visible set unlocked"

# F11 draws the portals and the leak over the level.
sleep 1
shot plain
press F11
wait_for_line "Portal and leak drawing on"
poll 30 changed_from plain || fail "F11 drew nothing"
shot outlines

# The leak rewritten by a compile, then fixed: its file goes.
printf '1500 1600 24\n1600 1700 300\n' >"$LIN.new"
mv "$LIN.new" "$LIN"
wait_for_line "Leak file: 2 points"
rm "$LIN"
wait_for_line "Leak file removed: maps/shaders-1k.lin"
poll 30 changed_from outlines || fail "the leak stayed drawn after its file went"
press F11
wait_for_line "Portal and leak drawing off"
poll 30 same_as plain || fail "F11 off did not give the plain picture back: $(differing plain now) pixels differ"
press Escape
expect_clean_exit

# A damaged portal file: its summary and damage lines, and the viewer goes on.
printf 'PRT1\n2\n2\n0\n3 0 1 (0 0 0) (0 10 0) (0 10 10)\n3 0 9 (0 0 0) (1 1 1) (2 2 2)\n' >"$GAME/maps/shaders-1k.prt"
start_trv_with "$E2E_DIR/run" --game "$GAME" "$LEVEL" --frames 3 --shot "$E2E_DIR/damaged.png"
wait_for_exit 120
[[ $EXIT_STATUS == 0 ]] || fail "a damaged portal file: exit status $EXIT_STATUS"
expect_lines_in_order "Portal file: 1 portals, 2 clusters"
grep -A1 -xF "Portal file: 1 portals, 2 clusters" "$OUT" | sed -n 2p | grep -q "^Portal file: .*cluster" ||
    fail "no damage line after the summary: $(grep '^Portal file' "$OUT")"
expect_absent "$OUT" "Leak file"
echo PASS

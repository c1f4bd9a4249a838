#!/usr/bin/env bash
# Damaged level files and a missing one never stop the viewer: the load
# reports, the frame loop runs and takes keys, and the viewer shuts down in
# order.
source "$(dirname "$0")/level_lib.sh"

for mode in truncated offsets indices; do
    "$FIXTURE" "$WORK/$mode" "$mode"
    start_viewer "$WORK/$mode"
    wait_for out "data/maps/basin.bsp loaded, "
    press Right
    wait_for out "Divisions 3"
    press Escape
    wait_exit
    expect_in_order out "IBSP version" "data/maps/basin.bsp loaded, " \
        "Loading Material data/scripts/testmat.xml" "Divisions 3" "Exiting Main Loop"
    # A sound file goes straight from the header line to the entity text;
    # damage is reported in between.
    after_header=$(awk '/^IBSP version/ { getline; print; exit }' "$RUN_DIR/out")
    [ "$after_header" != "{" ] || fail "$mode: no damage reported"
    echo "ok: $mode"
done

# Missing: the text comes up once, in an "Error" box where one can be shown
# (answered here) or on standard error; the viewer then goes on.
"$FIXTURE" "$WORK/missing" sound
rm "$WORK/missing/data/maps/basin.bsp"
start_viewer "$WORK/missing"
box=
for i in $(seq 1 300); do
    grep -qF "Could not find BSP file!" "$RUN_DIR/err" 2>/dev/null && break
    box=$(xwininfo -root -tree | awk '/"Error": \(/ { print $1; exit }')
    [ -n "$box" ] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || break
    sleep 0.2
done
if [ -n "$box" ]; then
    xdotool key --window "$box" Return
elif [ "$(grep -cF "Could not find BSP file!" "$RUN_DIR/err")" -ne 1 ]; then
    fail "no Error box and no single error line"
fi
wait_for out "Loading Material data/scripts/testmat.xml"
press Right
wait_for out "Divisions 3"
press Escape
wait_exit
expect_absent out "IBSP version"
expect_absent out "BSP Texture: "
expect_absent out "Could not find BSP file!"
echo "ok: missing"
echo PASS

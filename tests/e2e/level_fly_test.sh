#!/usr/bin/env bash
# Visibility follows the camera: flying with W from the first room of a
# fixture level into the second, which the first cannot see, shows the second
# room's wall once the camera is inside it.
source "$(dirname "$0")/../support/e2e.sh"

"$FIXTURE" "$E2E_DIR/level" fly
start_trv_in "$E2E_DIR/level"
wait_for_window
wait_for_text "$ERR" "Material: lit Uniform disabled:time"

# centre_is_bright: whether the window's centre shows the lit wall (its
# lightmap brightens to about 250) rather than the clear colour.
centre_is_bright() {
    import -window "$WID" "$E2E_DIR/shot.png" 2>/dev/null || fail "no screenshot"
    local red
    red=$(convert "$E2E_DIR/shot.png" -format '%[fx:int(255*p{400,300}.r)]' info:)
    [ "$red" -gt 200 ]
}

centre_is_bright && fail "the second room's wall is visible from the start"

# Short bursts of W (320 units per second) with the camera at rest between
# them, until well past the wall at x = 400: at least a few of the stops fall
# inside the second room, in front of its wall.
seen=0
for burst in $(seq 1 24); do
    focus_window
    xdotool keydown w
    sleep 0.1
    xdotool keyup w
    sleep 0.3
    if centre_is_bright; then seen=1; break; fi
done
[ "$seen" -eq 1 ] || fail "the second room's wall never appeared while flying into it"

press Escape
expect_clean_exit
echo PASS

#!/usr/bin/env bash
# The bundled level on screen, read back from the real window: the first
# frames show the level rather than the clear colour; the water moves on its
# own; Right regrids the "project" panel, which otherwise stays still; F1
# turns the fronts to wireframe, baring the clear colour between the lines.
source "$(dirname "$0")/../support/e2e.sh"

# Regions of the 800 x 600 client area seen from the start (looking along +x
# from the origin): the panel on the far wall and the water below it.
PANEL=220x140+290+165
WATER=300x90+250+410
CLEAR='rgb(25,51,76)'
TOTAL=$((800 * 600))

shot() {
    timeout 20 import -window "$WID" "$E2E_DIR/$1.png" 2>/dev/null || fail "could not take screenshot $1"
    [[ $(identify -format '%wx%h' "$E2E_DIR/$1.png") == 800x600 ]] || fail "screenshot $1 is not 800x600"
}

# changed A B [REGION]: pixels that differ by more than a little.
changed() {
    local a=$E2E_DIR/$1.png b=$E2E_DIR/$2.png
    if [[ -n ${3:-} ]]; then a="$a[$3]"; b="$b[$3]"; fi
    compare -metric AE -fuzz 4% "$a" "$b" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

# pixels_of NAME COLOUR: pixels showing that colour.
pixels_of() {
    local other
    other=$(compare -metric AE -fuzz 4% "$E2E_DIR/$1.png" -size 800x600 "xc:$2" null: 2>&1 |
        awk '{ printf "%d", $1 }' || true)
    echo $((TOTAL - other))
}
clear_pixels() { pixels_of "$1" "$CLEAR"; }

start_trv
wait_for_window

# A window not drawn yet is black, not the clear colour: that is no level.
level_covers_window() {
    shot first
    (($(clear_pixels first) < TOTAL / 20 && $(pixels_of first black) < TOTAL / 20))
}
poll 60 level_covers_window ||
    fail "the level does not cover the window: of $TOTAL pixels $(clear_pixels first) show the clear colour" \
        "and $(pixels_of first black) are black"

water_moves() {
    shot water_a
    sleep 0.3
    shot water_b
    (($(changed water_a water_b "$WATER") > 300 * 90 / 10))
}
poll 30 water_moves || fail "the water did not change between frames"

shot still_a
sleep 0.3
shot still_b
(($(changed still_a still_b "$PANEL") < 220 * 140 / 100)) || fail "the panel changes without any key"

focus_window
send_keys Right
wait_for_line "Divisions 3"
panel_regridded() {
    shot regridded
    (($(changed still_b regridded "$PANEL") > 220 * 140 / 10))
}
poll 30 panel_regridded || fail "Right did not change the panel"

send_keys F1
wireframe_shown() {
    shot wireframe
    (($(clear_pixels wireframe) > TOTAL / 2))
}
poll 30 wireframe_shown || fail "F1 did not turn the fronts to wireframe"

send_keys Escape
expect_clean_exit

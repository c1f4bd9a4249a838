#!/usr/bin/env bash
# Keys and a left click reach the viewer as real X events and print the new
# values; F1 prints nothing.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

start_trv
wait_for_window
focus_window

send_keys Right
wait_for_line "Divisions 3"
send_keys Left Left Left Left F1 Up Home
wait_for_line "Turbulence 0.125"
timeout 10 xdotool mousemove --window "$WID" 400 300 click 1 || fail "xdotool click"
wait_for_line "Mouse Capture: true"
send_keys Escape
expect_clean_exit

expect_lines_in_order "Divisions 3" "Divisions 2" "Divisions 1" "Divisions 0" "Divisions -1" \
    "Refraction 1.125" "Turbulence 0.125" "Mouse Capture: true" "Exiting Main Loop"
n=$(grep -nxF "Divisions -1" "$OUT" | cut -d: -f1)
[[ $(sed -n "$((n + 1))p" "$OUT") == "Refraction 1.125" ]] || fail "F1 printed something"

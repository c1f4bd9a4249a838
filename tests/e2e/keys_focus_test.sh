#!/usr/bin/env bash
# Held keys and the keyboard focus. Moving the focus to another window while
# W is held stops the camera (the platform releases every held key then,
# and the viewer takes those releases), and a key pressed while Alt is held
# does nothing, as a Windows system key would: Alt+Right leaves the
# divisions alone while Left still changes them.
source "$(dirname "$0")/../support/e2e.sh"

"$FIXTURE" "$E2E_DIR/level" fly
start_trv_in "$E2E_DIR/level"
wait_for_window
wait_for_text "$ERR" "Material: lit Uniform disabled:time"

"$TRV_E2E_TOOLS/xwindow" >"$E2E_DIR/other" 2>&1 &
OTHER_PID=$!
trap 'kill "$OTHER_PID" 2>/dev/null || true; e2e_cleanup' EXIT
wait_until 10 "no second window" test -s "$E2E_DIR/other"
OTHER=$(cat "$E2E_DIR/other")

# shot NAME: the viewer's window as it is now.
shot() { import -window "$WID" "$E2E_DIR/$1.png" 2>/dev/null || fail "no screenshot"; }
# differing A B: how many pixels differ between two shots.
differing() { compare -metric AE "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>&1 || true; }

focus_window
shot start
xdotool keydown w
sleep 0.4
xdotool windowfocus --sync "$OTHER"
# Give the viewer time to take the focus change (one event per frame).
sleep 0.5
shot left
sleep 1.0
shot later
xdotool keyup w
[ "$(differing start left)" != 0 ] || fail "the camera did not move while W was held"
[ "$(differing left later)" = 0 ] || fail "the camera flew on after the focus moved away: $(differing left later) pixels changed"

press alt+Right Left Escape
expect_clean_exit
expect_absent "$OUT" "Divisions 3"
expect_lines_in_order "Divisions 1"
echo PASS

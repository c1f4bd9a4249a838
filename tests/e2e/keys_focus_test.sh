#!/usr/bin/env bash
# Held keys and the keyboard focus. Moving the focus to another window while
# W is held stops the camera (the platform releases every held key then,
# and the viewer takes those releases), and a key pressed while Alt is held
# does nothing, as a Windows system key would: Alt+Right leaves the
# divisions alone while Left still changes them.
source "$(dirname "$0")/level_lib.sh"

"$FIXTURE" "$WORK/level" fly
start_viewer "$WORK/level"
wait_for err "Material: lit Uniform disabled:time"
WID=$(xdotool search --sync --onlyvisible --name '^TRV:OpenGL$' | head -1)

"$TRV_E2E_TOOLS/xwindow" >"$WORK/other" 2>&1 &
OTHER_PID=$!
trap 'kill "$OTHER_PID" 2>/dev/null || true; cleanup' EXIT
for i in $(seq 1 100); do [ -s "$WORK/other" ] && break; sleep 0.1; done
OTHER=$(cat "$WORK/other")
[ -n "$OTHER" ] || fail "no second window"

# shot NAME: the viewer's window as it is now.
shot() { import -window "$WID" "$WORK/$1.png" 2>/dev/null || fail "no screenshot"; }
# differing A B: how many pixels differ between two shots.
differing() { compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true; }

xdotool windowfocus --sync "$WID"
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
wait_exit
expect_absent out "Divisions 3"
expect_in_order out "Divisions 1"
echo PASS

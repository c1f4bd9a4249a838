#!/usr/bin/env bash
# --watch on a level drawn with the game's .shader files, the clock standing
# still, no key pressed: the sky's far box rewritten on disk is reloaded; the
# .shader file saved a hundred times within a second, every other save cut
# short and the last one too, gives a few reloads (not one per save), one
# line naming what the cut left open, no GL error and no crash; the next
# whole save shows.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

GAME=$E2E_DIR/game
LEVEL=maps/shaders-1k.bsp
SHADERS=$GAME/scripts/generated.shader
"$TRV_E2E_TOOLS/shader_fixture" "$GAME" >/dev/null || fail "shader_fixture failed"
mkdir -p "$E2E_DIR/run"

reloads() { grep -c "^Reloaded " "$OUT" || true; }
at_least_reloads() { (($(reloads) >= $1)); }
# changed_from NAME: the window differs from screenshot NAME in a tenth of
# its pixels.
changed_from() {
    shot now
    (($(differing "$1" now) > TOTAL / 10))
}

start_trv_with "$E2E_DIR/run" --watch --game "$GAME" "$LEVEL" --time 7.25
wait_for_window
wait_for_text "$OUT" "Watching "

# The far box, looked up only when the sky is first drawn (the spawn room
# does not show it), is watched from the start.
for side in rt lf bk ft up dn; do cp "$GAME/textures/gen/grate.tga" "$GAME/env/gensky_$side.tga"; done
wait_until 30 "the new far box was not reloaded" at_least_reloads 1
sleep 1
shot start

# The burst. A reload may come within it where the machine stalls for a
# moment, never one per save.
cp "$SHADERS" "$E2E_DIR/whole.shader"
lines=$(wc -l <"$E2E_DIR/whole.shader")
before=$(reloads)
for ((i = 0; i < 100; i++)); do
    if ((i % 2)); then
        head -n $((lines * i / 100 + 1)) "$E2E_DIR/whole.shader" >"$SHADERS"
    else
        cat "$E2E_DIR/whole.shader" >"$SHADERS"
    fi
    sleep 0.005
done
# The last save stops inside a stage near the middle.
cut=$(awk -v from=$((lines / 2)) 'NR > from && /map / { print NR; exit }' "$E2E_DIR/whole.shader")
head -n "$cut" "$E2E_DIR/whole.shader" >"$SHADERS"
wait_for_text "$OUT" "not closed"
sleep 1
burst=$(($(reloads) - before))
((burst >= 1 && burst <= 10)) || fail "the burst of 101 saves gave $burst reloads"
echo "The burst of 101 saves gave $burst reloads"
grep -qE "^Shader file scripts/generated\.shader: '\{' at line [0-9]+ not closed" "$OUT" ||
    fail "no line for the shader the cut left open"
kill -0 "$TRV_PID" 2>/dev/null || fail "the viewer ended"

# Whole again, with a red fog that is full at 64 units.
sed 's/fogParms ( [0-9. ]* ) [0-9]*/fogParms ( 1 0 0 ) 64/' "$E2E_DIR/whole.shader" >"$SHADERS"
poll 30 changed_from start || fail "the edited fog did not show: $(differing start now) pixels changed"
sleep 1
bad=$(grep -vE "^Reloaded [0-9]+ materials, [0-9]+ failed$" <(grep "^Reloaded " "$OUT") || true)
[[ -z $bad ]] || fail "a reload line out of form: $bad"
! grep -q "GL Error" "$OUT" "$ERR" || fail "a GL error: $(grep -h "GL Error" "$OUT" "$ERR" | head -n 3)"
focus_window
send_keys Escape
expect_clean_exit
echo PASS

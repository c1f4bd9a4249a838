#!/usr/bin/env bash
# Live reload on the real binary: a shader's colour changed on disk shows
# after F5; a broken shader prints its compile error and the picture stays;
# under --watch, repairing it with a rename-over save (as editors save) shows
# without any key, with one reload for the burst.
source "$(dirname "$0")/../support/e2e.sh"
source "$(dirname "$0")/workbench_lib.sh"
hold_display

start_trv
wait_for_window
focus_window
shot before
(($(pixels_of before "$MAGENTA") < TOTAL / 100)) || fail "magenta on screen before any change"

magenta_shader >"$FRAG"
send_keys F5
wait_for_count "Reloaded " 1
expect_count "Reloaded 7 materials, 0 failed" 1
turned_magenta() {
    shot changed
    (($(pixels_of changed "$MAGENTA") > TOTAL / 4))
}
poll 30 turned_magenta || fail "F5 did not show the changed shader: $(pixels_of changed "$MAGENTA") magenta pixels"
magenta=$(pixels_of changed "$MAGENTA")

logs_before=$(count_lines_with "Shader Compiler log:")
printf '%s\n' '#version 120' 'void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) }' >"$FRAG"
send_keys F5
wait_for_count "Reloaded " 2
expect_count "Reloaded 3 materials, 4 failed" 1
(($(count_lines_with "Shader Compiler log:") >= logs_before + 4)) || fail "no compile error printed"
grep -q "error" "$OUT" || fail "the compiler's error text is missing"
sleep 0.5
shot kept
now=$(pixels_of kept "$MAGENTA")
((now > magenta * 98 / 100)) || fail "the picture changed after a failed reload: $now of $magenta magenta pixels left"
send_keys Escape
expect_clean_exit

# Started on the broken shader, with --watch; no key is pressed from here.
start_trv_with "$WORK" --watch
wait_for_window
wait_for_count "Watching " 1
focus_window
shot broken
(($(pixels_of broken "$MAGENTA") < TOTAL / 100)) || fail "magenta on screen from a broken shader"
# A burst: the repaired shader saved as a new file renamed over the old one,
# and an image rewritten with the same bytes, within a moment.
magenta_shader >"$FRAG.new"
mv "$FRAG.new" "$FRAG"
cp data/textures/wall.tga "$E2E_DIR/wall.tga"
cat "$E2E_DIR/wall.tga" >data/textures/wall.tga
poll 30 turned_magenta || fail "the repaired shader did not show under --watch"
sleep 1
expect_count "Reloaded 7 materials, 0 failed" 1
[[ $(count_lines_with "Reloaded ") == 1 ]] || fail "one burst gave $(count_lines_with "Reloaded ") reloads"
send_keys Escape
expect_clean_exit

#!/usr/bin/env bash
# Keeping what the viewer shows: F12 twice gives two numbered PNGs of the
# window's size whose pixels are those of the window read back by X; a
# screenshot folder that cannot be made gives one line and the viewer goes
# on; F3 prints the frame statistics; --shot writes a file and exits 0, or
# exits non-zero with one line when it cannot write.
source "$(dirname "$0")/../support/e2e.sh"
source "$(dirname "$0")/workbench_lib.sh"
hold_display

# Above the water, which moves between any two frames.
STILL=800x350+0+0

start_trv
wait_for_window
focus_window
send_keys F12
wait_for_line "Screenshot screenshots/trv-0001.png"
shot readback
send_keys F12
wait_for_line "Screenshot screenshots/trv-0002.png"
for n in 0001 0002; do
    file=screenshots/trv-$n.png
    [[ $(identify -format '%wx%h' "$file") == 800x600 ]] || fail "$file is not 800x600"
    differing=$(compare -metric AE -fuzz 2% "$file[$STILL]" "$E2E_DIR/readback.png[$STILL]" null: 2>&1 |
        awk '{ printf "%d", $1 }' || true)
    ((differing < 50)) || fail "$file differs from the window in $differing pixels"
done

# The folder's name taken by a file: one line, and the viewer goes on.
mv screenshots "$E2E_DIR/kept"
echo "not a folder" >screenshots
send_keys F12
refused() { grep -q "^Screenshot not saved: screenshots: " "$ERR"; }
poll 30 refused || fail "no line for the failed screenshot"
send_keys F3
wait_for_count "Frame: " 1
[[ $(grep -c "^Screenshot not saved: screenshots: " "$ERR") == 1 ]] || fail "no single line for the failed screenshot"
grep -E -q '^Frame: [0-9]+\.[0-9] ms median of the last [0-9]+, [0-9]+ fps, [1-9][0-9]* faces, [1-9][0-9]* draws$' "$OUT" ||
    fail "the statistics line is malformed: $(grep '^Frame: ' "$OUT")"
send_keys Escape
expect_clean_exit
[[ $(grep -c '^Screenshot ' "$OUT") == 2 ]] || fail "more screenshot lines than screenshots"

# --shot: a file and status 0, without any key.
start_trv_with "$WORK" --shot "$E2E_DIR/thumb.png" --frames 3
wait_for_exit 120
[[ $EXIT_STATUS == 0 ]] || fail "--shot exited with $EXIT_STATUS"
[[ $(identify -format '%wx%h' "$E2E_DIR/thumb.png") == 800x600 ]] || fail "--shot wrote no 800x600 image"
cp "$E2E_DIR/thumb.png" "$E2E_DIR/thumbshot.png"
(($(pixels_of thumbshot black) < TOTAL / 20)) || fail "--shot saved a black image"
expect_lines_in_order "Exiting Main Loop"

# --shot into a folder that does not exist: one line, non-zero status.
start_trv_with "$WORK" --shot "$E2E_DIR/absent/thumb.png" --frames 2
wait_for_exit 120
[[ $EXIT_STATUS != 0 ]] || fail "--shot into a missing folder exited 0"
[[ $(grep -c "^Could not write $E2E_DIR/absent/thumb.png: " "$ERR") == 1 ]] || fail "no single line for the failed --shot"
[[ ! -e $E2E_DIR/absent ]] || fail "a folder was made"

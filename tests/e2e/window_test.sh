#!/usr/bin/env bash
# Start-up output, the window's title and geometry, the clear colour on
# screen, and Escape ending the run in order. The viewer runs in an empty
# working folder: without a level (its box answered) nothing is drawn over
# the clear colour.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

mkdir "$E2E_DIR/empty"
start_trv_in "$E2E_DIR/empty"
wait_for_window

[[ $(head -n 1 "$OUT") == "starting client loop" ]] || fail "stdout does not begin with 'starting client loop'"
expect_lines_in_order "Win32GL: Init:" "width: 800 height: 600" \
    " windowed: 1 colorbits: 16 alphabits: 8 stencilbits: 16 zbits: 16" \
    "Win32GL: got Device Context" "Win32GL: got PFD format" "Win32GL: got Render Context"

info=$(xwininfo -id "$WID")
for want in "Absolute upper-left X:  200" "Absolute upper-left Y:  200" "Width: 800" "Height: 600"; do
    grep -qF -- "$want" <<<"$info" || fail "window geometry: no '$want' in: $info"
done

answer_error_box "Could not find BSP file!"
# The frame loop runs once the test material has been looked for.
wait_for_line "Loading Material data/scripts/testmat.xml"

# (0.1, 0.2, 0.3) in 8-bit channels, at the centre of the client area.
deadline=$((SECONDS + 30))
while :; do
    import -window root "$E2E_DIR/shot.png" 2>/dev/null || true
    pixel=$(convert "$E2E_DIR/shot.png" -crop 1x1+600+500 -depth 8 txt:- 2>/dev/null |
        sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    read -r r g b <<<"${pixel:-0 0 0}"
    if ((r >= 24 && r <= 28 && g >= 49 && g <= 53 && b >= 75 && b <= 79)); then break; fi
    ((SECONDS < deadline)) || fail "clear colour on screen is ($r, $g, $b), expected about (26, 51, 77)"
    sleep 0.2
done

focus_window
send_keys Escape
expect_clean_exit
expect_count "Window Closed" 0

#!/usr/bin/env bash
# A window manager's close request, SIGINT and SIGTERM each give one Close
# and the orderly shut-down with exit status 0.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

for how in close INT TERM; do
    echo "== $how"
    start_trv
    wait_for_window
    if [[ $how == close ]]; then
        "$TRV_E2E_TOOLS/xclose" "$WID" || fail "xclose"
    else
        kill -s "$how" "$TRV_PID"
    fi
    expect_clean_exit
    expect_lines_in_order "Window Closed" "Exiting Main Loop"
    expect_count "Window Closed" 1
done

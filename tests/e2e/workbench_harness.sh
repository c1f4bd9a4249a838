# The e2e helpers the workbench tests were written against (kept until they move to the shared harness); sourced, not run.
#
# Each test starts the real viewer (TRV_BIN) from the project root with its
# output in a scratch folder, drives it with real X events, waits for lines
# with bounded polls and checks how it ends. The viewer is killed if a test
# fails half-way.
set -euo pipefail

: "${TRV_BIN:?TRV_BIN must name the viewer binary}"
: "${TRV_E2E_TOOLS:?TRV_E2E_TOOLS must name the folder of the e2e helper programs}"

E2E_DIR=$(mktemp -d)
OUT=$E2E_DIR/stdout
ERR=$E2E_DIR/stderr
TRV_PID=
HOLD_PID=
WID=
EXIT_STATUS=

e2e_cleanup() {
    if [[ -n $HOLD_PID ]]; then
        kill "$HOLD_PID" 2>/dev/null || true
        wait "$HOLD_PID" 2>/dev/null || true
    fi
    if [[ -n $TRV_PID ]] && kill -0 "$TRV_PID" 2>/dev/null; then
        kill -KILL "$TRV_PID" 2>/dev/null || true
        wait "$TRV_PID" 2>/dev/null || true
    fi
    rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- stdout" >&2
    cat "$OUT" >&2 2>/dev/null || true
    echo "--- stderr" >&2
    cat "$ERR" >&2 2>/dev/null || true
    exit 1
}

# hold_display: keeps the X server from resetting between the test's
# clients (see xhold.cpp) until the test ends.
hold_display() {
    "$TRV_E2E_TOOLS/xhold" >"$E2E_DIR/hold" 2>&1 &
    HOLD_PID=$!
    local deadline=$((SECONDS + 20))
    until grep -qx connected "$E2E_DIR/hold"; do
        kill -0 "$HOLD_PID" 2>/dev/null || grep -qx connected "$E2E_DIR/hold" ||
            fail "no X display: $(cat "$E2E_DIR/hold")"
        ((SECONDS < deadline)) || fail "no X display"
        sleep 0.1
    done
}

# start_trv [env arguments...]: starts the viewer in the background.
start_trv() {
    : >"$OUT"
    : >"$ERR"
    # Without job control bash starts background commands with SIGINT
    # ignored, and SDL leaves an ignored signal alone; with it the viewer
    # gets SIGINT as from a terminal's Ctrl-C.
    set -m
    env "$@" "$TRV_BIN" >"$OUT" 2>"$ERR" &
    TRV_PID=$!
    set +m
}

# wait_for_line TEXT [SECONDS]: until stdout holds a line that is exactly TEXT.
wait_for_line() {
    local text=$1 deadline=$((SECONDS + ${2:-60}))
    until grep -qxF -- "$text" "$OUT"; do
        ((SECONDS < deadline)) || fail "no line '$text' on stdout"
        kill -0 "$TRV_PID" 2>/dev/null || grep -qxF -- "$text" "$OUT" || fail "viewer ended before '$text'"
        sleep 0.1
    done
}

# wait_for_window [SECONDS]: sets WID to the viewer's window once it is mapped
# and the frame loop has begun.
wait_for_window() {
    local deadline=$((SECONDS + ${1:-60}))
    WID=
    until [[ -n $WID ]]; do
        ((SECONDS < deadline)) || fail "no window named TRV:OpenGL"
        kill -0 "$TRV_PID" 2>/dev/null || fail "viewer ended before its window appeared"
        WID=$(timeout 10 xdotool search --onlyvisible --name '^TRV:OpenGL$' 2>/dev/null | head -n 1 || true)
        [[ -n $WID ]] || sleep 0.1
    done
    wait_for_line_prefix "OpenGL Version: "
}

# wait_for_line_prefix PREFIX [SECONDS]
wait_for_line_prefix() {
    local prefix=$1 deadline=$((SECONDS + ${2:-60}))
    until grep -q -- "^$prefix" "$OUT"; do
        ((SECONDS < deadline)) || fail "no line beginning '$prefix' on stdout"
        kill -0 "$TRV_PID" 2>/dev/null || grep -q -- "^$prefix" "$OUT" || fail "viewer ended before '$prefix'"
        sleep 0.1
    done
}

# Gives the window the keyboard focus (there is no window manager to do it).
focus_window() {
    timeout 10 xdotool windowfocus --sync "$WID" || fail "could not focus window $WID"
}

send_keys() {
    timeout 20 xdotool key --delay 30 "$@" || fail "xdotool key $*"
}

# wait_for_exit [SECONDS]: sets EXIT_STATUS once the viewer has ended.
wait_for_exit() {
    local deadline=$((SECONDS + ${1:-60}))
    while kill -0 "$TRV_PID" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "viewer still running"
        sleep 0.1
    done
    EXIT_STATUS=0
    wait "$TRV_PID" || EXIT_STATUS=$?
    TRV_PID=
}

# expect_lines_in_order LINE...: each line on stdout, later than the one before.
expect_lines_in_order() {
    local from=0 line n
    for line in "$@"; do
        n=$(tail -n +"$((from + 1))" "$OUT" | grep -nxF -m 1 -- "$line" | cut -d: -f1 || true)
        [[ -n $n ]] || fail "line '$line' missing or out of order"
        from=$((from + n))
    done
}

expect_stderr_line() {
    grep -qxF -- "$1" "$ERR" || fail "no line '$1' on stderr"
}

expect_count() {
    local text=$1 want=$2 got
    got=$(grep -cxF -- "$text" "$OUT" || true)
    [[ $got == "$want" ]] || fail "line '$text' printed $got times, expected $want"
}

expect_clean_exit() {
    wait_for_exit "${1:-60}"
    [[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
    expect_lines_in_order "Exiting Main Loop" "Win32GL: Rendering Context Released." \
        "Win32GL: Device Context Released."
}

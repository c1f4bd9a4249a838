# Shared by the level end-to-end tests (sourced): a fixture folder written by
# level_fixture, the real viewer started in it, real X key events, and checks
# on what it printed. Needs TRV_BIN and TRV_E2E_TOOLS.
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
: "${TRV_BIN:?path of the viewer}" "${TRV_E2E_TOOLS:?folder of the e2e helpers}"
export LIBGL_ALWAYS_SOFTWARE=1
TRV_BIN=$(realpath "$TRV_BIN")
FIXTURE="$TRV_E2E_TOOLS/level_fixture"

WORK=$(mktemp -d /tmp/trv-level-e2e-XXXXXX)
VIEWER_PID=
cleanup() {
    if [ -n "$VIEWER_PID" ] && kill -0 "$VIEWER_PID" 2>/dev/null; then kill -KILL "$VIEWER_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# The viewer's output of the current run, shown with any failure.
RUN_DIR=
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$RUN_DIR" ]; then
        echo "--- stdout" >&2; cat "$RUN_DIR/out" >&2 || true
        echo "--- stderr" >&2; cat "$RUN_DIR/err" >&2 || true
    fi
    exit 1
}

# start_viewer DIR: runs the viewer with DIR as its working directory.
start_viewer() {
    RUN_DIR=$1
    (cd "$RUN_DIR" && exec "$TRV_BIN" >out 2>err) &
    VIEWER_PID=$!
}

# wait_for FILE TEXT: until a line of FILE holds TEXT (the generous limit only
# catches a hung viewer; nothing is timed).
wait_for() {
    local file=$1 text=$2 i
    for i in $(seq 1 600); do
        grep -qF -- "$text" "$RUN_DIR/$file" 2>/dev/null && return 0
        kill -0 "$VIEWER_PID" 2>/dev/null || { grep -qF -- "$text" "$RUN_DIR/$file" && return 0; fail "viewer ended before '$text' in $file"; }
        sleep 0.2
    done
    fail "no '$text' in $file"
}

# press KEY...: focuses the viewer's window and types the keys through XTEST.
press() {
    local wid
    wid=$(xdotool search --sync --onlyvisible --name '^TRV:OpenGL$' | head -1)
    xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
    xdotool key "$@"
}

# wait_exit: waits for the viewer and checks that it ended cleanly.
wait_exit() {
    local i status
    for i in $(seq 1 600); do
        kill -0 "$VIEWER_PID" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$VIEWER_PID" 2>/dev/null && fail "viewer did not exit"
    status=0
    wait "$VIEWER_PID" || status=$?
    VIEWER_PID=
    [ "$status" -eq 0 ] || fail "exit status $status"
    if grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:' "$RUN_DIR/err"; then fail "sanitizer report"; fi
}

# expect_in_order FILE TEXT...: each TEXT on a line after the previous one's.
expect_in_order() {
    local file=$1 line=0 text found
    shift
    for text in "$@"; do
        found=$(awk -v from="$line" -v t="$text" 'NR > from && index($0, t) { print NR; exit }' "$RUN_DIR/$file")
        [ -n "$found" ] || fail "'$text' missing from $file or out of order"
        line=$found
    done
}

# expect_absent FILE TEXT
expect_absent() {
    if grep -qF -- "$2" "$RUN_DIR/$1"; then fail "unexpected '$2' in $1"; fi
}

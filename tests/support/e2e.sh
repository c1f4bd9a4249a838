# The end-to-end harness; sourced by tests/e2e/*_test.sh, not run.
#
# A test starts the real viewer (TRV_BIN) in the project root or in a
# working folder of its own (a fixture written by level_fixture, or an empty
# one), with its output in a scratch folder, drives it with real X events,
# waits for lines with bounded polls (the limits only catch a hung viewer;
# nothing is timed) and checks how it ends. Every run that ends is checked
# for a sanitizer report and a GL error on its output, whatever its exit
# status. The viewer
# is killed if a test fails half-way. Without DISPLAY the test runs itself
# under xvfb-run.
set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
: "${TRV_BIN:?TRV_BIN must name the viewer binary}"
: "${TRV_E2E_TOOLS:?TRV_E2E_TOOLS must name the folder of the e2e helper programs}"
export LIBGL_ALWAYS_SOFTWARE=1
TRV_BIN=$(realpath "$TRV_BIN")
FIXTURE=$TRV_E2E_TOOLS/level_fixture

E2E_DIR=$(mktemp -d /tmp/trv-e2e-XXXXXX)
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

# Screenshots of the viewer's window ($WID) as E2E_DIR/NAME.png, and what
# they show; window pixels are 800 x 600.
TOTAL=$((800 * 600))

# shot NAME: the window as it is now.
shot() {
    timeout 20 import -window "$WID" "$E2E_DIR/$1.png" 2>/dev/null || fail "could not take screenshot $1"
}

# pixels_of NAME COLOUR: pixels of the screenshot showing that colour.
pixels_of() {
    local other
    other=$(compare -metric AE -fuzz 4% "$E2E_DIR/$1.png" -size 800x600 "xc:$2" null: 2>&1 |
        awk '{ printf "%d", $1 }' || true)
    echo $((TOTAL - other))
}

# differing A B: pixels that differ between two screenshots.
differing() {
    compare -metric AE -fuzz 4% "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

# peak_difference A B: the largest difference of any channel of any pixel
# between two pictures E2E_DIR/A.png and B.png, in steps of 1/255. A picture
# that cannot be read fails the test: take it as an assignment
# (d=$(peak_difference a b)), so that a failure inside $( ) ends it too.
peak_difference() {
    local out
    out=$(compare -metric PAE "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>&1 || true)
    [[ $out =~ ^[0-9.e+-]+\ \(([0-9.e+-]+)\)$ ]] || fail "cannot compare $1 with $2: $out"
    awk -v n="${BASH_REMATCH[1]}" 'BEGIN { printf "%d", n * 255 + 0.5 }'
}

# What AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer print.
SANITIZER_REPORT='AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:'

# expect_no_sanitizer_report: fails when the last run's output holds one.
expect_no_sanitizer_report() {
    if grep -qE "$SANITIZER_REPORT" "$OUT" "$ERR" 2>/dev/null; then fail "sanitizer report"; fi
}

# What the viewer prints for GL errors: a line per error as it is drained,
# and their count at exit.
GL_ERROR_REPORT='^GL Error #|^GL errors: '

# expect_no_gl_error: fails when the last run printed a GL error.
expect_no_gl_error() {
    if grep -qE "$GL_ERROR_REPORT" "$OUT" "$ERR" 2>/dev/null; then fail "GL error"; fi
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

# start_trv_in DIR [env arguments...]: starts the viewer in the background
# with DIR as its working directory.
start_trv_in() {
    local dir=$1
    shift
    : >"$OUT"
    : >"$ERR"
    # Without job control bash starts background commands with SIGINT
    # ignored, and SDL leaves an ignored signal alone; with it the viewer
    # gets SIGINT as from a terminal's Ctrl-C.
    set -m
    (cd "$dir" && exec env "$@" "$TRV_BIN") >"$OUT" 2>"$ERR" &
    TRV_PID=$!
    set +m
}

# start_trv [env arguments...]: starts the viewer in the project root.
start_trv() { start_trv_in "$PWD" "$@"; }

# start_trv_with DIR ARG...: starts the viewer in DIR with command-line
# arguments.
start_trv_with() {
    local dir=$1
    shift
    : >"$OUT"
    : >"$ERR"
    set -m
    (cd "$dir" && exec "$TRV_BIN" "$@") >"$OUT" 2>"$ERR" &
    TRV_PID=$!
    set +m
}

# wait_until SECONDS WHAT COMMAND...: until the command succeeds; fails with
# WHAT when the time is up or the viewer ends first.
wait_until() {
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@"; do
        ((SECONDS < deadline)) || fail "$what"
        kill -0 "$TRV_PID" 2>/dev/null || "$@" || fail "viewer ended: $what"
        sleep 0.1
    done
}

# poll SECONDS COMMAND...: until the command succeeds; status 1 when
# the time is up (the caller decides), a failure when the viewer ends.
poll() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        kill -0 "$TRV_PID" 2>/dev/null || fail "viewer ended"
        sleep 0.2
    done
}

# wait_for_line TEXT [SECONDS]: until stdout holds a line that is exactly TEXT.
wait_for_line() { wait_until "${2:-60}" "no line '$1' on stdout" grep -qxF -- "$1" "$OUT"; }

# wait_for_text FILE TEXT [SECONDS]: until a line of FILE ($OUT or $ERR)
# holds TEXT.
wait_for_text() { wait_until "${3:-60}" "no '$2' in $(basename "$1")" grep -qF -- "$2" "$1"; }

# wait_for_window [SECONDS]: sets WID to the viewer's window once it is mapped
# and its GL context is made.
wait_for_window() {
    local deadline=$((SECONDS + ${1:-60}))
    WID=
    until [[ -n $WID ]]; do
        ((SECONDS < deadline)) || fail "no window named TRV:OpenGL"
        kill -0 "$TRV_PID" 2>/dev/null || fail "viewer ended before its window appeared"
        WID=$(timeout 10 xdotool search --onlyvisible --name '^TRV:OpenGL$' 2>/dev/null | head -n 1 || true)
        [[ -n $WID ]] || sleep 0.1
    done
    wait_until "${1:-60}" "no line beginning 'OpenGL Version: ' on stdout" grep -q -- "^OpenGL Version: " "$OUT"
}

# answer_error_box TEXT: the text comes up once, in an "Error" box where one
# can be shown (answered here with Return) or as one line on stderr.
answer_error_box() {
    local text=$1 box= deadline=$((SECONDS + 60))
    until [[ -n $box ]] || grep -qF -- "$text" "$ERR"; do
        ((SECONDS < deadline)) || fail "no Error box and no line '$text'"
        kill -0 "$TRV_PID" 2>/dev/null || break
        box=$(xwininfo -root -tree | awk '/"Error": \(/ { print $1; exit }')
        [[ -n $box ]] || sleep 0.2
    done
    if [[ -n $box ]]; then
        timeout 10 xdotool key --window "$box" Return || fail "could not answer the Error box"
    elif [[ $(grep -cF -- "$text" "$ERR") -ne 1 ]]; then
        fail "no Error box and no single line '$text' on stderr"
    fi
}

# Gives the window the keyboard focus (there is no window manager to do it).
focus_window() {
    timeout 10 xdotool windowfocus --sync "$WID" || fail "could not focus window $WID"
}

send_keys() {
    timeout 20 xdotool key --delay 30 "$@" || fail "xdotool key $*"
}

# press KEY...: focuses the viewer's window and types the keys.
press() {
    focus_window
    send_keys "$@"
}

# wait_for_exit [SECONDS]: sets EXIT_STATUS once the viewer has ended, and
# fails on a sanitizer report or a GL error.
wait_for_exit() {
    local deadline=$((SECONDS + ${1:-60}))
    while kill -0 "$TRV_PID" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "viewer still running"
        sleep 0.1
    done
    EXIT_STATUS=0
    wait "$TRV_PID" || EXIT_STATUS=$?
    TRV_PID=
    expect_no_sanitizer_report
    expect_no_gl_error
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

# expect_texts_in_order FILE TEXT...: each TEXT within a line of FILE, on a
# later line than the one before.
expect_texts_in_order() {
    local file=$1 line=0 text found
    shift
    for text in "$@"; do
        found=$(awk -v from="$line" -v t="$text" 'NR > from && index($0, t) { print NR; exit }' "$file")
        [[ -n $found ]] || fail "'$text' missing from $(basename "$file") or out of order"
        line=$found
    done
}

# expect_absent FILE TEXT: no line of FILE holds TEXT.
expect_absent() {
    if grep -qF -- "$2" "$1"; then fail "unexpected '$2' in $(basename "$1")"; fi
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

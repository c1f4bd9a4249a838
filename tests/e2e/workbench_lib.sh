# Helpers for the workbench end-to-end tests; sourced after
# tests/support/e2e.sh.
#
# The viewer runs in a scratch folder holding a copy (not links) of the
# project's data, so that shaders can be changed on disk without touching
# the repository's own files.

WORK=$E2E_DIR/work
mkdir -p "$WORK"
cp -R data "$WORK/data"
cd "$WORK"

FRAG=data/shaders/lightmapped.frag
MAGENTA='rgb(255,0,255)'

# A fragment shader for the lit surfaces in one flat colour.
magenta_shader() {
    printf '%s\n' '#version 120' 'void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }'
}

# count_lines_with PREFIX: lines of stdout that begin with it.
count_lines_with() {
    grep -c -- "^$1" "$OUT" || true
}

# wait_for_count PREFIX N [SECONDS]: until N lines begin with PREFIX.
wait_for_count() {
    local prefix=$1 want=$2 deadline=$((SECONDS + ${3:-60}))
    until (($(count_lines_with "$prefix") >= want)); do
        ((SECONDS < deadline)) || fail "fewer than $want lines beginning '$prefix'"
        kill -0 "$TRV_PID" 2>/dev/null || fail "viewer ended"
        sleep 0.1
    done
}

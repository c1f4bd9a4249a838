#!/usr/bin/env bash
# GL errors are loud: a material whose shader takes a standard uniform as
# another type makes GL refuse the value at every draw; each error is
# printed where it is drained and the viewer ends with "GL errors: N" as
# its last line, its exit status unchanged. The bundled level as it is
# prints no such line.
source "$(dirname "$0")/../support/e2e.sh"
source "$(dirname "$0")/workbench_lib.sh"

# shot_run NAME: a three-frame --shot run in the work folder.
shot_run() {
    local status=0
    "$TRV_BIN" --shot "$E2E_DIR/$1.png" --frames 3 >"$OUT" 2>"$ERR" || status=$?
    expect_no_sanitizer_report
    [[ $status == 0 ]] || fail "$1: exit status $status"
}

shot_run clean
expect_no_gl_error

# "divs" is an integer; declared a vector it cannot be sent.
printf '%s\n' '#version 120' 'uniform sampler2D base;' 'uniform vec3 divs;' \
    'void main() { gl_FragColor = vec4(texture2D(base, gl_TexCoord[0].st).rgb + divs * 0.001, 1.0); }' >"$FRAG"
shot_run mistyped
count=$(sed -n 's/^GL errors: \([0-9]*\)$/\1/p' "$OUT")
[[ -n $count ]] || fail "no 'GL errors: N' line"
((count >= 3)) || fail "GL errors: $count, fewer than the frames drawn"
[[ $(tail -n 1 "$OUT") == "GL errors: $count" ]] || fail "'GL errors: N' is not the last line"
(($(grep -c '^GL Error #' "$OUT") == count)) || fail "not one 'GL Error #' line per error counted"
echo PASS

# How scripts/test.sh judges ctest's results (scripts/testresults.sh), with
# stand-in runs through a real ctest: a GL test of this build run where no GL
# context can be made, the same test followed by a failing exit (as when a
# sanitizer reports at exit after the test printed its skip), and a unit
# test that skips. The stand-ins get the ctest properties this build gives
# its GL tests, so what is checked is the project's own configuration.
#   under CI=true: the GL skip fails; without CI it is a skip
#   either way: the failing exit after a skip stays a failure
set -euo pipefail
cd "$(dirname "$0")/../.."
: "${TRV_BUILD_DIR:?TRV_BUILD_DIR must name the build folder}"
source scripts/testresults.sh

work=$(mktemp -d /tmp/trv-testresults-XXXXXX)
trap "[[ -n \${KEEP:-} ]] || rm -rf $work" EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The first GL test of the build: its command (one argument a line) and the
# values of its skip properties, read from ctest's JSON description.
ctest --test-dir "$TRV_BUILD_DIR" -L '^gl$' --show-only=json-v1 >"$work/tests.json"
awk '
    /"command" :/ && !done { inside = 1; next }
    inside && /^ *\]/ { inside = 0; done = 1 }
    inside && /^ *"/ { sub(/^ *"/, ""); sub(/",?$/, ""); print }
' "$work/tests.json" >"$work/command"
property() {
    awk -v key="$1" '
        $0 ~ "\"name\" : \"" key "\"" { wanted = 1; next }
        wanted && /"value" *: *[^ \[]/ { sub(/.*"value" *: */, ""); gsub(/^"|",?$/, ""); print; exit }
        wanted && /^ *"/ && !/"value"/ { sub(/^ *"/, ""); sub(/",?$/, ""); print; exit }
    ' "$work/tests.json"
}
skip_code=$(property SKIP_RETURN_CODE)
skip_regex=$(property SKIP_REGULAR_EXPRESSION)
[[ -s $work/command ]] || fail "no GL test in $TRV_BUILD_DIR"
[[ -n $skip_code ]] || fail "the GL tests have no SKIP_RETURN_CODE"

props="SKIP_RETURN_CODE \"$skip_code\""
[[ -z $skip_regex ]] || props+=" SKIP_REGULAR_EXPRESSION \"$skip_regex\""
args=$(sed 's/.*/"&"/' "$work/command" | tr '\n' ' ')
# No display and no SDL video driver: the GL test cannot make a context.
nogl="\"env\" \"-u\" \"DISPLAY\" \"SDL_VIDEODRIVER=none\""
mkdir "$work/run"
cat >"$work/run/CTestTestfile.cmake" <<CMAKE
add_test(gl_skipped $nogl $args)
set_tests_properties(gl_skipped PROPERTIES LABELS gl WORKING_DIRECTORY "$PWD" $props)
add_test(failed_after_skip $nogl "sh" "-c" "\\"\\\$@\\"; exit 23" "sh" $args)
set_tests_properties(failed_after_skip PROPERTIES LABELS gl WORKING_DIRECTORY "$PWD" $props)
add_test(unit_skipped "sh" "-c" "echo '[   SKIP   ] Unit.Skip'; exit $skip_code")
set_tests_properties(unit_skipped PROPERTIES LABELS unit $props)
CMAKE
ctest --test-dir "$work/run" --output-junit "$work/junit.xml" >"$work/ctest.log" 2>&1 || true
[[ -f $work/junit.xml ]] || fail "ctest wrote no results: $(cat "$work/ctest.log")"
grep -q 'SKIP   \]' "$work/junit.xml" || fail "the stand-ins printed no skip: $(cat "$work/junit.xml")"
gl_test_names "$work/run" >"$work/gl-tests"
[[ $(cat "$work/gl-tests") == gl_skipped$'\n'failed_after_skip ]] || fail "GL tests: $(cat "$work/gl-tests")"

judged() { CI=$1 junit_cases "$work/junit.xml" "$work/gl-tests" | sort; }
expected=$'failed\tfailed_after_skip\nskipped\tgl_skipped\nskipped\tunit_skipped'
[[ $(judged "") == "$expected" ]] || fail "without CI: $(judged "")"$'\n'"$(cat "$work/junit.xml")"
expected=$'failed\tfailed_after_skip\nfailed\tgl_skipped\nskipped\tunit_skipped'
[[ $(judged true) == "$expected" ]] || fail "under CI=true: $(judged true)"
echo "ok"

# How scripts/test.sh judges ctest's results; sourced, not run (its test,
# tests/scripts/testresults_test.sh, feeds it stand-in runs).
#
# junit_cases JUNIT [GL_NAMES]: the test cases of a ctest JUnit file as
# STATUS<tab>NAME, STATUS passed, failed or skipped.
# - A test is skipped only when it said so by its exit status
#   (SKIP_RETURN_CODE). ctest also calls a test skipped when its output
#   matches SKIP_REGULAR_EXPRESSION, whatever its exit status, and the JUnit
#   file does not keep the status: such a test may have printed its skip and
#   then failed, so it counts as failed.
# - A test ctest could not start is a failure.
# - Under CI=true a skipped test named in the file GL_NAMES (one name a line:
#   the tests labelled gl) is a failure: CI always has a display, so a GL test
#   that skipped means no GL context could be made, and a run that checked no
#   GL at all must not pass.
junit_cases() {
    awk -v ci="${CI:-}" -v gl_names="${2:-}" '
        function attr(line, key,   s) {
            if (!match(line, key "=\"[^\"]*\"")) return ""
            s = substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
            return s
        }
        function finish() {
            if (name == "") return
            if (status == "run") result = "passed"
            else if (status == "notrun" && skip ~ /^SKIP_RETURN_CODE/) result = "skipped"
            else if (status == "disabled") result = "skipped"
            else result = "failed"
            if (result == "skipped" && ci == "true" && (name in gl)) result = "failed"
            printf "%s\t%s\n", result, name
            name = ""
        }
        BEGIN { if (gl_names != "") while ((getline line < gl_names) > 0) gl[line] = 1 }
        /^[ \t]*<testcase / { finish(); name = attr($0, "name"); status = attr($0, "status"); skip = "" }
        /^[ \t]*<skipped / { skip = attr($0, "message") }
        /^[ \t]*<\/testcase>/ { finish() }
        END { finish() }' "$1"
}

# gl_test_names DIR: the names of the tests labelled gl in the build DIR, one
# a line.
gl_test_names() {
    ctest --test-dir "$1" -N -L '^gl$' | sed -n 's/^ *Test *#[0-9]*: //p'
}

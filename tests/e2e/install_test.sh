#!/usr/bin/env bash
# The installed viewer: `cmake --install` into a scratch prefix gives a trv
# that prints its version and, started from a folder with no data of its
# own, draws the bundled level from the data installed beside it, as the
# project's own build draws it from the project folder. A data/ in the
# working directory still comes first.
source "$(dirname "$0")/../support/e2e.sh"
: "${TRV_BUILD_DIR:?TRV_BUILD_DIR must name the build folder}"
hold_display

PREFIX=$E2E_DIR/prefix
cmake --install "$TRV_BUILD_DIR" --prefix "$PREFIX" >"$E2E_DIR/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$E2E_DIR/install.log")"
INSTALLED=$PREFIX/bin/trv
[[ -x $INSTALLED && -x $PREFIX/bin/trv-bench ]] || fail "trv and trv-bench not installed in $PREFIX/bin"
[[ -f $PREFIX/share/trv/data/maps/basin.bsp ]] || fail "the bundled level is not installed"
version=$("$INSTALLED" --version) || fail "--version failed"
[[ $version =~ ^trv\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"

# changed A B: pixels that differ by more than a little; the water moves
# between runs, about a twentieth of the picture.
changed() {
    compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}
# shot_in DIR BINARY FILE: a --shot run of BINARY started in DIR.
shot_in() {
    (cd "$1" && "$2" --shot "$3") >"$E2E_DIR/shot.out" 2>"$E2E_DIR/shot.err" ||
        fail "--shot in $1 failed: $(tail -n 3 "$E2E_DIR/shot.err")"
    if grep -qE "$GL_ERROR_REPORT" "$E2E_DIR/shot.out"; then fail "--shot in $1: GL error"; fi
}

mkdir -p "$E2E_DIR/elsewhere"
shot_in "$E2E_DIR/elsewhere" "$INSTALLED" "$E2E_DIR/installed.png"
shot_in "$PWD" "$TRV_BIN" "$E2E_DIR/project.png"
diff=$(changed "$E2E_DIR/installed.png" "$E2E_DIR/project.png")
((diff < TOTAL / 10)) || fail "the installed viewer drew something else: $diff pixels differ"
grep -q "^data/maps/basin.bsp loaded, " "$E2E_DIR/shot.out" || fail "no level loaded"

# A fixture level in the working directory wins over the installed one.
"$FIXTURE" "$E2E_DIR/fixture" sound
shot_in "$E2E_DIR/fixture" "$INSTALLED" "$E2E_DIR/fixture_installed.png"
shot_in "$E2E_DIR/fixture" "$TRV_BIN" "$E2E_DIR/fixture_build.png"
diff=$(changed "$E2E_DIR/fixture_installed.png" "$E2E_DIR/fixture_build.png")
((diff < TOTAL / 100)) || fail "the installed viewer did not draw the working directory's level: $diff pixels differ"
diff=$(changed "$E2E_DIR/fixture_installed.png" "$E2E_DIR/installed.png")
((diff > TOTAL / 10)) || fail "the fixture and the bundled level look alike"
echo PASS

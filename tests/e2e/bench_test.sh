#!/usr/bin/env bash
# trv-bench on the bundled level: one result line with every field on
# standard output and the loader's lines in the log file; the same faces and
# passes on both paths, the straightforward one drawing each pass on its own
# and the normal one in fewer calls; clear failures for a missing level, a
# spawn point the level lacks and bad arguments; --no-cull sends every pass.
set -euo pipefail
: "${TRV_BUILD_DIR:?TRV_BUILD_DIR must name the build folder}"
bench=$TRV_BUILD_DIR/trv-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- stdout" >&2
    cat "$work/out" >&2
    echo "--- stderr" >&2
    cat "$work/err" >&2
    exit 1
}
# run EXPECTED_STATUS ARGS...: runs the bench, its output kept in $work.
run() {
    local expected=$1 status=0
    shift
    "$bench" "$@" >"$work/out" 2>"$work/err" || status=$?
    [[ $status == "$expected" ]] || fail "trv-bench $* exited with $status, not $expected"
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<" $(cat "$work/out")"; }

line='^frames=3 median_ms=[0-9]+\.[0-9]{3} mean_ms=[0-9]+\.[0-9]{3} faces=[0-9]+ passes=[0-9]+ draws=[0-9]+ load_ms=[0-9]+\.[0-9] first_frame_ms=[0-9]+\.[0-9] triangles=[0-9]+ culled=[0-9]+$'

run 0 data/maps/basin.bsp --frames 3 --warmup 1 --reference --log "$work/log"
[[ $(wc -l <"$work/out") == 1 ]] && grep -Eq "$line" "$work/out" || fail "reference: not one result line"
grep -qx "data/maps/basin.bsp loaded, [0-9]* faces" "$work/log" || fail "the loader's lines are not in the log"
ref_faces=$(field faces) ref_passes=$(field passes) ref_draws=$(field draws)
((ref_faces > 0 && ref_draws + $(field culled) == ref_passes)) || fail "reference: every pass not culled is one draw"

run 0 data/maps/basin.bsp --frames 3 --warmup 1 --spawn 0
[[ $(wc -l <"$work/out") == 1 ]] && grep -Eq "$line" "$work/out" || fail "normal: not one result line"
[[ $(field faces) == "$ref_faces" && $(field passes) == "$ref_passes" ]] || fail "normal: other faces or passes"
(($(field draws) < ref_draws)) || fail "normal: no fewer draws than passes"
culled=$(field culled) triangles=$(field triangles)

# Unculled, every scheduled triangle is sent; the bundled level has no curved
# surfaces or meshes, so drawing them changes nothing.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --no-cull --all-surfaces
grep -Eq "$line" "$work/out" || fail "--no-cull --all-surfaces: not one result line"
[[ $(field culled) == 0 && $(field faces) == "$ref_faces" ]] || fail "--no-cull: passes culled or other faces"
(($(field triangles) >= triangles)) || fail "--no-cull: fewer triangles than culled"

run 1 data/maps/none.bsp --frames 3
[[ ! -s $work/out ]] && grep -q "Could not find BSP file!" "$work/err" || fail "missing level"
run 2 data/maps/basin.bsp --spawn 5
grep -q "no spawn point 5" "$work/err" || fail "spawn point beyond the level's"
for args in "" "--frames 0 data/maps/basin.bsp" "data/maps/basin.bsp --frames" "data/maps/basin.bsp --fast"; do
    run 2 $args
    grep -q "usage: trv-bench" "$work/err" || fail "usage for: $args"
done
echo "PASS"

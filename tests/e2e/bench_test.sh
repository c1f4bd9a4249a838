#!/usr/bin/env bash
# trv-bench on the bundled level: one result line with every field on
# standard output and the loader's lines in the log file; the same faces and
# passes on both paths, the straightforward one drawing each pass on its own
# and the normal one in fewer calls; clear failures for a missing level, a
# spawn point the level lacks and bad arguments; --no-cull sends every pass;
# --alternate and --count-samples add their fields, the samples of a turned
# view that shows the level being more than none; --compare-order finds no
# pixel that differs between the sorted and the design's order, which makes
# no fewer draws; --alternate-multipass adds its fields; the time to the
# first frame covers the load and the first frame; the figures of the last
# frame follow (view mode, clusters, leaves, samples per pixel), --view
# draws in another mode with the same faces, --alternate-view adds its
# fields; no run raises a GL error (gl_errors=0 on every line).
source "$(dirname "$0")/../support/e2e.sh"
: "${TRV_BUILD_DIR:?TRV_BUILD_DIR must name the build folder}"
bench=$TRV_BUILD_DIR/trv-bench

# run EXPECTED_STATUS ARGS...: runs the bench, its output in $OUT and $ERR.
# With --log "$LOG" its standard error (a sanitizer's report too) goes there.
LOG=$E2E_DIR/log
run() {
    local expected=$1 status=0
    shift
    rm -f "$LOG"
    "$bench" "$@" >"$OUT" 2>"$ERR" || status=$?
    expect_no_sanitizer_report
    if grep -qE "$SANITIZER_REPORT" "$LOG" 2>/dev/null; then fail "sanitizer report in the log"; fi
    [[ $status == "$expected" ]] || fail "trv-bench $* exited with $status, not $expected"
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<" $(cat "$OUT")"; }

line='^frames=3 median_ms=[0-9]+\.[0-9]{3} mean_ms=[0-9]+\.[0-9]{3} faces=[0-9]+ passes=[0-9]+ draws=[0-9]+ load_ms=[0-9]+\.[0-9] first_frame_ms=[0-9]+\.[0-9] triangles=[0-9]+ culled=[0-9]+ sorted=[0-9]+ cpu_ms=[0-9]+\.[0-9]{3} programs=[0-9]+ to_first_frame_ms=[0-9]+\.[0-9] compile_ms=[0-9]+\.[0-9] gl_errors=0 view=normal cluster=-?[0-9]+ clusters=[0-9]+/[0-9]+ leaves=[0-9]+ samples_per_pixel=[0-9]+\.[0-9]{3}$'

run 0 data/maps/basin.bsp --frames 3 --warmup 1 --reference --log "$LOG"
[[ $(wc -l <"$OUT") == 1 ]] && grep -Eq "$line" "$OUT" || fail "reference: not one result line"
grep -qx "data/maps/basin.bsp loaded, [0-9]* faces" "$LOG" || fail "the loader's lines are not in the log"
ref_faces=$(field faces) ref_passes=$(field passes) ref_draws=$(field draws)
((ref_faces > 0 && ref_draws + $(field culled) == ref_passes)) || fail "reference: every pass not culled is one draw"

run 0 data/maps/basin.bsp --frames 3 --warmup 1 --spawn 0 --log "$LOG"
[[ $(wc -l <"$OUT") == 1 ]] && grep -Eq "$line" "$OUT" || fail "normal: not one result line"
[[ $(field faces) == "$ref_faces" && $(field passes) == "$ref_passes" ]] || fail "normal: other faces or passes"
(($(field draws) < ref_draws)) || fail "normal: no fewer draws than passes"
culled=$(field culled) triangles=$(field triangles)
awk -v l="$(field load_ms)" -v f="$(field first_frame_ms)" -v t="$(field to_first_frame_ms)" \
    'BEGIN { exit !(t + 0.2 >= l + f) }' || fail "to_first_frame_ms is less than the load and the first frame"
(($(field programs) > 0)) || fail "no programs counted"

# Unculled, every scheduled triangle is sent; the bundled level has no curved
# surfaces or meshes, so drawing them changes nothing.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --no-cull --all-surfaces --log "$LOG"
grep -Eq "$line" "$OUT" || fail "--no-cull --all-surfaces: not one result line"
[[ $(field culled) == 0 && $(field faces) == "$ref_faces" ]] || fail "--no-cull: passes culled or other faces"
(($(field triangles) >= triangles)) || fail "--no-cull: fewer triangles than culled"

# Taking turns with the grouped renderer: its median, the ratio and both
# frames' samples follow the usual fields, and the counts stay the mode's.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --alternate --count-samples --turn 90 --log "$LOG"
[[ $(wc -l <"$OUT") == 1 ]] || fail "--alternate: not one result line"
grep -Eq "${line%$} grouped_median_ms=[0-9]+\.[0-9]{3} ratio=[0-9]+\.[0-9]{3} cull=on grouped_cull=on samples=[0-9]+ grouped_samples=[0-9]+$" "$OUT" ||
    fail "--alternate --count-samples: not the fields expected: $(cat "$OUT")"
[[ $(field passes) == "$ref_passes" ]] || fail "--alternate: the counts are not the normal path's"
(($(field samples) > 0 && $(field grouped_samples) > 0)) || fail "--count-samples: nothing passed the depth test"

# The two orders on the bundled level: the same picture, the sorted one in
# no more draws; against an unculled grouped renderer, the line says so.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --compare-order --log "$LOG"
grep -Eq "${line%$} pixels_differ=0$" "$OUT" || fail "--compare-order: pixels differ: $(cat "$OUT")"
(($(field sorted) > 0)) || fail "--compare-order: nothing sorted"
sorted_draws=$(field draws)
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --design-order --alternate-unculled --log "$LOG"
grep -Eq "${line%$} grouped_median_ms=[0-9.]+ ratio=[0-9.]+ cull=on grouped_cull=off$" "$OUT" ||
    fail "--design-order --alternate-unculled: not the fields expected: $(cat "$OUT")"
(($(field sorted) == 0 && $(field draws) >= sorted_draws)) || fail "--design-order: sorted, or fewer draws"

# One pass per stage, alone and taking turns with one pass per shader.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --multipass --log "$LOG"
grep -Eq "$line" "$OUT" || fail "--multipass: not one result line: $(cat "$OUT")"
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --alternate-multipass --log "$LOG"
grep -Eq "${line%$} multipass_ms=[0-9]+\.[0-9]{3} ratio=[0-9]+\.[0-9]{3}$" "$OUT" ||
    fail "--alternate-multipass: not the fields expected: $(cat "$OUT")"
[[ $(field passes) == "$ref_passes" ]] || fail "--alternate-multipass: the counts are not the one-pass frame's"

# The bundled level's start sees some of its clusters, and each pixel is
# drawn about once; another view mode draws the same faces.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --log "$LOG"
clusters=$(sed -n 's/.* clusters=\([0-9]*\)\/\([0-9]*\) .*/\1 \2/p' "$OUT")
read -r seen all <<<"$clusters"
((seen > 0 && seen <= all)) || fail "clusters=$seen/$all"
awk -v s="$(field samples_per_pixel)" 'BEGIN { exit !(s >= 0.5 && s < 4) }' || fail "samples_per_pixel=$(field samples_per_pixel)"
for mode in lightmap fullbright clusters overdraw; do
    run 0 data/maps/basin.bsp --frames 3 --warmup 1 --view "$mode" --log "$LOG"
    grep -Eq "${line/view=normal/view=$mode}" "$OUT" || fail "--view $mode: not the fields expected: $(cat "$OUT")"
    [[ $(field faces) == "$ref_faces" ]] || fail "--view $mode: other faces"
done
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --alternate-view clusters --log "$LOG"
grep -Eq "${line%$} view_ms=[0-9]+\.[0-9]{3} ratio=[0-9]+\.[0-9]{3}$" "$OUT" ||
    fail "--alternate-view: not the fields expected: $(cat "$OUT")"

# A camera turning every frame: the usual line.
run 0 data/maps/basin.bsp --frames 3 --warmup 1 --spin 2.5 --log "$LOG"
grep -Eq "$line" "$OUT" || fail "--spin: not one result line: $(cat "$OUT")"

run 1 data/maps/none.bsp --frames 3
[[ ! -s $OUT ]] && grep -q "Could not find BSP file!" "$ERR" || fail "missing level"
run 2 data/maps/basin.bsp --spawn 5
grep -q "no spawn point 5" "$ERR" || fail "spawn point beyond the level's"
for args in "" "--frames 0 data/maps/basin.bsp" "data/maps/basin.bsp --frames" "data/maps/basin.bsp --fast" \
    "data/maps/basin.bsp --turn 361" "data/maps/basin.bsp --spin 361" "data/maps/basin.bsp --spin -1" \
    "data/maps/basin.bsp --spin 2x" "data/maps/basin.bsp --alternate --alternate-multipass" \
    "data/maps/basin.bsp --view sideways" "data/maps/basin.bsp --alternate-view" \
    "data/maps/basin.bsp --alternate --alternate-view overdraw"; do
    run 2 $args
    grep -q "usage: trv-bench" "$ERR" || fail "usage for: $args"
done
echo "PASS"

#!/usr/bin/env bash
# Damaged level files and a missing one never stop the viewer: the load
# prints exactly the report each damage calls for, the frame loop runs and
# takes keys, and the viewer shuts down in order.
source "$(dirname "$0")/../support/e2e.sh"

# report_of: what the viewer printed between the header line and the entity
# text, where a sound file prints nothing.
report_of() { awk '/^IBSP version/ { on = 1; next } /^\{$/ { exit } on' "$OUT"; }

declare -A expected
expected[truncated]="BSP lump Visdata: bytes 100456 to 100466 lie past the end of the file (66977 bytes); read as empty
BSP lump Lightmaps: bytes 2152 to 100456 lie past the end of the file (66977 bytes); read as empty
4 faces with lightmap indices beyond the lightmaps set to -1
No visibility data: every leaf is drawn"
expected[offsets]="BSP lump Faces: bytes 2147483632 to 2147484672 lie past the end of the file (100466 bytes); read as empty
BSP lump Visdata: bytes 8 to 2147483655 lie past the end of the file (100466 bytes); read as empty
BSP lump Lightmaps: negative offset or length (-4, 49152); read as empty
5 leaf face entries naming no face removed
No visibility data: every leaf is drawn"
expected[indices]="1 faces with texture indices outside the textures skipped
1 faces with bad meshvert ranges skipped
1 faces with meshverts outside their vertices skipped
1 faces with lightmap indices beyond the lightmaps set to -1
1 leaf face entries naming no face removed
1 node children naming no later node or leaf pointed at leaf 0
1 leaves with clusters the visibility data does not cover set to -1"

for mode in truncated offsets indices; do
    "$FIXTURE" "$E2E_DIR/$mode" "$mode"
    start_trv_in "$E2E_DIR/$mode"
    wait_for_window
    wait_for_text "$OUT" "data/maps/basin.bsp loaded, "
    press Right
    wait_for_line "Divisions 3"
    send_keys Escape
    expect_clean_exit
    expect_texts_in_order "$OUT" "IBSP version" "data/maps/basin.bsp loaded, " \
        "Loading Material data/scripts/testmat.xml" "Divisions 3" "Exiting Main Loop"
    [[ $(report_of) == "${expected[$mode]}" ]] ||
        fail "$mode: the report is not the one expected:$(printf '\n%s' "${expected[$mode]}")"
    echo "ok: $mode"
done

# Missing: the text comes up once, in an "Error" box where one can be shown
# (answered here) or on standard error; the viewer then goes on.
"$FIXTURE" "$E2E_DIR/missing" sound
rm "$E2E_DIR/missing/data/maps/basin.bsp"
start_trv_in "$E2E_DIR/missing"
wait_for_window
answer_error_box "Could not find BSP file!"
wait_for_line "Loading Material data/scripts/testmat.xml"
press Right
wait_for_line "Divisions 3"
send_keys Escape
expect_clean_exit
expect_absent "$OUT" "IBSP version"
expect_absent "$OUT" "BSP Texture: "
expect_absent "$OUT" "Could not find BSP file!"
echo "ok: missing"
echo PASS

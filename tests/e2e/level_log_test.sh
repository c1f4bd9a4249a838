#!/usr/bin/env bash
# The viewer on a fixture level: its start-up, frame and shut-down lines come
# in the order of the start-up, the frame loop and the shut-down.
source "$(dirname "$0")/../support/e2e.sh"

"$FIXTURE" "$E2E_DIR/level" sound
start_trv_in "$E2E_DIR/level"
wait_for_window
# The first bind of the lit material, in the first frame's level drawing,
# disables the standard uniforms its shader lacks.
wait_for_text "$ERR" "Material: lit Uniform disabled:time"
press Right
wait_for_line "Divisions 3"
send_keys F1 Escape
expect_clean_exit

expect_texts_in_order "$OUT" \
    "starting client loop" \
    "Texture Manager Init" \
    "MaterialManager Init" \
    "IBSP version46" \
    '"classname" "worldspawn"' \
    "2 Lightmaps, 4 Textures Loaded" \
    "TextureManager: Creating Empty Default Texture data/maps/basin.bsp:lightmap:0, ID:" \
    "TextureManager: Creating Empty Default Texture data/maps/basin.bsp:lightmap:1, ID:" \
    "TextureManager: Creating Empty Default Texture data/maps/basin.bsp:lightmap:white, ID:" \
    "BSP Texture: textures/e2e/lit" \
    "Loading Material data/scripts/lit.xml" \
    "Done loading Material from data/scripts/lit.xml" \
    "BSP Texture: noshader" \
    "BSP Texture: textures/e2e/project" \
    "Loading Material data/scripts/project.xml" \
    "Done loading Material from data/scripts/project.xml" \
    "BSP Texture: textures/e2e/nowhere" \
    "Loading Material data/scripts/nowhere.xml" \
    "Could not open data/scripts/nowhere.xml!" \
    "data/maps/basin.bsp loaded, 5 faces" \
    "Loading Material data/scripts/testmat.xml" \
    "Done loading Material from data/scripts/testmat.xml" \
    "Divisions 3" \
    "Exiting Main Loop" \
    "Destroying texture: "
expect_absent "$OUT" "data/scripts/noshader"
expect_absent "$OUT" "Window Closed"

expect_texts_in_order "$ERR" \
    "Material: lit Uniform disabled:time" \
    "Destroying MaterialManager" \
    "MM: Destroying Materials" \
    "Destroying Material lit" \
    "Destroying Material project" \
    "Destroying Material testmat" \
    "MM: Destroying ShaderObjects" \
    "Destroying TextureManager"
# Each binding is disabled once, however many frames were drawn.
[ "$(grep -c 'Material: lit Uniform disabled:time' "$ERR")" -eq 1 ] || fail "time disabled more than once"
echo PASS

#!/usr/bin/env bash
# A level drawn with the game's .shader files, from its spawn point, where
# surfaces scroll, turn, pulse and blend. --time T stands the shader clock
# still: the same T gives the same bytes, another T another picture, and
# --multipass (a draw per stage) the same picture within 2/255. The log names
# where each material came from. A .shader file full of junk still gives a
# picture and a clean exit. F5 after an edit of the .shader file shows the
# edit.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

GAME=$E2E_DIR/game
LEVEL=maps/shaders-1k.bsp
"$TRV_E2E_TOOLS/shader_fixture" "$GAME" >/dev/null || fail "shader_fixture failed"
mkdir -p "$E2E_DIR/run"

# shot_of NAME GAMEDIR ARG...: E2E_DIR/NAME.png by --shot, status 0; the run's
# output stays in OUT and ERR.
shot_of() {
    local name=$1 game=$2
    shift 2
    start_trv_with "$E2E_DIR/run" --game "$game" "$LEVEL" --shot "$E2E_DIR/$name.png" "$@"
    wait_for_exit 180
    [[ $EXIT_STATUS == 0 ]] || fail "--shot $name exited with $EXIT_STATUS"
    [[ $(identify -format '%wx%h' "$E2E_DIR/$name.png") == 800x600 ]] || fail "$name is not an 800x600 picture"
    expect_lines_in_order "Exiting Main Loop"
}

shot_of still "$GAME" --time 7.25
expect_texts_in_order "$OUT" \
    "Level material: textures/gen/s00 from scripts/generated.shader (2 stages)" \
    "Level material: textures/gen/s01 from scripts/generated.shader (3 stages)" \
    "Level material: textures/gen/sky from scripts/generated.shader (1 stage)" \
    "Level material: textures/gen/fog (not drawn)" \
    "$LEVEL loaded, "
expect_absent "$OUT" "Shader file scripts/generated.shader: "
(($(pixels_of still black) < TOTAL / 10)) || fail "the level is mostly black"

shot_of again "$GAME" --time 7.25
cmp -s "$E2E_DIR/still.png" "$E2E_DIR/again.png" || fail "the same time gave another picture"

shot_of later "$GAME" --time 7.75
moved=$(differing still later)
((moved > TOTAL / 20)) || fail "half a second later only $moved pixels changed"

# Blended in the frame a stage at a time, the stages round at every step:
# the same picture, but not the same bytes (else the option did nothing).
shot_of multipass "$GAME" --time 7.25 --multipass
peak=$(peak_difference still multipass)
((peak <= 2)) || fail "drawn a stage at a time, a channel differs by $peak/255"
! cmp -s "$E2E_DIR/still.png" "$E2E_DIR/multipass.png" || fail "--multipass drew exactly the same bytes"

# Junk in place of the shaders: every set shader is one of the kinds below,
# but two that have none (one drawn from its image, one whose image is gone
# with the checker); the sky's far box is six missing images. Drawn either
# way, it still gives a picture and a clean exit.
JUNK=$E2E_DIR/junk
cp -r "$GAME" "$JUNK"
rm "$JUNK/textures/gen/s03.tga"
junk_shader() {
    local name=$1 kind=$2 i
    echo "$name"
    echo "{"
    case $kind in
        0) # far more stages than are drawn
            for ((i = 0; i < 10000; i++)); do echo "  { map $name.tga blendFunc add }"; done ;;
        1) # coordinates scaled, scrolled and turned out of any range
            echo "  { map $name.tga tcMod scale 1e30 1e30"
            echo "    tcMod scroll 1e30 -1e30"
            echo "    tcMod rotate 3e38 }" ;;
        2) # frames that never change, or change every instant
            echo "  { animMap 0 textures/gen/anim0.tga textures/gen/anim1.tga }"
            echo "  { animMap 1e30 textures/gen/anim2.tga textures/gen/anim3.tga blendFunc filter }" ;;
        3) # numbers that are none
            echo "  deformVertexes wave nan sin nan inf -inf nan"
            echo "  { map $name.tga rgbGen wave sin nan nan nan nan alphaGen const nan"
            echo "    tcMod turb nan inf -inf nan tcMod stretch noise nan 1e38 nan inf }" ;;
        4) # far more coordinate animations than are drawn
            echo "  {"
            echo "    map $name.tga"
            for ((i = 0; i < 1000; i++)); do echo "    tcMod rotate $i"; done
            echo "  }" ;;
        5) # vertices thrown far away, keywords nobody knows
            echo "  deformVertexes move 1e30 -1e30 1e30 square 0 1e30 0 1e30"
            echo "  { map $name.tga glowHarder 3 rgbGen const ( 1e30 -1e30 nan ) }" ;;
    esac
    echo "}"
}
{
    for ((t = 0; t < 57; t++)); do
        name=$(printf 'textures/gen/s%02d' "$t")
        case $t in
            1 | 3) ;;  # no shader: the image, or the checker
            8) printf '%s\n{\n  surfaceparm sky\n  skyParms env/missing 256 -\n  { map textures/gen/clouds.tga }\n}\n' \
                "textures/gen/sky" ;;
            *) junk_shader "$name" $((t % 6)) ;;
        esac
    done
    echo "textures/gen/open {"
} >"$JUNK/scripts/generated.shader"
shot_of junk "$JUNK" --time 7.25
expect_texts_in_order "$OUT" \
    "Level material: textures/gen/s00 from scripts/generated.shader (8 stages)" \
    "Level material: textures/gen/s01 from textures/gen/s01.tga" \
    "Level material: textures/gen/s03 (no image)" \
    "Level material: textures/gen/s04 from scripts/generated.shader (1 stage)" \
    "$LEVEL loaded, "
# Ten shaders of 10,000 stages, nine of 1,000 tcMods, nine unknown keywords.
expect_lines_in_order \
    "Shader file scripts/generated.shader: '{' at line 109283 not closed (textures/gen/open)" \
    "Shader file scripts/generated.shader: skipped stage (99920), tcmod (8928), glowharder (9)"
shot_of junk_multipass "$JUNK" --time 7.25 --multipass

# F5 after the stage images are changed in the .shader file: with the clock
# standing still, only the edit changes the picture.
start_trv_with "$E2E_DIR/run" --game "$GAME" "$LEVEL" --time 7.25
wait_for_window
wait_for_text "$OUT" "$LEVEL loaded, "
focus_window
shows_the_level() {
    shot window
    (($(differing window still) < TOTAL / 100))
}
poll 60 shows_the_level || fail "the window does not show what --shot saved: $(differing window still) pixels differ"
sed -i 's#map textures/gen/s[0-9][0-9]\.tga#map textures/gen/grate.tga#' "$GAME/scripts/generated.shader"
send_keys F5
wait_for_text "$OUT" "Reloaded "
grep -q "^Reloaded [1-9][0-9]* materials, 0 failed$" "$OUT" || fail "the reload failed: $(grep '^Reloaded ' "$OUT")"
edited() {
    shot edited
    (($(differing window edited) > TOTAL / 10))
}
poll 30 edited || fail "the edited shaders did not show: $(differing window edited) pixels changed"
send_keys Escape
expect_clean_exit
echo PASS

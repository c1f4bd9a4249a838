#!/usr/bin/env bash
# The level maker's loop on the real binary. Under --watch the level on
# screen follows its file: a new level renamed over it (a red wall added in
# front of the camera) shows where the camera stands, a damaged one prints
# its line and leaves the picture as it was, and an image a level material is
# drawn from, changed on disk, shows too. F6 moves the camera to the next
# player start, F4 shows the entities' boxes. A level inside an archive
# follows the archive.
source "$(dirname "$0")/../support/e2e.sh"
hold_display

RED='rgb(255,0,0)'
LEVEL=data/maps/basin.bsp
"$FIXTURE" "$E2E_DIR/a" sound
"$FIXTURE" "$E2E_DIR/wall" wall
"$FIXTURE" "$E2E_DIR/broken" truncated
cd "$E2E_DIR/a"

# replace_level SOURCE: a new file renamed over the level, as compilers do.
replace_level() {
    cp "$1" "$LEVEL.new"
    mv "$LEVEL.new" "$LEVEL"
}

# The bundled name, so the camera starts at the origin facing the walls.
start_trv_with "$E2E_DIR/a" --watch
wait_for_window
wait_for_text "$OUT" "Watching "
focus_window
# Back a little: the walls shrink, and a reload must keep this place.
# Backwards, because a slow frame may make the step long, and nothing stands
# behind the start to pass through.
xdotool keydown s
sleep 0.05
xdotool keyup s
sleep 0.5
shot moved
(($(pixels_of moved "$RED") < TOTAL / 100)) || fail "red on screen before the new level"

replace_level "$E2E_DIR/wall/$LEVEL"
wait_for_line "Level reloaded: $LEVEL, 6 faces (was 5)"
has_red_wall() {
    shot reloaded
    (($(pixels_of reloaded "$RED") > TOTAL / 100))
}
poll 30 has_red_wall || fail "the new level's red wall did not show: $(pixels_of reloaded "$RED") red pixels"
# Same place, same angles: only the wall's own pixels changed (and a seam
# along its edges); a camera moved by even a unit shifts every stripe of the
# lit wall beside it.
red=$(pixels_of reloaded "$RED")
changed=$(differing moved reloaded)
((changed <= red + TOTAL / 50)) || fail "the camera moved: $changed pixels changed, $red of them red"
((changed >= red * 9 / 10)) || fail "$changed pixels changed for $red red ones"

# A half-written file: refused, the picture stays.
replace_level "$E2E_DIR/broken/$LEVEL"
wait_for_line "Level reload failed: $LEVEL kept as it was"
grep -q "^BSP file $LEVEL: damaged or not a level file; not loaded$" "$OUT" || fail "no line saying why"
sleep 0.5
shot kept
(($(differing reloaded kept) < TOTAL / 500)) || fail "the picture changed after a failed reload"
[[ $(grep -c "^Level reloaded: " "$OUT") == 1 ]] || fail "more than one reload"
send_keys Escape
expect_clean_exit

# The level named, so textures without a script get level materials; the
# camera starts at player start 0, the origin.
replace_level "$E2E_DIR/wall/$LEVEL"
mkdir -p textures/e2e
convert -size 8x8 'xc:rgb(0,255,0)' textures/e2e/nowhere.tga
start_trv_with "$E2E_DIR/a" "$LEVEL" --watch
wait_for_window
wait_for_line "Entities: 4 (2 player starts, 0 items, 1 lights)"
wait_for_text "$OUT" "Watching "
focus_window
GREEN='rgb(0,255,0)'
BLUE='rgb(0,0,255)'
shot level_material
green=$(pixels_of level_material "$GREEN")
((green > TOTAL / 50)) || fail "the level material's image is not on screen: $green green pixels"
convert -size 8x8 'xc:rgb(0,0,255)' "$E2E_DIR/blue.tga"
mv "$E2E_DIR/blue.tga" textures/e2e/nowhere.tga
turned_blue() {
    shot image_changed
    (($(pixels_of image_changed "$BLUE") > green * 9 / 10))
}
poll 30 turned_blue || fail "the changed image did not show: $(pixels_of image_changed "$BLUE") blue pixels"

# F4: the light's box stands in front of the lit wall.
send_keys F4
wait_for_line "Entity view on, 3 boxes"
has_white_box() {
    shot entities
    (($(differing image_changed entities) > 500))
}
poll 30 has_white_box || fail "F4 drew no boxes"
send_keys F4
wait_for_line "Entity view off"

# F6: player start 1, in the second room facing its wall.
send_keys F6
wait_for_line "Spawn point 1 of 2"
moved_on() {
    shot spawn1
    (($(differing image_changed spawn1) > TOTAL / 4))
}
poll 30 moved_on || fail "F6 did not move the camera"
send_keys F7
wait_for_line "Spawn point 0 of 2"
send_keys Escape
expect_clean_exit

# The level in an archive: a new archive renamed over it is read anew; a
# damaged one keeps the level, and the next good one is read again.
"$FIXTURE" "$E2E_DIR/a" sound pk3
"$FIXTURE" "$E2E_DIR/wall" wall pk3
start_trv_with "$E2E_DIR/a" level.pk3 --watch
wait_for_window
wait_for_text "$OUT" "Watching "
focus_window
cp "$E2E_DIR/wall/level.pk3" level.pk3.new
mv level.pk3.new level.pk3
wait_for_line "Level reloaded: maps/basin.bsp, 6 faces (was 5)"
head -c 100 "$E2E_DIR/wall/level.pk3" >level.pk3.new
mv level.pk3.new level.pk3
wait_for_line "Level reload failed: maps/basin.bsp kept as it was"
grep -q "^Search path: .*level.pk3" "$OUT" || fail "no line about the damaged archive"
cp "$E2E_DIR/wall/level.pk3" level.pk3.new
mv level.pk3.new level.pk3
read_again() { [[ $(grep -c "^Level reloaded: maps/basin.bsp, 6 faces (was 6)" "$OUT") == 1 ]]; }
wait_until 60 "the repaired archive was not read" read_again
send_keys Escape
expect_clean_exit
echo PASS

/*
 * Feeds entity text through the entity reader and the brush entity reader, then checks which
 * entities are kept, what is logged, and where each stands at a given time. The tests share one
 * path: a small set of models and a text go in, a list of entities with counts of doors, platforms
 * and movers comes out, and a placement is computed from an entity and a time in seconds.
 * Placements are then checked through their translation, their turn, whole points, and the boxes
 * they carry along.
 */
#include "bsp/brushentities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Three models beside the world, one face each, model 1 20 units tall.
std::vector<BspModel> threeModels() {
    // Index 0 is the world, so keys *1 to *3 name the other three. Model m owns just face m, which
    // together fills the four faces that read() passes as the level's face count.
    std::vector<BspModel> models(4);
    for (int32_t m = 0; m < 4; ++m) {
        models[m] = {};
        models[m].firstFace = m;
        models[m].numFaces = 1;
    }
    // The bottom is at 10 rather than 0, so a height taken from the top alone would give 30
    // instead of 20.
    models[1].mins[2] = 10;
    models[1].maxs[2] = 30;
    return models;
}

// The log is replaced on each call, not appended to, so a caller can reuse one string and see just
// the latest read.
BrushEntities read(const std::string& text, std::string& log, std::vector<BspModel> models = threeModels()) {
    std::ostringstream out;
    const BrushEntities brushes = readBrushEntities(readEntities(text), models, 4, out);
    log = out.str();
    return brushes;
}

}  // namespace

TEST(BrushEntities, ModelKeysThatNameNoModelOfTheLevelAreSkippedWithALine) {
    std::vector<BspModel> models = threeModels();
    // Starting at face 3, five faces run from 3 to 7. The model index itself stays valid, so *3
    // reaches the message about faces and not the one about a missing model.
    models[3].numFaces = 5;  // past the four faces of the level
    struct Case {
        const char* model;
        const char* line;  // "" when the entity is drawn
    } cases[] = {
        {"*1", ""},
        {"*0", "Brush entity func_door: model *0 is not in the level; skipped\n"},
        {"*-1", "Brush entity func_door: model *-1 is not in the level; skipped\n"},
        {"*9999", "Brush entity func_door: model *9999 is not in the level; skipped\n"},
        {"*99999999999999999999", "Brush entity func_door: model *99999999999999999999 is not in the level; skipped\n"},
        {"*2x", "Brush entity func_door: model *2x is not in the level; skipped\n"},
        {"*", "Brush entity func_door: model * is not in the level; skipped\n"},
        {"*3", "Brush entity func_door: model *3 has faces outside the level; skipped\n"},
        {"models/mapobjects/tree.md3", ""},  // not a brush model: not ours, no line
    };
    for (const Case& c : cases) {
        std::string log;
        const BrushEntities brushes =
            read(std::string("{ \"classname\" \"func_door\" \"model\" \"") + c.model + "\" }", log, models);
        EXPECT_EQ(log, c.line) << c.model;
        // Taken from the key and not from an empty log line, because the .md3 case is silent too
        // and yet gives no entity.
        const bool drawn = std::string(c.model) == "*1";
        EXPECT_EQ(brushes.entities.size(), drawn ? 1u : 0u) << c.model;
        EXPECT_EQ(brushes.doors, drawn ? 1 : 0) << c.model;
    }
}

TEST(BrushEntities, WhereEachKindStandsAtRest) {
    std::string log;
    const BrushEntities brushes = read(
        "{ \"classname\" \"func_plat\" \"model\" \"*1\" \"origin\" \"1 2 3\" }"
        "{ \"classname\" \"func_plat\" \"model\" \"*2\" \"lip\" \"4\" \"height\" \"50\" }"
        "{ \"classname\" \"func_train\" \"model\" \"*3\" \"target\" \"b\" }"
        "{ \"classname\" \"path_corner\" \"targetname\" \"a\" \"origin\" \"9 9 9\" }"
        "{ \"classname\" \"path_corner\" \"targetname\" \"b\" \"origin\" \"-5 6 7\" }",
        log);
    EXPECT_EQ(log, "");
    // Five entities go in; the two path corners have no model and are there to be looked up by
    // targetname. Stops here on a mismatch, since the lambda below indexes up to 2.
    ASSERT_EQ(brushes.entities.size(), 3u);
    EXPECT_EQ(brushes.platforms, 2);
    EXPECT_EQ(brushes.moving, 0);
    // Nothing here moves by the clock, so an arbitrary time must still give the resting place.
    const auto at = [&](size_t e) { return brushPlacement(brushes.entities[e], 12.5f).translation; };
    // Its own height (30 - 10) less the lip of 8, below its origin.
    EXPECT_FLOAT_EQ(at(0).x, 1);
    EXPECT_FLOAT_EQ(at(0).y, 2);
    EXPECT_FLOAT_EQ(at(0).z, 3 - 12);
    // Taking the lip of 4 off as well would give -46.
    EXPECT_FLOAT_EQ(at(1).z, -50);  // a height given wins over the lip
    EXPECT_FLOAT_EQ(at(2).x, -5);   // the train at its target corner
    EXPECT_FLOAT_EQ(at(2).y, 6);
    EXPECT_FLOAT_EQ(at(2).z, 7);
}

TEST(BrushEntities, MoversOnTheClockAndMoversWhoseNumbersCannotBeUsed) {
    std::string log;
    const BrushEntities brushes = read(
        "{ \"classname\" \"func_bobbing\" \"model\" \"*1\" \"spawnflags\" \"2\" \"height\" \"8\" \"speed\" \"2\" "
        "\"phase\" \"0.25\" }"
        "{ \"classname\" \"func_rotating\" \"model\" \"*2\" \"origin\" \"10 0 0\" }"
        "{ \"classname\" \"func_rotating\" \"model\" \"*3\" \"spawnflags\" \"8\" \"speed\" \"-45\" }",
        log);
    EXPECT_EQ(log, "");
    ASSERT_EQ(brushes.moving, 3);
    // Bobbing along Y: 8 sin(2 pi (t / 2 + 0.25)), 8 at t = 0, -8 at t = 1.
    EXPECT_NEAR(brushPlacement(brushes.entities[0], 0).translation.y, 8, 1e-4);
    EXPECT_NEAR(brushPlacement(brushes.entities[0], 1).translation.y, -8, 1e-4);
    // The bob stays on its one axis.
    EXPECT_NEAR(brushPlacement(brushes.entities[0], 1).translation.z, 0, 1e-6);
    // Rotating about Z at 100 degrees a second: 0.9 s is a quarter turn,
    // +X to +Y, around its origin.
    const BrushPlacement quarter = brushPlacement(brushes.entities[1], 0.9f);
    // The point is turned first and moved by the origin after: (5, 0, 1) becomes (0, 5, 1), then
    // (10, 5, 1).
    const Vec3 p = quarter.apply(Vec3(5, 0, 1));
    EXPECT_NEAR(p.x, 10, 1e-3);
    EXPECT_NEAR(p.y, 5, 1e-3);
    EXPECT_NEAR(p.z, 1, 1e-3);
    // About Y, -45 degrees a second for 2 s: a quarter turn back, +X to +Z.
    const Vec3 n = brushPlacement(brushes.entities[2], 2).turn(Vec3(1, 0, 0));
    EXPECT_NEAR(n.x, 0, 1e-5);
    EXPECT_NEAR(n.z, 1, 1e-5);
    // A day into a session the turn is still a turn (no precision gone).
    const Vec3 late = brushPlacement(brushes.entities[1], 86400.0f).turn(Vec3(1, 0, 0));
    // 86400 s at 100 degrees a second is 8,640,000 degrees, or 24000 whole turns. The check is on
    // the length in the XY plane, which a turn about Z keeps at 1, and not on the angle.
    EXPECT_NEAR(late.x * late.x + late.y * late.y, 1, 1e-5);

    for (const char* bad : {"0", "1e30", "nan", "inf", "fast"}) {
        const BrushEntities still = read(std::string("{ \"classname\" \"func_bobbing\" \"model\" \"*1\" \"speed\" \"") +
                                             bad + "\" }{ \"classname\" \"func_rotating\" \"model\" \"*2\" \"speed\" \"" +
                                             bad + "\" }",
                                         log);
        // The bob divides time by its speed, so 0 is unusable there; a rotation multiplies by it,
        // so 0 is a valid number and the entity still counts as moving.
        const bool rotatingStill = std::string(bad) != "0";  // a rotation speed of 0 is a still rotation
        EXPECT_EQ(still.moving, rotatingStill ? 0 : 1) << bad;
        // Searched for rather than compared whole, as the log may also hold a line about the
        // rotating entity.
        EXPECT_NE(log.find("Brush entity func_bobbing (model *1): a number it moves by cannot be used; drawn at rest"),
                  std::string::npos)
            << bad << ": " << log;
        for (const BrushEntity& entity : still.entities) {
            const BrushPlacement placement = brushPlacement(entity, 3);
            EXPECT_FLOAT_EQ(placement.translation.z, 0) << bad;
            EXPECT_FLOAT_EQ(placement.rotation[0], 1) << bad;  // unturned
        }
    }
    // Uses the three movers read at the start, not those of the loop. The 2 drawn comes from the
    // argument, while the counts in brackets come from the entities.
    EXPECT_EQ(brushEntitiesLine(brushes, 2), "Brush entities: 2 drawn (0 doors, 0 platforms, 3 moving)");
}

TEST(BrushEntities, APlacedBoxHoldsEveryPointOfTheBoxPlaced) {
    std::string log;
    const BrushEntities brushes = read(
        "{ \"classname\" \"func_rotating\" \"model\" \"*2\" \"origin\" \"10 0 0\" }"
        "{ \"classname\" \"func_rotating\" \"model\" \"*3\" \"spawnflags\" \"8\" \"speed\" \"-45\" }"
        "{ \"classname\" \"func_bobbing\" \"model\" \"*1\" \"height\" \"8\" }",
        log);
    ASSERT_EQ(brushes.moving, 3);
    Box3 box;
    // Uneven about zero on each axis, so a swapped axis or a lost sign shows up in the result.
    const float lo[3] = {-3, 2, -1}, hi[3] = {5, 7, 4};
    box.add(lo);
    box.add(hi);
    for (const BrushEntity& entity : brushes.entities) {
        // Times between quarter turns matter most: at 0.3 s the first entity has turned 30
        // degrees, and corner (5, 2) lands at x 13.33, while turning just lo and hi would end the
        // box at 10.83.
        for (float t : {0.0f, 0.3f, 0.9f, 1.7f, 86400.0f}) {
            const BrushPlacement placement = brushPlacement(entity, t);
            const Box3 placed = placedBox(box, placement);
            // The corners, the middle and points between them, placed.
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j)
                    for (int k = 0; k <= 4; ++k) {
                        // Quarter steps: x takes -3, -1, 1, 3 and 5, so 0 and 4 give the corners
                        // and 2 the middle.
                        const Vec3 p = placement.apply(Vec3(lo[0] + (hi[0] - lo[0]) * i / 4.0f,
                                                            lo[1] + (hi[1] - lo[1]) * j / 4.0f,
                                                            lo[2] + (hi[2] - lo[2]) * k / 4.0f));
                        const float at[3] = {p.x, p.y, p.z};
                        for (int c = 0; c < 3; ++c) {
                            // Tests that the box contains the point, with slack for float
                            // rounding; a box larger than needed passes too.
                            EXPECT_LE(placed.lo[c], at[c] + 1e-3f) << "t " << t << ", axis " << c;
                            EXPECT_GE(placed.hi[c], at[c] - 1e-3f) << "t " << t << ", axis " << c;
                        }
                    }
        }
    }
    // Nothing to place: an empty box, and one that is everywhere.
    const BrushPlacement turned = brushPlacement(brushes.entities[0], 0.9f);
    // An empty box must not become a real one at the entity's origin.
    EXPECT_TRUE(placedBox(Box3(), turned).empty());
    Box3 everywhere;
    everywhere.everywhere = true;
    EXPECT_TRUE(placedBox(everywhere, turned).everywhere);
}

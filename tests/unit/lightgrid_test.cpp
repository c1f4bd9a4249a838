// The light grid: its points over the world's box, the grids that cannot be
// used (one line each), samples blended by distance with dark cells left
// out, the direction of the two angle bytes, the light of a normal, and the
// lump's bytes reaching the reader from a level file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "bsp/entities.h"
#include "bsp/leveldata.h"
#include "bsp/lightgrid.h"
#include "testbox.h"

namespace {

// A cell of one ambient and one directed grey, and its two angle bytes.
void setCell(std::vector<uint8_t>& lump, size_t cell, uint8_t ambient, uint8_t directed, uint8_t phi = 0,
             uint8_t theta = 0) {
    // Cells lie 8 bytes apart, so cell 29 starts at byte 232. The lump must already be long
    // enough, since nothing here grows it.
    uint8_t* c = &lump[8 * cell];
    c[0] = c[1] = c[2] = ambient;
    c[3] = c[4] = c[5] = directed;
    c[6] = phi;
    c[7] = theta;
}

// A grey byte as the grid gives it back: brightened like the lightmaps, 0..1.
double lit(uint8_t grey) {
    // The expected value goes through brightenPixel as well, so the tests hold whatever its curve
    // is. It works in place on a whole pixel, and with three equal channels the first one stands
    // for all.
    uint8_t rgb[3] = {grey, grey, grey};
    brightenPixel(rgb);
    return rgb[0] / 255.0;
}

// The first point is the box's minimum rounded up to a multiple of the cell size, the last is the
// maximum rounded down. In the second case x runs from -100 to 100: up to -64 and down to 64 in
// steps of 64 gives 3 points, while y from -10 to 10 leaves just the point at 0. With 100 given
// for z, 30 to 3000 becomes 100 to 3000, which is 30 points.
TEST(LightGrid, PointsCoverTheWorldBox) {
    const Vec3 coarse(256, 512, 100);
    const struct {
        const char* what;
        Box3 world;
        const Vec3* gridSize;
        Vec3 origin;
        int32_t counts[3];
    } cases[] = {
        {"cells on the box's corners", box(0, 0, 0, 128, 128, 256), nullptr, Vec3(0, 0, 0), {3, 3, 3}},
        {"rounded inward", box(-100, -10, -1, 100, 10, 1), nullptr, Vec3(-64, 0, 0), {3, 1, 1}},
        {"gridsize given", box(10, 20, 30, 1000, 2000, 3000), &coarse, Vec3(256, 512, 100), {3, 3, 30}},
    };
    for (const auto& c : cases) {
        // The lump is sized from the expected counts, 216 bytes for 3 x 3 x 3. The reader refuses
        // any other size, so a wrong product of counts already fails at grid.valid.
        std::vector<uint8_t> lump(8u * c.counts[0] * c.counts[1] * c.counts[2]);
        std::ostringstream log;
        const LightGrid grid = readLightGrid(lump, c.world, c.gridSize, log);
        ASSERT_TRUE(grid.valid) << c.what << ": " << log.str();
        EXPECT_EQ(log.str(), "") << c.what;
        EXPECT_EQ(grid.origin.x, c.origin.x) << c.what;
        EXPECT_EQ(grid.origin.y, c.origin.y) << c.what;
        EXPECT_EQ(grid.origin.z, c.origin.z) << c.what;
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(grid.counts[axis], c.counts[axis]) << c.what << axis;
        // A null gridSize stands for the default cell of 64 x 64 x 128.
        const Vec3 size = c.gridSize ? *c.gridSize : Vec3(64, 64, 128);
        EXPECT_EQ(grid.cellSize.x, size.x);
        EXPECT_EQ(grid.cellSize.z, size.z);
    }
}

// A refused grid has to be harmless afterwards: no cells, one line in the log, and a sample that
// returns false instead of reading anything.
TEST(LightGrid, GridsThatCannotBeUsedAreInvalidAfterOneLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Box3 world = box(0, 0, 0, 128, 128, 256);  // 27 cells
    // Each of these spoils a single axis and leaves the other two usable, so a check that looks at
    // one axis alone does not pass them all.
    const Vec3 zero(64, 0, 128), negative(64, 64, -128), notANumber(nan, 64, 128), endless(64, inf, 128);
    Box3 everywhere = world;
    const float far[3] = {inf, 0, 0};
    // Adding a point at infinite x stretches the box without end on that axis, while its other
    // bounds stay finite.
    everywhere.add(far);
    const struct {
        const char* what;
        size_t lumpSize;
        Box3 world;
        const Vec3* gridSize;
        const char* line;
    } cases[] = {
        {"a byte short", 8 * 27 - 1, world, nullptr, "Light grid: 215 bytes, not 8 x 27 cells (3 x 3 x 3); no light grid\n"},
        {"a cell too many", 8 * 28, world, nullptr, "not 8 x 27 cells"},
        {"no grid in the file", 0, world, nullptr, "Light grid: 0 bytes"},
        {"gridsize 0", 8 * 27, world, &zero, "Light grid: gridsize 64 0 128 is not three sizes above 0"},
        {"gridsize negative", 8 * 27, world, &negative, "is not three sizes above 0"},
        {"gridsize NaN", 8 * 27, world, &notANumber, "is not three sizes above 0"},
        {"gridsize infinite", 8 * 27, world, &endless, "is not three sizes above 0"},
        {"an absurd count", 8 * 27, box(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f), nullptr, "cannot be used"},
        {"a world within one cell", 0, box(10, 10, 10, 20, 20, 20), nullptr, "0 x 0 x 0 points"},
        {"an empty world", 0, Box3(), nullptr, "the world's box is empty or not finite"},
        {"a world without bounds", 8 * 27, everywhere, nullptr, "the world's box is empty or not finite"},
    };
    // The absurd world spans 31251 x 31251 x 15625 points, about 1.5e13 and far past 32 bits, so
    // the count has to be checked before it is multiplied in a narrow type. The world from 10 to
    // 20 rounds to a first point at 64 and a last at 0, which makes 0 points; its empty lump
    // matches that count, so the size check alone would let it through.
    for (const auto& c : cases) {
        std::ostringstream log;
        // The lump is filled with 7 so that its cells would have light. The failed sample below
        // then comes from the grid being refused and not from dark cells.
        const LightGrid grid = readLightGrid(std::vector<uint8_t>(c.lumpSize, 7), c.world, c.gridSize, log);
        EXPECT_FALSE(grid.valid) << c.what;
        EXPECT_TRUE(grid.cells.empty()) << c.what;
        const std::string text = log.str();
        // A search for part of the line lets most cases name just the telling words; the first one
        // spells the line out in full.
        EXPECT_NE(text.find(c.line), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what;
        Vec3 ambient, directed, direction;
        EXPECT_FALSE(sampleLightGrid(grid, Vec3(1, 1, 1), ambient, directed, direction)) << c.what;
    }
}

// A grid over 0..64 x 0..64 x 0..128: the 8 cells of one grid box.
LightGrid cube(const std::vector<uint8_t>& lump) {
    // The log is dropped here, so a lump that is not exactly 64 bytes shows up only as an invalid
    // grid or a failed sample in the caller.
    std::ostringstream log;
    return readLightGrid(lump, box(0, 0, 0, 64, 64, 128), nullptr, log);
}

// The expected light is worked out apart from the sampler, as a sum over the eight corners
// weighted by nearness on each axis. The point (16, 32, 96) lies 16/64, 32/64 and 96/128 of the
// way across, hence 0.25, 0.5 and 0.75. Points outside the grid are held to its edge, so x = -500
// counts as 0 and a huge z as 1.
TEST(LightGrid, SamplesBlendTheCellsAroundByDistance) {
    // Cell (x, y, z) is number x + 2y + 4z; its ambient grey says which.
    const uint8_t greys[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::vector<uint8_t> lump(64);
    // The directed grey falls as the ambient grey rises, so mixing up the two would be noticed. No
    // cell is dark, so none is left out and the weights add up to 1.
    for (size_t cell = 0; cell < 8; ++cell) setCell(lump, cell, greys[cell], 100 - greys[cell]);
    const LightGrid grid = cube(lump);
    ASSERT_TRUE(grid.valid);

    const struct {
        const char* what;
        Vec3 point;
        double fraction[3];  // toward the far cell on each axis
    } cases[] = {
        {"at a cell's point", Vec3(0, 64, 0), {0, 1, 0}},
        {"halfway between two cells", Vec3(32, 0, 0), {0.5, 0, 0}},
        {"among all eight", Vec3(16, 32, 96), {0.25, 0.5, 0.75}},
        {"outside: the edge cells", Vec3(-500, 32, 1e6f), {0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        double ambient = 0, directed = 0;
        for (int cell = 0; cell < 8; ++cell) {
            // The bits of the cell number choose the near or far side on x, y and z. Cell 5 is far
            // on x and z, so among all eight it weighs 0.25 * 0.5 * 0.75 = 0.09375.
            double weight = 1;
            for (int axis = 0; axis < 3; ++axis)
                weight *= (cell >> axis & 1) ? c.fraction[axis] : 1 - c.fraction[axis];
            // Each grey is brightened before it is weighted. The brightened value is a whole byte
            // again, so brightening the blend instead could give another result.
            ambient += weight * lit(greys[cell]);
            directed += weight * lit(static_cast<uint8_t>(100 - greys[cell]));
        }
        Vec3 a, d, direction;
        ASSERT_TRUE(sampleLightGrid(grid, c.point, a, d, direction)) << c.what;
        EXPECT_NEAR(a.x, ambient, 1e-5) << c.what;
        EXPECT_NEAR(a.z, ambient, 1e-5) << c.what;
        EXPECT_NEAR(d.y, directed, 1e-5) << c.what;
    }
}

TEST(LightGrid, DarkCellsAreLeftOut) {
    std::vector<uint8_t> lump(64);
    // Only cell 1 (x = 1) has light; cell 0's angles alone are no light.
    setCell(lump, 0, 0, 0, 64, 64);
    // These angles point along +x, those of cell 0 along +y, so any share taken from cell 0 would
    // tilt the direction checked below.
    setCell(lump, 1, 40, 20, 64, 0);
    const LightGrid grid = cube(lump);
    Vec3 ambient, directed, direction;
    // At x = 8 the dark cell 0 has a weight of 7/8 and cell 1 just 1/8. The sum must be divided by
    // the weight of the lit cells, or the light would come out at an eighth of its strength.
    ASSERT_TRUE(sampleLightGrid(grid, Vec3(8, 0, 0), ambient, directed, direction));
    EXPECT_NEAR(ambient.x, lit(40), 1e-6);  // not darkened by the dark cell's weight
    EXPECT_NEAR(directed.x, lit(20), 1e-6);
    EXPECT_NEAR(direction.x, 1.0f, 1e-6);
    // Where every cell around is dark there is no light to give.
    setCell(lump, 1, 0, 0);
    EXPECT_FALSE(sampleLightGrid(cube(lump), Vec3(8, 0, 0), ambient, directed, direction));
}

// A full turn is 256 steps, so 64 is a right angle. Phi tilts away from +z and theta turns from +x
// toward +y: 32 and 192 mean 45 and 270 degrees, which gives (0, -h, h). With phi at 0 theta has
// no effect, as the case with 99 shows.
TEST(LightGrid, DirectionFromTheTwoAngleBytes) {
    const float h = std::sqrt(0.5f);
    const struct {
        uint8_t phi, theta;
        Vec3 direction;
    } cases[] = {
        {0, 0, Vec3(0, 0, 1)},   {0, 99, Vec3(0, 0, 1)},  {64, 0, Vec3(1, 0, 0)}, {64, 64, Vec3(0, 1, 0)},
        {64, 128, Vec3(-1, 0, 0)}, {128, 0, Vec3(0, 0, -1)}, {32, 0, Vec3(h, 0, h)}, {32, 192, Vec3(0, -h, h)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> lump(64);
        // The cell needs some light, or it would be left out and the sample would fail whatever
        // its angles are.
        setCell(lump, 0, 10, 10, c.phi, c.theta);
        Vec3 ambient, directed, direction;
        ASSERT_TRUE(sampleLightGrid(cube(lump), Vec3(0, 0, 0), ambient, directed, direction));
        // The bytes are printed as int because a stream would write a uint8_t as a character.
        EXPECT_NEAR(direction.x, c.direction.x, 1e-6) << int(c.phi) << " " << int(c.theta);
        EXPECT_NEAR(direction.y, c.direction.y, 1e-6) << int(c.phi) << " " << int(c.theta);
        EXPECT_NEAR(direction.z, c.direction.z, 1e-6) << int(c.phi) << " " << int(c.theta);
    }
    // Halfway between light from +x and from +y: from between them.
    std::vector<uint8_t> lump(64);
    setCell(lump, 0, 10, 10, 64, 0);
    setCell(lump, 1, 10, 10, 64, 64);
    Vec3 ambient, directed, direction;
    ASSERT_TRUE(sampleLightGrid(cube(lump), Vec3(32, 0, 0), ambient, directed, direction));
    // The plain average of the two directions is (0.5, 0.5, 0). Expecting h, about 0.707, means
    // the blend is brought back to length 1.
    EXPECT_NEAR(direction.x, h, 1e-6);
    EXPECT_NEAR(direction.y, h, 1e-6);
    EXPECT_NEAR(direction.z, 0, 1e-6);
}

// The directed light counts by the cosine between the normal and the light's direction. The second
// normal has a cosine of 0.5 with up, so x becomes 0.1 + 0.4 * 0.5 = 0.3. A normal facing away is
// held at 0, leaving the ambient light and subtracting nothing.
TEST(LightGrid, LightOfANormal) {
    const Vec3 ambient(0.1f, 0.2f, 0.3f), directed(0.4f, 0.4f, 0.8f), up(0, 0, 1);
    const struct {
        Vec3 normal;
        float k;  // the share of the directed light
    } cases[] = {
        {Vec3(0, 0, 1), 1},
        {Vec3(std::sqrt(0.75f), 0, 0.5f), 0.5f},
        {Vec3(1, 0, 0), 0},
        {Vec3(0, 0, -1), 0},
    };
    for (const auto& c : cases) {
        const Vec3 light = gridLight(ambient, directed, up, c.normal);
        EXPECT_NEAR(light.x, 0.1f + 0.4f * c.k, 1e-6);
        EXPECT_NEAR(light.y, 0.2f + 0.4f * c.k, 1e-6);
        EXPECT_NEAR(light.z, 0.3f + 0.8f * c.k, 1e-6);
    }
}

TEST(LightGrid, TheLevelFileCarriesTheLumpAndTheGridsize) {
    BspWriter w;
    // This gridsize makes 5 x 2 x 3 points over the box used below. The default size would make 3
    // x 2 x 2, which does not match the lump, so the test passes only if the gridsize survives the
    // trip through the file.
    w.entities = "{ \"classname\" \"worldspawn\" \"gridsize\" \"32 64 64\" }";
    w.lightGrid.assign(8 * 5 * 2 * 3, 0);
    setCell(w.lightGrid, 29, 40, 0);  // the last cell: (4, 1, 2)
    const std::vector<uint8_t> bytes = w.build();
    BspLevelData level;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    EXPECT_EQ(readLevelFile({bytes.data(), bytes.size()}, level, textures, lightmaps), 0);
    Lump<char> entities;
    // The entity text is read as a lump of its own, because the gridsize key has to be known
    // before the grid's bytes can be understood.
    readLump({bytes.data(), bytes.size()}, LUMP_ENTITIES, entities);
    const EntityText read = readEntities(entityText(entities));
    ASSERT_EQ(read.entities.size(), 1u);
    Vec3 gridSize;
    ASSERT_TRUE(entityVec3(read.entities[0], "gridsize", gridSize));

    std::ostringstream log;
    const LightGrid grid = readLightGrid(level.lightGrid.records, box(0, 0, 0, 128, 64, 128), &gridSize, log);
    ASSERT_TRUE(grid.valid) << log.str();
    Vec3 ambient, directed, direction;
    // The point of the one lit cell, 4 + 5 * 1 + 10 * 2 = 29. With another order of the axes the
    // sample would land on a dark cell and return false.
    ASSERT_TRUE(sampleLightGrid(grid, Vec3(128, 64, 128), ambient, directed, direction));
    EXPECT_NEAR(ambient.y, lit(40), 1e-6);

    // A grid entry past the file's end: no grid, and (nothing being drawn
    // from it yet) no damage that would keep the level from loading.
    std::vector<uint8_t> cut = bytes;
    // The entry starts right at the end of the file, so all of its 8 bytes lie outside.
    BspWriter::setDirectoryEntry(cut, LUMP_LIGHTVOLS, static_cast<int32_t>(cut.size()), 8);
    // A fresh level, so that the empty grid below cannot be confused with the one read before.
    BspLevelData damaged;
    EXPECT_EQ(readLevelFile({cut.data(), cut.size()}, damaged, textures, lightmaps), 0);
    EXPECT_TRUE(damaged.lightGrid.records.empty());
}

}  // namespace

/*
 * Checks that a level's fog is handed out as the planes that bound it, and that damaged records
 * lose only the fog or the plane they concern. The levels are built in memory with BspWriter and
 * read back through readLevelFile, so loading and validation both run on real file bytes. From
 * there fogVolume follows the fog to its brush, the brush to its sides and each side to its plane.
 * The first test damages one link of that chain at a time and compares the printed lines, the
 * count of changed records and the planes; the second tries fog indices in and out of range.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "bsp/fogvolumes.h"
#include "bsp/leveldata.h"

namespace {

// One fog: the box -10..10 x 0..20 x 5..6 (six planes, sides and a brush).
BspWriter fogLevel() {
    BspWriter w;
    const float mins[3] = {-10, 0, 5}, maxs[3] = {10, 20, 6};
    // Index 0 matters: the damage functions below address effects[0], brushes[0] and the first six
    // sides directly.
    EXPECT_EQ(w.addFogBox("textures/fog/murk", mins, maxs), 0);
    return w;
}

struct Read {
    BspLevelData level;
    int damage = 0;
    std::string report;  // the lines after the header line
};

Read readBack(const BspWriter& w) {
    // Kept in a named variable because BspFileBytes is given only a pointer and a size.
    const std::vector<uint8_t> file = w.build();
    Read r;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    testing::internal::CaptureStdout();
    r.damage = readLevelFile(BspFileBytes{file.data(), file.size()}, r.level, textures, lightmaps);
    const std::string out = testing::internal::GetCapturedStdout();
    // If nothing with a newline was printed, find gives npos, npos + 1 wraps to 0 and the whole
    // output is kept.
    r.report = out.substr(out.find('\n') + 1);
    return r;
}

// Plane normals point out of the fog, so a point is outside once its product with the normal
// exceeds the distance p[3]: for the top plane at z = 6, a z of 6.5 is out and 6 is still in. With
// no planes each point would be inside.
bool insideAll(const FogVolume& v, float x, float y, float z) {
    for (int32_t i = 0; i < v.planeCount; ++i) {
        const float* p = v.planes[i];
        if (p[0] * x + p[1] * y + p[2] * z > p[3]) return false;
    }
    return true;
}

TEST(FogVolumes, ReadValidatedAndHandedOutAsPlanes) {
    const std::string noLines;
    const struct {
        const char* name;
        std::function<void(BspWriter&)> damage;
        bool found;
        int32_t planes;
        // Begins with the number of records changed, which the loop also takes as the expected
        // damage; atoi gives 0 for the empty text.
        std::string report;
    } cases[] = {
        {"sound", [](BspWriter&) {}, true, 6, noLines},
        {"fog brush past the brushes", [](BspWriter& w) { w.effects[0].brush = 1; }, false, 0,
         "1 fogs with brush indices outside the brushes drawn without fog\n"},
        {"fog brush negative", [](BspWriter& w) { w.effects[0].brush = -7; }, false, 0,
         "1 fogs with brush indices outside the brushes drawn without fog\n"},
        {"brush sides past the sides", [](BspWriter& w) { w.brushes[0].firstSide = 3; }, false, 0,
         "1 brushes with bad side ranges emptied\n"},
        {"brush side count negative", [](BspWriter& w) { w.brushes[0].numSides = -1; }, false, 0,
         "1 brushes with bad side ranges emptied\n"},
        {"side plane past the planes", [](BspWriter& w) { w.brushSides[1].plane = 6; }, true, 5,
         "1 brush sides with plane indices outside the planes left without a plane\n"},
        {"every side plane bad",
         [](BspWriter& w) {
             // All six sides lose their plane, and a fog without planes is not found.
             for (BspBrushSide& s : w.brushSides) s.plane = -2;
         },
         false, 0, "6 brush sides with plane indices outside the planes left without a plane\n"},
        {"more sides than a program takes",
         [](BspWriter& w) {
             // The six sides again, three times over: 24 sides.
             for (int k = 0; k < 3; ++k)
                 for (int s = 0; s < 6; ++s) w.brushSides.push_back(w.brushSides[static_cast<size_t>(s)]);
             // The extra sides are valid records, so nothing is reported; the volume just stops at
             // kMaxFogPlanes.
             w.brushes[0].numSides = 24;
         },
         true, kMaxFogPlanes, noLines},
    };
    for (const auto& c : cases) {
        BspWriter w = fogLevel();
        c.damage(w);
        Read r = readBack(w);
        EXPECT_EQ(r.report, c.report) << c.name;
        // Each record changed counts, as the line's number says.
        EXPECT_EQ(r.damage, std::atoi(c.report.c_str())) << c.name;
        FogVolume v;
        EXPECT_EQ(fogVolume(r.level, 0, v), c.found) << c.name;
        // The shader name is filled in even when the volume is not found.
        EXPECT_EQ(v.shader, "textures/fog/murk") << c.name;
        EXPECT_EQ(v.planeCount, c.planes) << c.name;
        if (c.found) {
            EXPECT_TRUE(insideAll(v, 0, 10, 5.5f)) << c.name;
            EXPECT_TRUE(insideAll(v, 10, 20, 6)) << c.name;  // on the boundary counts as inside
            // With a plane missing the box is open on one side, so the outside points are tried
            // only on the complete one.
            if (c.planes == 6) {
                for (const auto& out : {std::vector<float>{0, 10, 6.5f}, {-11, 10, 5.5f}, {0, -1, 5.5f}})
                    EXPECT_FALSE(insideAll(v, out[0], out[1], out[2])) << c.name;
            }
        }
        // What validation left is sound: a second run changes nothing.
        Lump<BspTexture> textures;
        Lump<BspLightmap> lightmaps;
        BspLevelRecords again = levelRecords(r.level, textures, lightmaps);
        testing::internal::CaptureStdout();
        EXPECT_EQ(validateLevel(again), 0) << c.name;
        testing::internal::GetCapturedStdout();
    }
}

TEST(FogVolumes, OnlyExistingFogsAreNamed) {
    Read r = readBack(fogLevel());
    const struct {
        int32_t index;
        int32_t fog;
    } cases[] = {{-1, -1}, {0, 0}, {1, -1}, {-5, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}};
    for (const auto& c : cases) {
        BspFace face;
        std::memset(&face, 0, sizeof face);
        face.effect = c.index;
        EXPECT_EQ(faceFog(r.level, face), c.fog) << c.index;
        FogVolume v;
        // Both functions must agree on which indices exist.
        EXPECT_EQ(fogVolume(r.level, c.index, v), c.fog >= 0) << c.index;
    }
    // A level without fogs reads the usual 0 in every face as no fog.
    BspFace zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(faceFog(readBack(BspWriter()).level, zero), -1);
}

}  // namespace

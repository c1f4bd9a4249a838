/*
 * Checks the small conversions a level goes through while loading: colour brightening, path and
 * name extraction, the face bitset size and the version line printed for a file. Several tests run
 * a table of hand-worked results through one function. The brightening tests build on one another:
 * pixel values are pinned first, and the vertex colour test then takes brightenPixel as its
 * reference.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "bsp/leveldata.h"

namespace {

// Channels are scaled by 2.5 and truncated, so 1 becomes 2. When the largest would pass 255, all
// three shrink by the same ratio: 204, 102, 51 scales to 510, 255, 127.5, and halving that gives
// 255, 127, 63.
TEST(LevelLoad, BrightenPixelKeepsHueAndCapsAt255) {
    const struct {
        uint8_t in[3];
        uint8_t out[3];
    } cases[] = {
        {{100, 50, 0}, {250, 125, 0}},   {{102, 102, 102}, {255, 255, 255}},
        {{204, 102, 51}, {255, 127, 63}}, {{255, 255, 255}, {255, 255, 255}},
        {{1, 1, 1}, {2, 2, 2}},           {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t px[3] = {c.in[0], c.in[1], c.in[2]};
        brightenPixel(px);
        EXPECT_EQ(px[0], c.out[0]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
        EXPECT_EQ(px[1], c.out[1]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
        EXPECT_EQ(px[2], c.out[2]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
}

TEST(LevelLoad, BrightenLightmapTouchesEveryPixel) {
    static BspLightmap lightmap;
    for (size_t i = 0; i < sizeof lightmap.rgb; i += 3) {
        lightmap.rgb[i] = 100;
        lightmap.rgb[i + 1] = 50;
        lightmap.rgb[i + 2] = 0;
    }
    brightenLightmap(lightmap);
    // Looking at both ends catches a loop that starts late or stops short.
    const size_t last = sizeof lightmap.rgb - 3;
    for (size_t at : {size_t(0), last}) {
        EXPECT_EQ(lightmap.rgb[at], 250);
        EXPECT_EQ(lightmap.rgb[at + 1], 125);
        EXPECT_EQ(lightmap.rgb[at + 2], 0);
    }
}

TEST(LevelLoad, VertexColoursAreBrightenedAsLightmapsAreAlphaKept) {
    std::vector<BspVertex> vertices(2);
    const uint8_t colours[2][4] = {{100, 50, 0, 7}, {204, 102, 51, 255}};
    for (size_t i = 0; i < 2; ++i) std::memcpy(vertices[i].color, colours[i], 4);
    brightenVertexColours(vertices);
    for (size_t i = 0; i < 2; ++i) {
        uint8_t px[3] = {colours[i][0], colours[i][1], colours[i][2]};
        // The expected colour comes from brightenPixel itself, so this checks agreement between
        // the two paths, not the values.
        brightenPixel(px);
        EXPECT_EQ(std::memcmp(vertices[i].color, px, 3), 0) << i;
        EXPECT_EQ(vertices[i].color[3], colours[i][3]) << i;
    }
}

TEST(LevelLoad, FaceBitsetWords) {
    // The count is faces / 32 + 1, so an exact multiple of 32 gets one more word: 64 gives 3, and
    // 0 still gives 1.
    const int32_t cases[][2] = {{64, 3}, {63, 2}, {32, 2}, {31, 1}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(drawnFacesWordCount(c[0]), c[1]) << c[0] << " faces";
}

TEST(LevelLoad, ScriptPathIsNameAfterLastSlash) {
    const char* cases[][2] = {
        {"textures/base/floor", "data/scripts/floor.xml"},
        {"floor", "data/scripts/floor.xml"},
        {"textures/base/", "data/scripts/.xml"},
        {"a/b/c.d", "data/scripts/c.d.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(materialScriptPath(c[0]), c[1]) << c[0];
}

TEST(LevelLoad, NamesAndEntityTextStopAtNulOrEnd) {
    BspTexture full;
    // All 64 bytes are filled and no NUL remains, so the length has to come from the array size.
    std::memset(full.name, 'x', sizeof full.name);
    EXPECT_EQ(textureName(full), std::string(64, 'x'));
    EXPECT_EQ(textureName(BspWriter::makeTexture("textures/a")), "textures/a");

    const struct {
        std::vector<char> bytes;
        std::string text;
    } cases[] = {
        {{'{', '}', '\0', 'x'}, "{}"},
        {{'{', '}'}, "{}"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        Lump<char> lump;
        lump.records = c.bytes;
        lump.num = static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(entityText(lump), c.text);
    }
}

TEST(LevelLoad, HeaderLineShowsVersionOrZeroForShortFile) {
    BspWriter writer;
    writer.version = 47;
    const std::vector<uint8_t> file = writer.build();
    const struct {
        size_t size;
        const char* line;
    } cases[] = {{file.size(), "IBSP version47\n"}, {4, "IBSP version0\n"}, {0, "IBSP version0\n"}};
    for (const auto& c : cases) {
        BspLevelData level;
        Lump<BspTexture> textures;
        Lump<BspLightmap> lightmaps;
        testing::internal::CaptureStdout();
        // The pointer stays on the full file and only the size shrinks, so a reader that ignored
        // the size would print 47 instead of 0.
        readLevelFile(BspFileBytes{file.data(), c.size}, level, textures, lightmaps);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, std::strlen(c.line)), c.line) << c.size << " bytes";
    }
}

}  // namespace

// The game-shader scaling levels: the same bytes on every run; a level that
// reads back without damage, whose every texture is a shader of the
// generated file and has no material script, with faces of the sky and in
// the fog; a shader file of 60 distinct shaders whose every image is among
// the generated files.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/fogvolumes.h"
#include "bsp/leveldata.h"
#include "levelgen/shaderlevel.h"

namespace {

struct ShaderFileFacts {
    std::vector<std::string> shaders;
    std::set<std::string> images;  // every image a stage or a sky names
};

// Enough of the shader language for the generated file: one keyword and
// its arguments per line, braces on lines of their own.
ShaderFileFacts scan(const std::string& text) {
    ShaderFileFacts facts;
    std::istringstream lines(text);
    std::string line;
    int depth = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0].rfind("//", 0) == 0) continue;
        if (w[0] == "{") {
            ++depth;
        } else if (w[0] == "}") {
            --depth;
        } else if (depth == 0) {
            facts.shaders.push_back(w[0]);
        } else if ((w[0] == "map" || w[0] == "clampMap") && w.size() == 2 && w[1][0] != '$') {
            facts.images.insert(w[1]);
        } else if (w[0] == "animMap") {
            for (size_t i = 2; i < w.size(); ++i) facts.images.insert(w[i]);
        } else if (w[0] == "skyParms" && w.size() > 1 && w[1] != "-") {
            for (const char* side : {"rt", "lf", "bk", "ft", "up", "dn"})
                facts.images.insert(w[1] + "_" + side + ".tga");
        }
    }
    EXPECT_EQ(depth, 0);
    return facts;
}

TEST(ShaderLevel, GeneratedTheSameWayEveryTime) {
    const GeneratedFile a = shaderLevelFile("t", 2), b = shaderLevelFile("t", 2);
    EXPECT_EQ(a.path, "maps/t.bsp");
    EXPECT_TRUE(a.bytes == b.bytes);
    const std::vector<GeneratedFile> x = shaderGameFiles(), y = shaderGameFiles();
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_TRUE(x[i].path == y[i].path && x[i].bytes == y[i].bytes) << x[i].path;
}

TEST(ShaderLevel, EveryTextureIsAGeneratedShaderAndTheFogAndSkyAreUsed) {
    const std::vector<GeneratedFile> files = shaderGameFiles();
    std::set<std::string> paths;
    std::string text;
    for (const GeneratedFile& f : files) {
        paths.insert(f.path);
        if (f.path == "scripts/generated.shader") text.assign(f.bytes.begin(), f.bytes.end());
    }
    const ShaderFileFacts facts = scan(text);
    const std::set<std::string> shaders(facts.shaders.begin(), facts.shaders.end());
    EXPECT_EQ(facts.shaders.size(), static_cast<size_t>(kGeneratedShaderCount));
    EXPECT_EQ(shaders.size(), facts.shaders.size()) << "a shader defined twice";
    for (const std::string& image : facts.images) EXPECT_EQ(paths.count(image), 1u) << image;

    const GeneratedFile level = shaderLevelFile("t", 2);
    BspLevelData data;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    testing::internal::CaptureStdout();
    const int damage = readLevelFile({level.bytes.data(), level.bytes.size()}, data, textures, lightmaps);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(damage, 0);
    for (const BspTexture& t : textures.records) {
        const std::string name = textureName(t);
        EXPECT_EQ(shaders.count(name), 1u) << name;
        EXPECT_FALSE(std::ifstream(std::string(TRV_SOURCE_DIR) + "/" + materialScriptPath(name)).good()) << name;
    }

    FogVolume fog;
    ASSERT_TRUE(fogVolume(data, 0, fog));
    EXPECT_EQ(fog.shader, kGeneratedFogShader);
    EXPECT_EQ(fog.planeCount, 6);
    size_t fogged = 0, sky = 0;
    for (const BspFace& face : data.faces.records) {
        fogged += faceFog(data, face) == 0;
        sky += face.texture >= 0 && textureName(textures.records[static_cast<size_t>(face.texture)]) ==
                                        kGeneratedSkyShader;
    }
    EXPECT_GT(fogged, 0u);
    EXPECT_LT(fogged, data.faces.records.size() / 2);
    EXPECT_GT(sky, 0u);
}

}  // namespace

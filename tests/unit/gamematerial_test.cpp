// A game shader's passes made into Materials with no GL call (no program is
// handed out): who keeps them when no material manager takes them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "capture.h"
#include "renderer/gamematerial.h"
#include "renderer/material.h"
#include "renderer/texturemanager.h"

namespace {

ShaderStage imageStage(std::vector<std::string> images) {
    ShaderStage stage;
    stage.source = StageImage::Image;
    stage.images = std::move(images);
    stage.hasTexture = true;
    stage.animFrequency = stage.images.size() > 1 ? 2.0f : 0.0f;
    return stage;
}

// Under the sanitizers, a pass Material nobody frees fails the run.
TEST(GameMaterial, WithoutAMaterialManagerItKeepsItsPassesAndFreesThem) {
    GameShader shader;
    shader.name = "textures/test/anim";
    ShaderStage over = imageStage({"c.tga"});
    over.blends = true;
    over.blendSrc = BlendFactor::One;
    over.blendDst = BlendFactor::One;
    shader.stages = {imageStage({"a.tga", "b.tga"}), over};
    Texture frame;
    GameMaterialSources sources;
    sources.image = [&](const std::string&, bool) { return &frame; };

    capture([&] {
        GameMaterial material(shader, sources);
        const size_t folded = material.passes(false, 0).size();
        const size_t perStage = material.passes(true, 0).size();
        EXPECT_GE(folded, 1u);
        EXPECT_EQ(perStage, 2u);
        const std::vector<Material*> made = material.madeMaterials();
        EXPECT_EQ(made.size(), folded + perStage);
        EXPECT_EQ(std::set<Material*>(made.begin(), made.end()).size(), made.size());
        for (const Material* pass : made) {
            ASSERT_NE(pass, nullptr);
            EXPECT_EQ(pass->name, shader.name);
        }
    });
}

}  // namespace

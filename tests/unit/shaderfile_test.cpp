// The games' .shader files: the four facts per surface, and damaged text
// read as far as it is sound, with its problems noted and never a hang.
#include <gtest/gtest.h>

#include <string>

#include "renderer/shaderfile.h"

namespace {

std::string describe(const ShaderFile& file) {
    std::string out;
    for (const GameShader& s : file.shaders) {
        const bool blends = !s.stages.empty() && s.stages.front().blends;
        out += "[" + s.name + " image=" + firstStageImage(s) + (s.nodraw ? " nodraw" : "") +
               (s.trans ? " trans" : "") + (blends ? " blends" : "") + (s.sky ? " sky" : "") + "]";
    }
    return out;
}

ShaderFile read(const std::string& text) { return readShaderFile(text.data(), text.size()); }

TEST(ShaderFile, FactsPerSurface) {
    const struct {
        const char* what;
        const char* text;
        const char* expected;
    } cases[] = {
        {"lightmap stage then image",
         "textures/a/wall\n{\n  qer_editorimage textures/a/ed.tga\n  {\n    map $lightmap\n    rgbGen identity\n  }\n"
         "  {\n    map textures/a/wall_d.tga\n    blendFunc GL_DST_COLOR GL_ZERO\n  }\n}\n",
         "[textures/a/wall image=textures/a/wall_d.tga]"},
        {"blend on the first stage", "glass { { map textures/g.tga\n blendfunc add } }",
         "[glass image=textures/g.tga blends]"},
        {"nodraw and trans", "clip\n{\n surfaceparm nodraw\n surfaceparm TRANS\n}\n", "[clip image= nodraw trans]"},
        {"sky", "textures/skies/s\n{\n skyparms - 512 -\n surfaceparm noimpact\n { map textures/skies/c.tga }\n}\n",
         "[textures/skies/s image=textures/skies/c.tga sky]"},
        {"built-in images and animMap",
         "fire { { map $whiteimage } { map *white } { animMap 10 textures/f1.tga textures/f2.tga } }",
         "[fire image=textures/f1.tga]"},
        {"clampmap, comments, quotes",
         "// header\n/* block\n comment */ \"a b\" { { clampMap textures/c.tga // tail\n } }",
         "[a b image=textures/c.tga]"},
        {"two in a row", "x { } y { surfaceparm sky }", "[x image=][y image= sky]"},
        {"map word on its own line is not an image", "z { {\n map\n textures/next.tga\n } }", "[z image=]"},
    };
    for (const auto& c : cases) {
        const ShaderFile file = read(c.text);
        EXPECT_EQ(describe(file), c.expected) << c.what;
        EXPECT_TRUE(file.problems.empty()) << c.what << ": " << file.problems.front();
    }
}

TEST(ShaderFile, DamagedTextKeepsWhatIsSound) {
    const struct {
        const char* what;
        std::string text;
        const char* expected;
        const char* problem;
    } cases[] = {
        {"unclosed at the end", "a { surfaceparm nodraw }\nb {\n { map textures/b.tga }\n",
         "[a image= nodraw][b image=textures/b.tga]", "'{' at line 2 not closed (b)"},
        {"stray close", "} a { }", "[a image=]", "'}' without '{' at line 1"},
        {"no brace after the name", "a b { }", "[b image=]", "no '{' after a at line 1"},
        {"block without name", "{ map x } c { }", "[c image=]", "block without a name at line 1"},
        {"endless token", "a { { map " + std::string(100000, 'x') + " } }", nullptr,
         "token longer than 1024 bytes at line 1"},
        {"binary junk", std::string("\0\xff{\x01}}\0", 7) + "q { }", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const ShaderFile file = read(c.text);
        if (c.expected) {
            EXPECT_EQ(describe(file), c.expected) << c.what;
        }
        if (c.problem) {
            ASSERT_FALSE(file.problems.empty()) << c.what;
            EXPECT_EQ(file.problems.front(), c.problem) << c.what;
        }
        for (const GameShader& s : file.shaders) {
            EXPECT_LE(s.name.size(), kMaxShaderToken) << c.what;
            EXPECT_LE(firstStageImage(s).size(), kMaxShaderToken) << c.what;
        }
    }
    // A problem every few bytes keeps only the first ones.
    const ShaderFile junk = read(std::string(100000, '}'));
    EXPECT_EQ(junk.problems.size(), kMaxShaderProblems);
    EXPECT_EQ(junk.moreProblems, 100000 - kMaxShaderProblems);
    EXPECT_TRUE(read("").shaders.empty());
    EXPECT_TRUE(readShaderFile(nullptr, 0).shaders.empty());
}

}  // namespace

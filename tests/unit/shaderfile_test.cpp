// The games' .shader files: every keyword read into the shader's value,
// what is not understood skipped and counted, damaged text read as far as it
// is sound, with its problems noted and never a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "gameshaders/shaderfile.h"

namespace {

// Gives one bracket per shader with the facts a surface needs. The blends mark looks at the first
// stage alone, as that stage decides whether the surface covers what is behind it.
std::string describe(const ShaderFile& file) {
    std::string out;
    for (const GameShader& s : file.shaders) {
        // front() on an empty list is undefined, and shaders without stages do occur in these
        // tests ("x { }"), so the emptiness check has to come first.
        const bool blends = !s.stages.empty() && s.stages.front().blends;
        out += "[" + s.name + " image=" + firstStageImage(s) + (s.nodraw ? " nodraw" : "") +
               (s.trans ? " trans" : "") + (blends ? " blends" : "") + (s.sky ? " sky" : "") + "]";
    }
    return out;
}

// The length is passed on explicitly, so text with NUL bytes inside reaches the reader whole.
ShaderFile read(const std::string& text) { return readShaderFile(text.data(), text.size()); }

// The expected strings depend on the default stream format of six significant digits: .5 prints as
// 0.5, 2.0 as 2 and 1e30 as 1e+30.
std::string numbers(const float* values, size_t count) {
    std::ostringstream out;
    for (size_t i = 0; i < count; ++i) out << (i ? " " : "") << values[i];
    return out.str();
}

std::string describe(const Wave& wave) {
    // Indexed by the enumerator's value, so the names must stay in the order of WaveFunc. A
    // function added there needs a name here, or the lookup runs past the end.
    static const char* const kFuncs[] = {"sin", "triangle", "square", "sawtooth", "inversesawtooth", "noise"};
    const float values[] = {wave.base, wave.amp, wave.phase, wave.freq};
    return std::string(kFuncs[static_cast<int>(wave.func)]) + "(" + numbers(values, 4) + ")";
}

// Every field that differs from its default, so a keyword that writes the
// wrong field shows as well as one that writes the wrong value.
std::string describe(const ShaderStage& stage) {
    // In the order of BlendFactor, and kTests in that of AlphaTest. The short forms read s and d
    // for source and destination, c and a for colour and alpha; the empty first test name means an
    // untested stage prints nothing.
    static const char* const kFactors[] = {"0", "1", "sc", "1-sc", "dc", "1-dc", "sa", "1-sa", "da", "1-da", "sat"};
    static const char* const kTests[] = {"", " gt0", " lt128", " ge128"};
    std::ostringstream out;
    out << "{";
    if (stage.hasTexture) {
        out << (stage.clamp ? "clampmap" : "map");
        for (size_t i = 0; i < stage.images.size(); ++i) out << (i ? "," : " ") << stage.images[i];
        if (stage.source == StageImage::Lightmap) out << " =lightmap";
        if (stage.source == StageImage::White) out << " =white";
        // The rate is shown for several images even when it is 0, and for a single image when it
        // is not. That way a rate left behind by an animMap that a later map replaced would show
        // up.
        if (stage.images.size() > 1 || stage.animFrequency != 0.0f) out << " @" << stage.animFrequency;
    } else if (stage.source != StageImage::White || !stage.images.empty()) {
        // A stage without a map must keep a white source and no images. If it does not, this text
        // appears, and as no row expects it, the comparison fails.
        out << "source without a map";
    }
    // Flag and pair are compared separately with their defaults. A blending pair whose flag was
    // not set prints "(opaque)" and so cannot pass for a correct stage.
    if (stage.blends || stage.blendSrc != BlendFactor::One || stage.blendDst != BlendFactor::Zero)
        out << " blend " << kFactors[int(stage.blendSrc)] << " " << kFactors[int(stage.blendDst)]
            << (stage.blends ? "" : " (opaque)");
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a generator is added. The default generator prints nothing, which is how a reset
    // by a later keyword becomes visible.
    switch (stage.rgbGen) {
        case ColourGen::Identity: break;
        case ColourGen::Vertex: out << " rgb vertex"; break;
        case ColourGen::OneMinusVertex: out << " rgb 1-vertex"; break;
        case ColourGen::Const: out << " rgb const(" << numbers(stage.rgbConst, 3) << ")"; break;
        case ColourGen::Wave: out << " rgb " << describe(stage.rgbWave); break;
    }
    switch (stage.alphaGen) {
        case AlphaGen::Identity: break;
        case AlphaGen::Vertex: out << " alpha vertex"; break;
        case AlphaGen::OneMinusVertex: out << " alpha 1-vertex"; break;
        case AlphaGen::Const: out << " alpha const(" << stage.alphaConst << ")"; break;
        case AlphaGen::Wave: out << " alpha " << describe(stage.alphaWave); break;
    }
    switch (stage.tcGen) {
        case TexGen::Base: break;
        case TexGen::Lightmap: out << " tc lightmap"; break;
        case TexGen::Environment: out << " tc environment"; break;
        case TexGen::Vector: out << " tc vector(" << numbers(stage.tcGenVectors[0], 6) << ")"; break;
    }
    static const char* const kMods[] = {"scroll", "scale", "rotate", "stretch", "transform", "turb"};
    // How many entries of values belong to each kind. Stretch has 0 because its parameters live in
    // the wave. Turb keeps its four numbers in both places, so it prints them twice: turb(0 0.1
    // 0.2 0.5)sin(0 0.1 0.2 0.5).
    static const size_t kModValues[] = {2, 2, 1, 0, 6, 4};
    for (const TexMod& mod : stage.tcMods) {
        const int kind = static_cast<int>(mod.kind);
        out << " " << kMods[kind] << "(" << numbers(mod.values, kModValues[kind]) << ")";
        if (mod.kind == TexModKind::Stretch || mod.kind == TexModKind::Turb) out << describe(mod.wave);
    }
    out << kTests[int(stage.alphaTest)] << (stage.depthEqual ? " depth=" : "")
        << (stage.depthWrite ? " depthwrite" : "") << (stage.detail ? " detail" : "") << "}";
    return out.str();
}

// Shader-wide settings first, then the stages in order, always in this fixed sequence whatever the
// order in the text. The name is left out, so the caller has to check it separately.
std::string describe(const GameShader& shader) {
    static const char* const kDeforms[] = {"wave", "move", "bulge", "normal", "autosprite", "autosprite2"};
    std::ostringstream out;
    out << (shader.nodraw ? " nodraw" : "") << (shader.trans ? " trans" : "") << (shader.sky ? " sky" : "");
    if (shader.hasSkyParms)
        out << " skyparms(" << shader.farBox << "," << shader.cloudHeight << "," << shader.nearBox << ")";
    if (shader.fog) out << " fog(" << numbers(shader.fogColour, 3) << " " << shader.fogDistance << ")";
    if (shader.cull != CullMode::Front) out << (shader.cull == CullMode::None ? " cull none" : " cull back");
    for (const Deform& deform : shader.deforms) {
        out << " deform " << kDeforms[int(deform.kind)];
        if (deform.kind == DeformKind::Wave) out << " " << deform.spread;
        if (deform.kind == DeformKind::Move) out << " (" << numbers(deform.move, 3) << ")";
        if (deform.kind == DeformKind::Bulge) out << " (" << numbers(deform.bulge, 3) << ")";
        // Relies on the enumerator order wave, move, bulge, normal, autosprite, autosprite2: kinds
        // up to normal carry a wave, except bulge, which has three numbers of its own. Inserting a
        // kind before normal changes what is printed.
        if (deform.kind <= DeformKind::Normal && deform.kind != DeformKind::Bulge) out << " " << describe(deform.wave);
    }
    if (shader.polygonOffset) out << " offset";
    // A sort written in the file and one worked out by the reader are printed differently, so
    // "sort 4" and "default sort 4" do not match. A default of opaque prints nothing, which keeps
    // the ordinary rows short.
    if (shader.sortGiven)
        out << " sort " << shader.sort;
    else if (shader.sort != ShaderSort::Opaque)
        out << " default sort " << shader.sort;
    for (const ShaderStage& stage : shader.stages) out << " " << describe(stage);
    const std::string text = out.str();
    // The parts begin with a space, so the first one is cut off. The empty case must be kept apart
    // because substr(1) on an empty string throws.
    return text.empty() ? text : text.substr(1);
}

// Lists the keywords in the order the file holds them, with their counts. Those beyond the list's
// limit are not included; they are in moreSkipped.
std::string skippedList(const ShaderFile& file) {
    std::string out;
    for (const auto& skipped : file.skipped)
        out += (out.empty() ? "" : ", ") + skipped.first + " (" + std::to_string(skipped.second) + ")";
    return out;
}

// The rows hold sound text, so none may report a problem. They also pin how the first image is
// chosen: $whiteimage and *white are passed over and the first frame of the animMap is taken. In
// the last row the argument would have to stand on the same line as map, so the stage ends up
// without an image.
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
        // front() is reached only when the check fails, because gtest builds the message in the
        // failing branch. The list then holds at least one entry.
        EXPECT_TRUE(file.problems.empty()) << c.what << ": " << file.problems.front();
    }
}

// After damage the reader carries on with the next sound piece, as in "} a { }", where the stray
// brace is reported and a is still read. An unclosed brace is reported at the line where it was
// opened, and the shader it belongs to is kept.
TEST(ShaderFile, DamagedTextKeepsWhatIsSound) {
    const struct {
        const char* what;
        // A std::string rather than a literal pointer, because the binary row begins with a NUL
        // byte. Its length of 7 is given explicitly, since the text would otherwise end at that
        // first byte.
        std::string text;
        // Null, here or in problem, means the row makes no exact claim, and the length checks
        // further down are what remains.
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
            // This must be an ASSERT: the next line calls front(), which an empty list does not
            // allow.
            ASSERT_FALSE(file.problems.empty()) << c.what;
            EXPECT_EQ(file.problems.front(), c.problem) << c.what;
        }
        // Holds for damaged rows as well: a token of 100000 bytes must not reach a name or an
        // image path at full length.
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
    // A null pointer with length 0 is how an empty buffer may arrive, so it has to be read as an
    // empty file.
    EXPECT_TRUE(readShaderFile(nullptr, 0).shaders.empty());
}

}  // namespace

namespace {

// One row of the keyword tables. Having the skipped list beside the result means a keyword cannot
// be ignored without the row saying so.
struct KeywordCase {
    const char* body;      // inside "s { ... }"
    const char* expected;  // describe(shader)
    const char* skipped;   // skippedList
};

// Runs a table by wrapping the bodies in a shader named s. The line breaks around the body matter
// because arguments end with their line: without the last one, the closing brace would share a
// line with the final directive.
void expectCases(const KeywordCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const KeywordCase& c = cases[i];
        const ShaderFile file = read(std::string("s\n{\n") + c.body + "\n}\n");
        // Guards the shaders[0] below. A failing ASSERT returns from this function, so later rows
        // of the table do not run; it also requires the function to return void.
        ASSERT_EQ(file.shaders.size(), 1u) << c.body;
        EXPECT_EQ(file.shaders[0].name, "s") << c.body;
        EXPECT_EQ(describe(file.shaders[0]), c.expected) << c.body;
        EXPECT_EQ(skippedList(file), c.skipped) << c.body;
        EXPECT_TRUE(file.problems.empty()) << c.body;
    }
}

// Covers the words allowed inside a stage, in mixed case because keywords are matched without
// regard to it. A default value prints nothing, so "{}" means a directive was accepted and left
// the stage as it was.
TEST(ShaderFile, StageKeywords) {
    // Where a setting is repeated, the last one wins completely: map d after an animMap drops both
    // the frames and the rate. An animMap keeps eight frames; with ten given, the surplus is
    // counted once under the keyword. GL_ONE GL_ZERO after add also takes back the blend flag, so
    // no default sort of 9 is left. Brackets are accepted with or without spaces around them.
    const KeywordCase cases[] = {
        {"{ map textures/a.tga }", "{map textures/a.tga}", ""},
        {"{ clampMap textures/a.tga }", "{clampmap textures/a.tga}", ""},
        {"{ MAP $LightMap }", "{map $LightMap =lightmap}", ""},
        {"{ map $whiteimage }\n{ map *white }", "{map $whiteimage =white} {map *white =white}", ""},
        {"{ animMap 5 a.tga b.tga }", "{map a.tga,b.tga @5}", ""},
        {"{ animMap 0 a.tga b.tga }", "{map a.tga,b.tga @0}", ""},
        {"{ animMap 2 1 2 3 4 5 6 7 8 9 10 }", "{map 1,2,3,4,5,6,7,8 @2}", "animmap (1)"},
        {"{ map a\n animMap 1 b c\n map d }", "{map d}", ""},
        // Blends: the shorthands, every factor name, and the pair that is opaque.
        {"{ blendFunc add }\n{ blendfunc FILTER }\n{ blendFunc blend }",
         "default sort 9 { blend 1 1} { blend dc 0} { blend sa 1-sa}", ""},
        {"{ blendFunc add\n blendFunc GL_ONE GL_ZERO }", "{}", ""},
        {"{ blendFunc GL_DST_COLOR GL_ONE_MINUS_DST_ALPHA }\n{ blendFunc gl_src_alpha_saturate gl_src_color }\n"
         "{ blendFunc GL_ZERO GL_ONE_MINUS_SRC_COLOR }\n{ blendFunc GL_ONE_MINUS_DST_COLOR GL_DST_ALPHA }\n"
         "{ blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA }",
         "default sort 9 { blend dc 1-da} { blend sat sc} { blend 0 1-sc} { blend 1-dc da} { blend sa 1-sa}", ""},
        // Colour: the forms that mean 1 leave the default.
        {"{ rgbGen identity }\n{ rgbGen identityLighting }\n{ rgbGen entity }", "{} {} {}", ""},
        {"{ rgbGen vertex }\n{ rgbGen exactVertex }\n{ rgbGen lightingDiffuse }\n{ rgbGen oneMinusVertex }",
         "{ rgb vertex} { rgb vertex} { rgb vertex} { rgb 1-vertex}", ""},
        {"{ rgbGen const ( 0.5 0.25 1 ) }\n{ rgbGen const (0.5 0.25 1) }\n{ rgbGen vertex\n rgbGen identity }",
         "{ rgb const(0.5 0.25 1)} { rgb const(0.5 0.25 1)} {}", ""},
        {"{ rgbGen wave sin 0.5 0.5 0 1 }\n{ rgbGen wave triangle 0 1 0.25 2 }\n{ rgbGen wave SQUARE 1 -1 0 .5 }\n"
         "{ rgbGen wave sawtooth 0 1 0 1 }\n{ rgbGen wave inverseSawtooth 0 1 0 1 }\n{ rgbGen wave noise 0 1 0 4 }",
         "{ rgb sin(0.5 0.5 0 1)} { rgb triangle(0 1 0.25 2)} { rgb square(1 -1 0 0.5)} { rgb sawtooth(0 1 0 1)} "
         "{ rgb inversesawtooth(0 1 0 1)} { rgb noise(0 1 0 4)}",
         ""},
        // Alpha: portal, entity and lightingSpecular are 1 on level surfaces.
        {"{ alphaGen identity }\n{ alphaGen portal 256 }\n{ alphaGen entity }\n{ alphaGen lightingSpecular }",
         "{} {} {} {}", ""},
        {"{ alphaGen vertex }\n{ alphaGen oneMinusVertex }\n{ alphaGen const 0.25 }\n{ alphaGen wave sin 0 1 0 2 }",
         "{ alpha vertex} { alpha 1-vertex} { alpha const(0.25)} { alpha sin(0 1 0 2)}", ""},
        {"{ tcGen base }\n{ tcGen texture }\n{ tcGen lightmap }\n{ texGen environment }",
         "{} {} { tc lightmap} { tc environment}", ""},
        {"{ tcGen vector ( 0.01 0 0 ) ( 0 0.02 0 ) }\n{ tcGen vector (0.01 0 0) (0 0.02 0) }",
         "{ tc vector(0.01 0 0 0 0.02 0)} { tc vector(0.01 0 0 0 0.02 0)}", ""},
        // Coordinate animations in the order written.
        {"{ tcMod scroll 0.5 -1\n tcMod scale 2 3\n tcMod rotate 30\n tcMod stretch sin 1 0.5 0 2\n"
         " tcMod transform 1 0 0 1 0.5 0.25\n tcMod turb 0 0.1 0.2 0.5 }",
         "{ scroll(0.5 -1) scale(2 3) rotate(30) stretch()sin(1 0.5 0 2) transform(1 0 0 1 0.5 0.25) "
         "turb(0 0.1 0.2 0.5)sin(0 0.1 0.2 0.5)}",
         ""},
        {"{ alphaFunc GT0 }\n{ alphaFunc lt128 }\n{ alphaFunc GE128 }", "{ gt0} { lt128} { ge128}", ""},
        {"{ depthFunc equal\n depthWrite\n detail }\n{ depthFunc lequal }", "{ depth= depthwrite detail} {}", ""},
        // Words left over on a line start the next directive.
        {"{ map $lightmap blendFunc filter rgbGen vertex }", "default sort 9 {map $lightmap =lightmap blend dc 0 rgb vertex}", ""},
    };
    // The division gives the number of rows only while cases is an array in this scope; on a
    // pointer it would yield a wrong count.
    expectCases(cases, sizeof cases / sizeof cases[0]);
}

// Covers the words at shader level, the sort worked out when none is given, and what happens to
// text that is not understood. A directive that fails is counted once under its lower-case keyword
// and changes nothing, while the directives after it are still read.
TEST(ShaderFile, ShaderKeywords) {
    // The default sort is 2 for sky, 4 with polygonOffset, 5 when the first stage blends and
    // writes depth, 9 when it blends without doing so, and 3 otherwise. A written sort wins over
    // these, as "sort 2.5" does over polygonOffset. A cloud height of "-" or 0 becomes 128. The
    // limits are four deforms, eight modifiers a stage and eight stages; a ninth stage is passed
    // over as a whole, nested braces included, so its unknown words are not counted as well.
    const KeywordCase cases[] = {
        {"cull none", "cull none", ""},
        {"cull disable", "cull none", ""},
        {"cull twosided", "cull none", ""},
        {"cull back", "cull back", ""},
        {"cull backSide", "cull back", ""},
        {"cull backsided", "cull back", ""},
        {"cull none\ncull front", "", ""},
        {"deformVertexes wave 100 sin 0 2 0 0.5\ndeformVertexes wave 0 triangle 1 2 3 4",
         "deform wave 100 sin(0 2 0 0.5) deform wave 0 triangle(1 2 3 4)", ""},
        {"deformVertexes move 0 0 1 sin 0 5 0 1", "deform move (0 0 1) sin(0 5 0 1)", ""},
        {"deformVertexes bulge 3 5 1\ndeformVertexes normal 0.5 2",
         "deform bulge (3 5 1) deform normal sin(0 0.5 0 2)", ""},
        {"deformVertexes autosprite\ndeformVertexes autoSprite2", "deform autosprite deform autosprite2", ""},
        {"polygonOffset", "offset default sort 4", ""},
        {"sort portal", "sort 1", ""},
        {"sort sky", "sort 2", ""},
        {"sort opaque", "sort 3", ""},
        {"sort decal", "sort 4", ""},
        {"sort seeThrough", "sort 5", ""},
        {"sort banner", "sort 6", ""},
        {"sort underwater", "sort 8", ""},
        {"sort additive", "sort 9", ""},
        {"sort nearest", "sort 16", ""},
        {"sort 7", "sort 7", ""},
        {"sort 2.5\npolygonOffset", "offset sort 2.5", ""},
        // Default sorts.
        {"{ blendFunc add }", "default sort 9 { blend 1 1}", ""},
        {"{ blendFunc blend\n depthWrite }", "default sort 5 { blend sa 1-sa depthwrite}", ""},
        {"{ map a }\n{ blendFunc add }", "{map a} { blend 1 1}", ""},
        {"surfaceparm sky\n{ blendFunc add }", "sky default sort 2 { blend 1 1}", ""},
        {"skyParms env/night 512 -", "sky skyparms(env/night,512,) default sort 2", ""},
        {"skyParms - - env/near", "sky skyparms(,128,env/near) default sort 2", ""},
        {"skyParms - 0 -", "sky skyparms(,128,) default sort 2", ""},
        {"fogParms ( 0.5 0.25 1 ) 300", "fog(0.5 0.25 1 300)", ""},
        {"fogParms (0.5 0.25 1) 300", "fog(0.5 0.25 1 300)", ""},
        {"fogparms ( 1 1 1 ) 0", "fog(1 1 1 1)", ""},
        {"surfaceparm nodraw\nsurfaceparm TRANS\nsurfaceparm sky", "nodraw trans sky default sort 2", ""},
        // Read over silently: they change nothing drawn.
        {"surfaceparm nolightmap\nsurfaceparm metalsteps\nq3map_sun 1 1 1 100 30 60\nqer_editorimage x.tga\n"
         "qer_trans 0.5\ntessSize 64\nlight 100\nnopicmip\nnomipmaps\nentityMergable\nfogonly\n"
         "{ map a\n q3map_foo }",
         "{map a}", ""},
        // Not understood: counted by keyword, the rest of the shader kept.
        {"frobnicate 1 2\nFrobnicate\nmap a.tga\n{ map a\n cull none }", "{map a}", "frobnicate (2), map (1), cull (1)"},
        {"{ map\n textures/a.tga }", "{}", "map (1), textures/a.tga (1)"},
        {"{ map a b }", "{map a}", "b (1)"},
        {"{ tcMod scroll 1\n tcMod scroll a b\n tcMod spin 1\n tcMod\n tcMod scale 2 2 }", "{ scale(2 2)}",
         "tcmod (4)"},
        {"{ blendFunc GL_ONE GL_FOO\n blendFunc weird\n blendFunc GL_ONE GL_SRC_ALPHA_SATURATE\n blendFunc GL_ONE }",
         "{}", "blendfunc (4)"},
        {"{ rgbGen wave bogus 0 1 0 1\n rgbGen const ( 1 1 )\n rgbGen\n rgbGen glow\n alphaGen const x }", "{}",
         "rgbgen (4), alphagen (1)"},
        {"{ alphaFunc GT1\n depthFunc never\n tcGen sphere\n tcGen vector ( 1 0 0 )\n animMap 5\n animMap x a }",
         "{}", "alphafunc (1), depthfunc (1), tcgen (2), animmap (2)"},
        {"deformVertexes wave 100 sin 0 2\ndeformVertexes text0\ndeformVertexes\nsort heavy\ncull sideways\n"
         "skyParms env/x\nfogParms ( 1 1 1 )\nsurfaceparm",
         "", "deformvertexes (3), sort (1), cull (1), skyparms (1), fogparms (1), surfaceparm (1)"},
        {"{ map a\n { map b } }", "{map a}", "{ (1)"},
        {"\"\" 1\n{ \"\" }", "{}", "\"\" (2)"},
        // Beyond the caps.
        {"deformVertexes autosprite\ndeformVertexes autosprite\ndeformVertexes autosprite\n"
         "deformVertexes autosprite\ndeformVertexes autosprite",
         "deform autosprite deform autosprite deform autosprite deform autosprite", "deformvertexes (1)"},
        {"{ tcMod rotate 1\n tcMod rotate 2\n tcMod rotate 3\n tcMod rotate 4\n tcMod rotate 5\n tcMod rotate 6\n"
         " tcMod rotate 7\n tcMod rotate 8\n tcMod rotate 9 }",
         "{ rotate(1) rotate(2) rotate(3) rotate(4) rotate(5) rotate(6) rotate(7) rotate(8)}", "tcmod (1)"},
        {"{ map 1 }{ map 2 }{ map 3 }{ map 4 }{ map 5 }{ map 6 }{ map 7 }{ map 8 }{ map 9 cull none { } }",
         "{map 1} {map 2} {map 3} {map 4} {map 5} {map 6} {map 7} {map 8}", "stage (1)"},
    };
    expectCases(cases, sizeof cases / sizeof cases[0]);
}

// Tests the limits with input far beyond them, checking that the stored part stays small and that
// what was left out is still counted exactly.
TEST(ShaderFile, AbsurdInputStaysBounded) {
    std::string stages = "many {\n";
    // With the stage added after the loop there are 10001 stages. Eight are kept, which leaves the
    // 9993 expected below.
    for (int i = 0; i < 10000; ++i) stages += "{ map a.tga\n tcMod scroll 1 1 }\n";
    std::string mods = "{ map a.tga\n";
    for (int i = 0; i < 1000; ++i) mods += " tcMod scale 2 2\n";
    // mods opens a stage and leaves it open, so the first brace here closes that stage and the
    // second the shader. The text is used again below as the one stage of another shader.
    stages += mods + "}\n}\n";
    ShaderFile file = read(stages);
    ASSERT_EQ(file.shaders.size(), 1u);
    EXPECT_EQ(file.shaders[0].stages.size(), kMaxShaderStages);
    // The thousand modifiers of the last stage do not appear, because a stage beyond the limit is
    // dropped without counting what is in it.
    EXPECT_EQ(skippedList(file), "stage (9993)");

    file = read("mods {\n" + mods + "}\n}\n");
    ASSERT_EQ(file.shaders.size(), 1u);
    ASSERT_EQ(file.shaders[0].stages.size(), 1u);
    EXPECT_EQ(file.shaders[0].stages[0].tcMods.size(), kMaxStageTexMods);
    // Here the stage itself is kept, so its modifiers are counted: 1000 - 8 = 992.
    EXPECT_EQ(skippedList(file), "tcmod (992)");

    // Numbers kept as written while finite; NaN, infinities and what a float
    // cannot hold read as 0.
    file = read("n\n{\n deformVertexes wave nan sin inf -inf 1e300 -2\n"
                "{ animMap 0 a b\n tcMod scale 1e30 -1e30\n tcMod scroll NaN INF\n rgbGen wave sin 0 1 0 -3 }\n"
                "{ animMap -4 a\n alphaGen const 1e-50 }\n}\n");
    ASSERT_EQ(file.shaders.size(), 1u);
    // In the deform the spread, base, amp and phase are nan, inf, -inf and 1e300, which become 0,
    // while the frequency of -2 stays. 1e-50 is too small for a float and ends as 0 as well.
    // Negative rates such as @-4 are kept here and left to whoever evaluates them.
    EXPECT_EQ(describe(file.shaders[0]),
              "deform wave 0 sin(0 0 0 -2) {map a,b @0 rgb sin(0 1 0 -3) scale(1e+30 -1e+30) scroll(0 0)} "
              "{map a @-4 alpha const(0)}");
    // A number replaced by 0 still counts as read, so the directive around it is not reported as
    // skipped.
    EXPECT_TRUE(file.skipped.empty());

    // Junk keywords by the thousand: a bounded list, every one counted.
    std::string junk = "j {\n";
    // The remainder makes 100 different names with ten uses each, so the limit on names and the
    // counting of repeats are tested together.
    for (int i = 0; i < 1000; ++i) junk += "junk" + std::to_string(i % 100) + "\n";
    // One word of 5000 bytes, longer than a token may be, follows the others. It must add exactly
    // one to the count and not be split into several.
    file = read(junk + std::string(5000, 'x') + "\n}\n");
    EXPECT_EQ(file.skipped.size(), kMaxSkippedKeywords);
    // The list keeps the names met first, junk0 to junk63, and a later name does not push an
    // earlier one out.
    EXPECT_EQ(file.skipped.back().first, "junk63");
    // The 64 listed names account for 64 * 10 = 640 of the 1000 words. The 360 others and the long
    // word make 361, so listed names go on being counted after the list is full.
    EXPECT_EQ(file.moreSkipped, 1000 - 640 + 1);
}

// The report covers the whole file: Foo in shader a is counted with the foo after its stage, and
// tcmod comes from shader b. A file with nothing skipped gives an empty string, which a caller can
// take as nothing to print.
TEST(ShaderFile, SkippedKeywordsLine) {
    EXPECT_EQ(skippedKeywordsLine("scripts/a.shader", read("a { { map x } }")), "");
    EXPECT_EQ(skippedKeywordsLine("scripts/a.shader", read("a { Foo\n{ bar 1 } foo } b { { tcMod x } }")),
              "Shader file scripts/a.shader: skipped foo (2), bar (1), tcmod (1)");
    std::string many = "m {\n";
    // k0 is written three times: twice in the first round and once more after k1. This shows that
    // repeats raise a count without using up another place in the list.
    for (int i = 0; i < 25; ++i) many += "k" + std::to_string(i) + (i < 2 ? "\nk0\n" : "\n");
    // Twenty of the 25 names are written out, and the 5 at the end counts the remaining names.
    EXPECT_EQ(skippedKeywordsLine("s", read(many + "}")),
              "Shader file s: skipped k0 (3), k1 (1), k2 (1), k3 (1), k4 (1), k5 (1), k6 (1), k7 (1), k8 (1), "
              "k9 (1), k10 (1), k11 (1), k12 (1), k13 (1), k14 (1), k15 (1), k16 (1), k17 (1), k18 (1), k19 (1) "
              "and 5 more");
}

// A texture without a shader of its own gets one built for it. With the last argument false it is
// a lightmap stage filtered by the image; with true it is a single image stage lit by vertex
// colours, so there is no lightmap to bind.
TEST(GameShader, ImplicitShaderAndFirstImage) {
    const GameShader lit = implicitShader("textures/a/b", "textures/a/b.tga", false);
    EXPECT_EQ(lit.name, "textures/a/b");
    EXPECT_EQ(describe(lit), "{map $lightmap =lightmap} {map textures/a/b.tga blend dc 0}");
    EXPECT_TRUE(usesLightmap(lit));
    // The image is in the second stage. The lightmap stage before it does have a texture, but it
    // is built in and does not count as the shader's image.
    EXPECT_EQ(firstStageImage(lit), "textures/a/b.tga");
    const GameShader mesh = implicitShader("textures/a/b", "textures/a/b.jpg", true);
    EXPECT_EQ(describe(mesh), "{map textures/a/b.jpg rgb vertex}");
    EXPECT_FALSE(usesLightmap(mesh));

    const struct {
        const char* text;
        const char* image;
    } firsts[] = {
        {"a { { map $lightmap } { map *white } { animMap 1 $whiteimage f/1.tga f/2.tga } { map x.tga } }", "f/1.tga"},
        {"a { { map $lightmap } }", ""},
        {"a { }", ""},
    };
    // at(0) throws if nothing was read, which fails the test instead of reading past an empty
    // list. The file returned by read is a temporary that lives until the comparison is finished,
    // so passing a reference into it works here; storing that reference would not.
    for (const auto& c : firsts) EXPECT_EQ(firstStageImage(read(c.text).shaders.at(0)), c.image) << c.text;
}

}  // namespace

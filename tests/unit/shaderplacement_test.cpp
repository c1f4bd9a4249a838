// Which programs provably keep fixed-function placement: the project's own
// shaders pass, and every way of moving, hiding or conditioning the position
// write, or of writing beyond the pixel, is a "no". Likewise which fragment
// shaders provably write alpha 1 and keep their depth.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "renderer/levelmaterials.h"
#include "renderer/shaderplacement.h"

namespace {

// Loads a file below TRV_SOURCE_DIR, so the tests do not depend on the working directory. The
// stream's buffer is copied byte for byte, white space included. If the file cannot be opened, the
// failure is recorded and the result is an empty string.
std::string readText(const std::string& relative) {
    // Binary mode keeps line endings as they are on disk. That matters here because the vertex
    // checker is expected to accept CR LF but refuse a lone carriage return.
    std::ifstream in(std::string(TRV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    // A fatal ASSERT would not compile here, since it needs a function returning void. The caller
    // therefore goes on with empty text after a failed open.
    EXPECT_TRUE(in.good()) << relative;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The harmless fragment stage for the Programs table: it writes its colour and nothing else, so a
// "no" for a row that uses it has to come from another stage or from the mix of stages.
const char kGoodFragment[] = "void main() { gl_FragColor = gl_Color; }\n";

// The standard transform, with both coordinate sets and the colour passed on.
const char kStandardVertex[] =
    "#version 110\n"
    "void main()\n"
    "{\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

// Ties the checkers to the shader files on disk: an edit to one of them that brings in a refused
// construct fails here, even if the shader still draws correctly.
TEST(ShaderPlacement, ProjectShadersKeepPlacement) {
    // The baseline for the Programs table too: its refused rows that contain this vertex shader
    // prove something only while the shader passes on its own.
    EXPECT_TRUE(vertexSourceKeepsPlacement(kStandardVertex));
    // The string from readText is a temporary, but it lives until the end of the full expression,
    // so the pointer from c_str() stays valid during the call.
    for (const char* name : {"lightmapped.vert", "water.vert"}) {
        EXPECT_TRUE(vertexSourceKeepsPlacement(readText(std::string("data/shaders/") + name).c_str())) << name;
    }
    // Passing here says nothing about alpha: project.frag stays in place, yet
    // fragmentSourceWritesOpaque has to refuse it further down.
    for (const char* name : {"lightmapped.frag", "project.frag", "testmat.frag", "water.frag"}) {
        EXPECT_TRUE(fragmentSourceStaysInPlace(readText(std::string("data/shaders/") + name).c_str())) << name;
    }
}

// A "no" means "not proven", not "moves the vertex". The "scaled" row shows it: doubling (2, 4, 6,
// 2) gives (4, 8, 12, 4), and both divide by w to (1, 2, 3), yet false is expected because only
// the plain transform counts. Position in main matters as well: in "return before" the write is
// unconditional as written, but with k = 1.0 it is never reached. Null has to give false rather
// than crash.
TEST(ShaderPlacement, VertexShaders) {
    // 1,048,576 spaces and then a shader of an accepted form, so length is the only reason left to
    // refuse it. The string is a named local because its table row keeps just the pointer from
    // c_str().
    const std::string oversized = std::string(size_t(1) << 20, ' ') + "void main() { gl_Position = ftransform(); }";
    const struct {
        const char* what;
        const char* source;
        bool keeps;
    } cases[] = {
        {"ftransform, main(void), pragma, extension, CR LF",
         "#version 120\r\n#extension GL_ARB_foo : enable\r\n#pragma optimize(off)\r\n#\r\n"
         "void main(void)\r\n{\r\n  gl_Position = ftransform();\r\n}\r\n",
         true},
        {"after a braced if, return after the write",
         "uniform float k;\nvoid main()\n{\n  if (k > 0.0) { gl_FrontColor = gl_Color; }\n"
         "  gl_Position=gl_ModelViewProjectionMatrix*gl_Vertex;\n  return;\n}\n",
         true},
        {"after an unbraced if's finished statement",
         "uniform float k;\nvoid main() { if (k > 0.0) gl_FrontColor = gl_Color; gl_Position = ftransform(); }", true},
        {"comments around", "/* c */ void main() { // w\n /* x */ gl_Position = /* y */ ftransform(); }", true},

        {"null", nullptr, false},
        {"no write", "void main() { gl_FrontColor = gl_Color; }", false},
        {"write only in a comment", "void main() { /* gl_Position = ftransform(); */ }", false},
        {"offset", "void main() { gl_Position = gl_ModelViewProjectionMatrix * (gl_Vertex + vec4(1.0)); }", false},
        {"scaled", "void main() { gl_Position = 2.0 * ftransform(); }", false},
        {"two writes", "void main() { gl_Position = ftransform(); gl_Position = ftransform(); }", false},
        {"inside a braced if", "uniform float k;\nvoid main() { if (k > 0.0) { gl_Position = ftransform(); } }", false},
        {"unbraced if", "uniform float k;\nvoid main() { if (k > 0.0) gl_Position = ftransform(); }", false},
        {"unbraced else",
         "uniform float k;\nvoid main() { if (k > 0.0) gl_FrontColor = gl_Color; else gl_Position = ftransform(); }",
         false},
        {"nested block", "void main() { { gl_Position = ftransform(); } }", false},
        {"for header", "void main() { for (int i = 0; gl_Position = ftransform(); ) {} }", false},
        {"return before", "uniform float k;\nvoid main() { if (k > 0.0) return; gl_Position = ftransform(); }", false},
        {"in a helper", "void place() { gl_Position = ftransform(); }\nvoid main() { place(); }", false},
        {"main declared twice", "void main();\nvoid main() { gl_Position = ftransform(); }", false},
        {"user ftransform",
         "vec4 ftransform() { return gl_Vertex; }\nvoid main() { gl_Position = ftransform(); }", false},
        {"defined position", "#define P gl_Position\nvoid main() { P = ftransform(); gl_Position = ftransform(); }",
         false},
        {"ifdef around", "#ifdef X\nvoid main() { gl_Position = ftransform(); }\n#endif\n", false},
        {"line continuation into a comment", "void main() { // note \\\n gl_Position = ftransform(); }", false},
        {"trigraph splice into a comment", "void main() { // x ?" "?/\n gl_Position = ftransform(); }", false},
        {"lone carriage return ends a comment for some",
         "void main()\n{\n  gl_Position = ftransform(); // x\r  gl_Position *= 2.0;\n}\n", false},
        {"comment opened on a pragma line",
         "void main() {\n#pragma a /*\n gl_Position = 2.0 * ftransform();\n// */\n gl_Position = ftransform();\n}\n",
         false},
        {"unterminated comment", "void main() { gl_Position = ftransform(); }\n/* open", false},
        {"picks a viewport", "void main() { gl_ViewportIndex = 1; gl_Position = ftransform(); }", false},
        {"image store", "void main() { imageStore(img, ivec2(0), vec4(1.0)); gl_Position = ftransform(); }", false},
        {"over 1 MiB", oversized.c_str(), false},
    };
    // The rows share this one line, so c.what is what identifies a failing row. EXPECT lets the
    // loop go on, and one run reports every wrong row.
    for (const auto& c : cases) EXPECT_EQ(vertexSourceKeepsPlacement(c.source), c.keeps) << c.what;
}

// Looser than the vertex check: conditionals, discard and depth writes pass, since they affect
// only the fragment's own pixel. What is refused is a store elsewhere, or text that could hide
// one. W(image, Store) pastes together a name that is nowhere whole in the source. In the
// skipped-group row, a compiler that strips comments first sees no store, while one that skips the
// group without reading comments ends it at the first #endif and finds imageStore live.
TEST(ShaderPlacement, FragmentShaders) {
    const struct {
        const char* what;
        const char* source;
        bool stays;
    } cases[] = {
        {"macros, conditionals, discard, depth and data outputs",
         "#define HALF 0.5\n#ifdef X\n#else\n#endif\nvoid main() { if (gl_Color.a < HALF) discard;\n"
         "  gl_FragData[0] = gl_Color; gl_FragDepth = HALF; }",
         true},
        {"null", nullptr, false},
        {"image store", "void main() { imageStore(img, ivec2(0), vec4(1.0)); }", false},
        {"image atomic", "void main() { imageAtomicAdd(img, ivec2(0), 1u); }", false},
        {"atomic counter", "layout(binding = 0) uniform atomic_uint c;\nvoid main() { atomicCounterIncrement(c); }",
         false},
        {"storage block", "buffer B { vec4 v[]; };\nvoid main() { v[0] = gl_Color; }", false},
        {"barrier", "void main() { memoryBarrierImage(); }", false},
        {"inside a define", "#define W imageStore\nvoid main() { }", false},
        {"token pasting", "#define W(a, b) a ## b\nvoid main() { W(image, Store)(img, ivec2(0), vec4(1.0)); }", false},
        {"in a comment in a skipped group", "#if 0\n/*\n#endif\nimageStore(img, ivec2(0), vec4(1.0));\n#if 0\n*/\n#endif\n",
         false},
        {"a number running into a name", "void main() { 1imageStore(img, ivec2(0), vec4(1.0)); }", false},
        {"line splice", "void main() { image\\\nStore(img, ivec2(0), vec4(1.0)); }", false},
        {"pointer stores", "#extension GL_NV_shader_buffer_store : enable\nvoid main() { }", false},
        {"unterminated comment", "void main() { } /*", false},
    };
    // True promises neither opacity nor an unchanged depth: the first row discards and writes
    // gl_FragDepth, and is still expected to pass.
    for (const auto& c : cases) EXPECT_EQ(fragmentSourceStaysInPlace(c.source), c.stays) << c.what;
}

// The accepted inline rows end main with one unconditional write of gl_FragColor whose last vec4
// argument is the literal 1.0. Arguments have to be told apart by nesting: the 1.0 in vec2(r, 1.0)
// is not the alpha, and in vec4(g(gl_Color.rgb, 1.0)) it belongs to g. "Scaled afterwards" would
// leave alpha at 1.0 * 0.5 = 0.5. The "a macro" row is refused although ONE is never used, so the
// definition alone is enough.
TEST(ShaderPlacement, FragmentShadersThatWriteOpaque) {
    // Both texts are kept in named strings because the tables store raw pointers into them, which
    // must stay valid until the last loop has run.
    const std::string lightmapped = readText("data/shaders/lightmapped.frag");
    // Used in both tables with opposite answers: its discard rules out a proof of opacity but does
    // not change the depth of the fragments that remain.
    const std::string project = readText("data/shaders/project.frag");
    const struct {
        const char* what;
        const char* source;
        bool opaque;
    } cases[] = {
        {"the bundled lightmapped shader", lightmapped.c_str(), true},
        {"plain", "void main() { gl_FragColor = vec4(gl_Color.rgb, 1.0); }", true},
        {"four components, after other statements and a block",
         "#version 110\nuniform float k;\nfloat f(float x) { return x * k; }\n"
         "void main(void) {\n  float r = f(0.5);\n  { r = r * 2.0; }\n"
         "  gl_FragColor = vec4(r, texture2D(t, vec2(r, 1.0)).g, 0.0, 1.0);\n}\n",
         true},
        {"null", nullptr, false},
        {"the bundled project shader discards", project.c_str(), false},
        {"alpha below 1", "void main() { gl_FragColor = vec4(gl_Color.rgb, 0.6); }", false},
        {"alpha from a vector", "void main() { gl_FragColor = vec4(gl_Color); }", false},
        {"1.0 not last", "void main() { gl_FragColor = vec4(1.0, gl_Color.rgb); }", false},
        {"1.0 inside a call", "void main() { gl_FragColor = vec4(g(gl_Color.rgb, 1.0)); }", false},
        {"scaled afterwards", "void main() { gl_FragColor = vec4(gl_Color.rgb, 1.0) * 0.5; }", false},
        {"written twice", "void main() { gl_FragColor = vec4(gl_Color.rgb, 1.0); gl_FragColor.a = 0.5; }", false},
        {"not the last statement", "void main() { float a; gl_FragColor = vec4(gl_Color.rgb, 1.0); a = 1.0; }",
         false},
        {"under an if", "void main() { if (gl_Color.r > 0.5) gl_FragColor = vec4(gl_Color.rgb, 1.0); }", false},
        {"in a block", "void main() { { gl_FragColor = vec4(gl_Color.rgb, 1.0); } }", false},
        {"a return before", "void main() { if (gl_Color.r > 0.5) return; gl_FragColor = vec4(gl_Color.rgb, 1.0); }",
         false},
        {"another function discards",
         "void d() { discard; }\nvoid main() { d(); gl_FragColor = vec4(gl_Color.rgb, 1.0); }", false},
        {"writes its depth", "void main() { gl_FragDepth = 0.5; gl_FragColor = vec4(gl_Color.rgb, 1.0); }", false},
        {"data outputs", "void main() { gl_FragData[1] = gl_Color; gl_FragColor = vec4(gl_Color.rgb, 1.0); }",
         false},
        {"a user output", "out vec4 c;\nvoid main() { c = gl_Color; gl_FragColor = vec4(gl_Color.rgb, 1.0); }",
         false},
        {"a sample mask", "void main() { gl_SampleMask[0] = 1; gl_FragColor = vec4(gl_Color.rgb, 1.0); }", false},
        {"a macro", "#define ONE 0.5\nvoid main() { gl_FragColor = vec4(gl_Color.rgb, 1.0); }", false},
        {"a line splice", "void main() { gl_FragColor = vec4(gl_Color.rgb, 1.\\\n0); }", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fragmentSourceWritesOpaque(c.source), c.opaque) << c.what;

    // Here the mere mention of the depth output is a "no", even in a comment, where the vertex
    // check ignores what comments contain. The last two rows build the name from pieces, by a line
    // splice and by token pasting, so a plain search of the raw text would miss it.
    const struct {
        const char* what;
        const char* source;
        bool keeps;
    } depths[] = {
        {"the bundled project shader", project.c_str(), true},
        {"null", nullptr, false},
        {"writes its depth", "void main() { gl_FragDepth = 0.5; }", false},
        {"names it in a comment", "// gl_FragDepth\nvoid main() { }", false},
        {"the extension's name", "void main() { gl_FragDepthEXT = 0.5; }", false},
        {"a line splice", "void main() { gl_Frag\\\nDepth = 0.5; }", false},
        {"token pasting", "#define D(a) gl_Frag ## a\nvoid main() { D(Depth) = 0.5; }", false},
    };
    // True means that the shader leaves the depth value alone, not that the fragment survives:
    // project.frag is expected to pass despite its discard.
    for (const auto& c : depths) EXPECT_EQ(fragmentSourceKeepsDepth(c.source), c.keeps) << c.what;
}

// Combines the per-stage answers. With no stages, or only fragment stages, fixed function still
// places the vertices, so the vertex check is not needed. Several fragment objects are fine, but a
// second vertex object, a geometry stage or an unknown kind is a "no" even when the sources beside
// it pass.
TEST(ShaderPlacement, Programs) {
    // Named so that the pointer in the geometry row outlives the loop. The other two stages of
    // that row pass on their own, which leaves the geometry stage to decide it.
    const std::string geometry = readText("data/shaders/passthrough.geom");
    const ShaderKind V = ShaderKind::Vertex, F = ShaderKind::Fragment, G = ShaderKind::Geometry;
    const struct {
        const char* what;
        std::vector<ShaderStageSource> stages;
        bool keeps;
    } cases[] = {
        {"fixed function", {}, true},
        {"fragment only", {{F, kGoodFragment}, {F, kGoodFragment}}, true},
        {"vertex and fragment", {{V, kStandardVertex}, {F, kGoodFragment}}, true},
        {"geometry stage", {{V, kStandardVertex}, {G, geometry.c_str()}, {F, kGoodFragment}}, false},
        {"unknown kind", {{V, kStandardVertex}, {ShaderKind::None, kGoodFragment}}, false},
        {"two vertex objects", {{V, kStandardVertex}, {V, kStandardVertex}, {F, kGoodFragment}}, false},
        {"null fragment", {{V, kStandardVertex}, {F, nullptr}}, false},
        {"moved vertex", {{V, "void main() { gl_Position = 2.0 * ftransform(); }"}, {F, kGoodFragment}}, false},
        {"storing fragment", {{F, "void main() { imageStore(img, ivec2(0), vec4(1.0)); }"}}, false},
    };
    // The last two rows show that a single stage decides: "moved vertex" repeats the "scaled"
    // source from the vertex table, and "storing fragment" differs from the accepted "fragment
    // only" row by its image store.
    for (const auto& c : cases) EXPECT_EQ(programKeepsPlacement(c.stages), c.keeps) << c.what;
}

}  // namespace

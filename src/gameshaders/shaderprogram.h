// From a game shader (gameshader.h) to what GL draws it with: the passes a
// surface takes, and for each pass the GLSL of a program that computes its
// stages. No GL here: the texts are compiled by the caller, once per
// distinct text, so shaders of the same structure share one program and
// differ only in their uniforms (passUniforms).
//
// Passes. A shader whose first stage replaces what is there (no blend, or
// GL_ONE GL_ZERO) is one pass: every stage is computed in the fragment
// shader, each later stage blended onto the earlier ones' result with its
// own pair of factors, clamped to 0..1 after each as a framebuffer would,
// its alpha test deciding whether it contributes; a failed alpha test on the
// first stage discards the fragment. A shader whose first stage blends with
// the frame, and any shader under `multipass`, is one pass per stage, each
// blending with the frame as the game draws them. A sky is always one pass:
// under the sky variant every stage, the first too, blends with its own
// factors onto the far box; a sky with a far box and no stages is one pass
// of no stages (the box alone).
//
// The sky variant reads the far box by the major axis of gl_Vertex - eye:
// ft +X, bk -X, lf +Y, rt -Y, up +Z, dn -Z; side faces stand with +Z as the
// image's up; up and dn are seen as if the head turned up or down from
// facing ft (image right -Y; image up -X on up, +X on dn). Cloud stages take
// their coordinates from a dome over the eye (skyDomeCoord in the oracle
// below), then their tcMods. The fogged variant blends toward fogColour by
// the length of the eye-fragment segment inside the planes.
//
// The CPU mirror of every formula the programs compute, which the tests
// compare with what GL drew, is tests/support/shaderoracle.h.
//
// What the generated programs read (the caller provides it):
//   attributes  gl_Vertex (world position), gl_Normal, gl_MultiTexCoord0
//               (surface coordinates), gl_MultiTexCoord1 (lightmap
//               coordinates), gl_Color (the vertex colour, 0..1);
//               deformVertexes autosprite / autosprite2 also read
//               "spriteCentre" (vec3: the quad's centre), "spriteAxis"
//               (vec3: autosprite2's long axis, unit length) and
//               "spriteCorner" (vec2: the vertex's offset from the centre
//               along the quad's two axes: autosprite: right, up in the
//               quad's plane; autosprite2: along the long axis, across it)
//   uniforms    "time" (float, seconds), "eye" (vec3, world position of the
//               eye), "lightmap" (sampler2D, for $lightmap stages),
//               "stageK" (sampler2D, stage K's image or white; K counts the
//               shader's stages from 0), the numbers of passUniforms;
//               a fogged variant: "fogPlanes" (vec4[the variant's
//               fogPlanes], each plane n.xyz and d, inside where
//               dot(n, p) <= d), "fogColour" (vec4: rgb, and the distance
//               at which the fog is full in a);
//               the sky variant: "skyRt", "skyLf", "skyBk", "skyFt", "skyUp",
//               "skyDn" (sampler2D; the far box, when the shader has one),
//               "cloudHeight" (float)
// $lightmap stages read the lightmap at twice its value (the headroom the
// level's lightmaps are stored with), clamped to 1 as the stage's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gameshaders/gameshader.h"

struct ShaderPass {
    int32_t firstStage = 0;  // the stages this pass computes, in order
    int32_t stageCount = 0;
    // How the pass's output meets the frame: the first computed stage's
    // blend; off for a folded pass whose first stage is opaque.
    bool blends = false;
    BlendFactor blendSrc = BlendFactor::One;
    BlendFactor blendDst = BlendFactor::Zero;
    bool depthEqual = false;  // the first computed stage's depthFunc equal
    bool depthWrite = true;   // not blending, or depthWrite given
};

// The passes of a shader, in drawing order; none for a shader without
// stages (but a sky with a far box, above).
std::vector<ShaderPass> planShaderPasses(const GameShader& shader, bool multipass);

// Whether the shader's faces may be drawn before or after those of any other
// order-free shader without changing a pixel (exact ties in depth aside):
// its first pass replaces what is there, writes depth and keeps the nearer
// fragment (LEQUAL), and no stage discards. A later pass (multipass)
// then only meets the first one's own fragments: where a nearer face was
// drawn first, every pass fails the depth test; drawn later, it covers them
// all. A blended first pass, depthFunc equal, an alpha test (a later pass
// would blend onto what lies behind the hole) or a polygon offset leaves
// the shader in the game's order.
bool passesOrderFree(const GameShader& shader, bool multipass);

struct ProgramVariant {
    bool fogged = false;  // blends the result toward the fog colour
    bool sky = false;     // the far box under the stages as cloud layers
    // The fog's planes the fogged program reads, 1 to kMaxFogPlanes: fog
    // volumes are mostly boxes, and each plane is work for every fragment.
    int32_t fogPlanes = kMaxFogPlanes;
};

struct GeneratedProgram {
    std::string vertexSource;
    std::string fragmentSource;
};

// The program of one pass. Two passes of the same structure (stage count,
// images' sources, blends, generators, coordinate animations by kind,
// alpha tests, deformations by kind, variant) get the same texts.
GeneratedProgram generatePassProgram(const GameShader& shader, const ShaderPass& pass,
                                     const ProgramVariant& variant);

// A uniform the generated program of a pass declares for the shader's
// numbers, with its value: components 1 to 4 (float, vec2, vec3, vec4).
// Names: "rgbConstK", "rgbWaveK", "alphaConstK", "alphaWaveK",
// "tcVectorSK", "tcVectorTK", "tcModK_J" (and "tcModK_Jb" for transform)
// for stage K's tcMod J, "deformJ" and "deformJb" for deformation J, and
// "cloudHeight" under the sky variant. Numbers that are not finite read 0.
struct ShaderUniform {
    std::string name;
    int32_t components = 1;
    float values[4] = {};
};

std::vector<ShaderUniform> passUniforms(const GameShader& shader, const ShaderPass& pass,
                                        const ProgramVariant& variant);

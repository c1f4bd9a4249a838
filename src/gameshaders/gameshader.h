// A shader of the game's own surface scripts (scripts/*.shader), read once
// into a plain value: everything drawing needs to know of a surface, with no
// GL in it, so the reader, the program generator and the CPU evaluation of
// waves and coordinates can be tested on their own.
//
//   textures/base/lava
//   {
//       surfaceparm nodraw              <- global keywords
//       deformVertexes wave 100 sin 0 2 0 0.5
//       {                               <- a stage
//           map textures/base/lava.tga
//           tcMod scroll 0.1 0.05
//           rgbGen wave sin 0.8 0.2 0 1
//       }
//       { map $lightmap  blendFunc filter }
//   }
//
// Numbers are kept as written, clamped only where a value outside its range
// could harm drawing (counts, sizes); NaN and infinities read as 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bounds that keep a shader's memory and its generated program small
// whatever the file holds; what is beyond them is skipped with a line.
constexpr size_t kMaxShaderStages = 8;
constexpr size_t kMaxStageTexMods = 8;
constexpr size_t kMaxAnimMapFrames = 8;
constexpr size_t kMaxShaderDeforms = 4;

// The most planes a fog volume is drawn with: a level keeps no more of a fog
// brush's sides, and a fogged program reads no more (shaderprogram.h).
constexpr int kMaxFogPlanes = 16;

enum class WaveFunc : uint8_t { Sin, Triangle, Square, Sawtooth, InverseSawtooth, Noise };

// base + amp * f(frac(phase + time * freq))
struct Wave {
    WaveFunc func = WaveFunc::Sin;
    float base = 0.0f;
    float amp = 0.0f;
    float phase = 0.0f;
    float freq = 0.0f;
};

// The GL blend factors a stage may name; the names map one to one onto GL's.
enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    DstColor,
    OneMinusDstColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstAlpha,
    OneMinusDstAlpha,
    SrcAlphaSaturate,
};

enum class ColourGen : uint8_t {
    Identity,        // 1 (also identityLighting, entity, and the default)
    Vertex,          // the vertex colour (vertex, exactVertex, lightingDiffuse)
    OneMinusVertex,  // 1 - the vertex colour
    Const,           // rgbConst
    Wave,            // rgbWave, clamped to 0..1
};

enum class AlphaGen : uint8_t {
    Identity,  // 1 (also portal, entity, lightingSpecular, and the default)
    Vertex,
    OneMinusVertex,
    Const,  // alphaConst
    Wave,   // alphaWave, clamped to 0..1
};

enum class TexGen : uint8_t {
    Base,         // the surface's coordinates (base, texture, and the default)
    Lightmap,     // the lightmap coordinates
    Environment,  // from the view direction reflected on the normal
    Vector,       // s = p . vector[0], t = p . vector[1]
};

enum class TexModKind : uint8_t { Scroll, Scale, Rotate, Stretch, Transform, Turb };

// One coordinate animation. values: scroll (s t), scale (s t), rotate (deg),
// transform (a b c d e f), turb (base amp phase freq, also in wave); stretch
// uses wave only.
struct TexMod {
    TexModKind kind = TexModKind::Scroll;
    float values[6] = {};
    Wave wave;
};

enum class AlphaTest : uint8_t { None, Gt0, Lt128, Ge128 };

// Where a stage's texture comes from.
enum class StageImage : uint8_t {
    Image,      // images[0], or images[frame] with animMap
    Lightmap,   // $lightmap: the face's lightmap
    White,      // $whiteimage (and any other "$..." or "*..." name)
};

struct ShaderStage {
    StageImage source = StageImage::White;
    std::vector<std::string> images;  // map/clampMap: one; animMap: its frames (at most kMaxAnimMapFrames)
    float animFrequency = 0.0f;       // animMap's frames per second; 0: no animation
    bool clamp = false;               // clampMap
    bool hasTexture = false;          // a map, clampMap or animMap was given
    // No blendFunc, or GL_ONE GL_ZERO: the stage replaces what is there.
    bool blends = false;
    BlendFactor blendSrc = BlendFactor::One;
    BlendFactor blendDst = BlendFactor::Zero;
    ColourGen rgbGen = ColourGen::Identity;
    float rgbConst[3] = {1.0f, 1.0f, 1.0f};
    Wave rgbWave;
    AlphaGen alphaGen = AlphaGen::Identity;
    float alphaConst = 1.0f;
    Wave alphaWave;
    TexGen tcGen = TexGen::Base;
    float tcGenVectors[2][3] = {};
    std::vector<TexMod> tcMods;  // in the order written, at most kMaxStageTexMods
    AlphaTest alphaTest = AlphaTest::None;
    bool depthEqual = false;  // depthFunc equal (default lequal)
    bool depthWrite = false;  // depthWrite given
    bool detail = false;
};

enum class CullMode : uint8_t { Front, None, Back };  // Front: the front side drawn (default)

enum class DeformKind : uint8_t { Wave, Move, Bulge, Normal, Autosprite, Autosprite2 };

struct Deform {
    DeformKind kind = DeformKind::Wave;
    float spread = 0.0f;  // wave: DIV (phase + (x+y+z)/DIV; 0 when DIV is 0)
    float move[3] = {};   // move: x y z
    Wave wave;            // wave, move
    float bulge[3] = {};  // bulge: width height speed (drawn undeformed)
};

// Named sort values; any number may be written too.
namespace ShaderSort {
constexpr float Portal = 1, Sky = 2, Opaque = 3, Decal = 4, SeeThrough = 5, Banner = 6, Underwater = 8,
                Additive = 9, Nearest = 16;
}

struct GameShader {
    std::string name;  // as written
    std::vector<ShaderStage> stages;  // at most kMaxShaderStages
    CullMode cull = CullMode::Front;
    std::vector<Deform> deforms;  // at most kMaxShaderDeforms
    bool polygonOffset = false;
    bool sortGiven = false;
    float sort = ShaderSort::Opaque;  // as given, else the default (defaultSort), set by the reader
    bool nodraw = false;   // surfaceparm nodraw
    bool trans = false;    // surfaceparm trans
    bool sky = false;      // surfaceparm sky, or skyParms
    bool hasSkyParms = false;
    std::string farBox;    // skyParms: "" for "-" or none
    float cloudHeight = 128.0f;
    std::string nearBox;
    bool fog = false;      // fogParms given
    float fogColour[3] = {};
    // Fully fogged at this distance; the reader takes 0 or less as 1, so a
    // fog read from a file always has one above 0.
    float fogDistance = 0.0f;
};

// sky for skies; decal with polygonOffset; when the first stage blends,
// seeThrough if it has depthWrite, else additive; otherwise opaque.
float defaultSort(const GameShader& shader);

// Whether any stage reads the face's lightmap.
bool usesLightmap(const GameShader& shader);

// The shader of a texture that has no definition but an image: the image
// times the face's lightmap (stage 1 `map $lightmap`, stage 2 the image with
// blendFunc filter), or, for meshes without a lightmap (vertexLit), the
// image times the vertex colour.
GameShader implicitShader(const std::string& textureName, const std::string& image, bool vertexLit);

// Whether an image name stands for a built-in image ("$lightmap",
// "$whiteimage", "*white", ...) rather than a file; empty counts as built in.
bool builtInImage(const std::string& image);

// The first image of the stages, in order, that is a file; empty when none.
std::string firstStageImage(const GameShader& shader);

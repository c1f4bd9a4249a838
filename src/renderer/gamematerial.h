// A surface drawn with one of the game's shaders
// (gameshaders/gameshader.h): the shader's passes as materials the level
// binds one after the other, each with the GL state its blend and depth
// settings ask for.
//
// Each pass is a Material: the generated program of
// gameshaders/shaderprogram.h (shared with every pass of the same
// structure, handed out by the maker), the stages' textures on samplers
// "stageK" and the face's lightmap on "lightmap", and bindings to the
// shader's numbers (kept here, so their addresses stay put), the shader
// clock "time" and the eye "eye". A binding goes in only when the program
// has an active uniform of its name, so no program draws with a "Uniform
// disabled" line.
//
// The passes of a variant (folded or one per stage, fogged or not) are made
// at its first use: a level that is never fogged and never drawn multipass
// compiles only what it draws.
//
// animMap stages draw from a texture slot whose id advance() points at the
// frame the clock asks for.
#pragma once

#include <GL/glew.h>

#include <array>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gameshaders/gameshader.h"
#include "gameshaders/shaderprogram.h"
#include "math/math3d.h"

class Material;
class MaterialManager;
class TextureManager;
class glShader;
struct Texture;

// What GL does with a pass's fragments.
struct GamePassRaster {
    GLenum blendSrc = GL_ONE;
    GLenum blendDst = GL_ZERO;
    GLenum depthFunc = GL_LEQUAL;
    bool depthWrite = true;
};

struct GamePass {
    Material* material = nullptr;  // the material manager's, or the GameMaterial's without one
    GamePassRaster raster;
    // Where the fogged variant's program takes the fog; -1 elsewhere.
    GLint fogPlanes = -1;
    GLint fogColour = -1;
};

GLenum glBlendFactor(BlendFactor factor);
GamePassRaster passRaster(const ShaderPass& pass);

// What a game material is made from; the maker's, alive as long as it.
// The images a shader's material draws, with their clamping: every stage's
// (each frame of an animation), made with the material; a sky's far box,
// decoded when the sky is first drawn.
std::vector<std::pair<std::string, bool>> gameShaderStageImages(const GameShader& shader);
std::vector<std::pair<std::string, bool>> gameShaderFarBoxImages(const GameShader& shader);

struct GameMaterialSources {
    TextureManager* textureManager = nullptr;
    // Takes every pass's Material; null: the GameMaterial keeps them.
    MaterialManager* materialManager = nullptr;
    // The shared program of a generated text, linked once; null when it does
    // not compile or link.
    std::function<glShader*(const GeneratedProgram&)> program;
    // A decoded image by the name a stage gives (search-path lookups, ".tga"
    // and ".jpg" tried); null when there is none. `clamped`: a texture of its
    // own whose edges stretch (clampMap), so that the repeating one every
    // `map` of the image shares is left as it is.
    std::function<Texture*(const std::string&, bool clamped)> image;
    // The search-path name an image's name is found under ("" none), for
    // the files a material draws from; may be empty.
    std::function<std::string(const std::string&)> resolve;
    Texture* white = nullptr;         // $whiteimage, and images that are missing
    Texture* lightmapSlot = nullptr;  // re-pointed at each face's lightmap
    const float* time = nullptr;      // the shader clock
    const Vec3* eye = nullptr;        // the eye, in the level's coordinates
};

class GameMaterial {
public:
    GameMaterial(const GameShader& shader, const GameMaterialSources& sources);
    ~GameMaterial();
    GameMaterial(const GameMaterial&) = delete;
    GameMaterial& operator=(const GameMaterial&) = delete;

    const GameShader& shader() const { return shader_; }
    // Given by the maker, unique among its materials: draws sort by it.
    int32_t id = 0;
    // The passes of a variant, made at the first call: folded or one per
    // stage, fogged by a volume of that many planes (0: not fogged).
    const std::vector<GamePass>& passes(bool multipass, int32_t fogPlanes);
    // Whether its faces may be drawn in any order among other order-free
    // ones (passesOrderFree), folded or one pass per stage.
    bool orderFree(bool multipass) const { return orderFree_[multipass ? 1 : 0]; }
    // animMap slots pointed at the frames of this moment.
    void advance(float time);
    // The files its images are read from (search-path names), a sky's far
    // box among them from the start, though it is decoded when first drawn:
    // what is watched for changes.
    const std::set<std::string>& files() const { return files_; }
    // The textures its passes made so far draw, and will draw: what must stay
    // while it is drawn.
    const std::set<const Texture*>& textures() const { return textures_; }
    // The programs of the passes made so far.
    std::set<const glShader*> programs() const;
    // The texture of the first stage that draws an image (an animMap's
    // slot, a missing image's white), for showing the surface without its
    // light; null when no stage draws one ($lightmap stages only, a sky
    // without stages).
    const Texture* firstImage() const;
    // Every pass Material made so far, for whoever takes them from the
    // material manager when this one is replaced (those this one keeps, made
    // without a manager, go with it).
    std::vector<Material*> madeMaterials() const;
    // The variants made so far, as the arguments of passes: a maker that
    // rebuilds this material makes the same ones in its successor before
    // letting it draw.
    std::vector<std::pair<bool, int32_t>> madeVariants() const;

private:
    struct AnimSlot {
        std::unique_ptr<Texture> slot;
        std::vector<Texture*> frames;
        int32_t stage = 0;
    };
    std::vector<GamePass> makePasses(bool multipass, int32_t fogPlanes);
    Texture* stageTexture(int32_t stage);
    // The image of a stage or a sky side, its file and texture noted.
    Texture* image(const std::string& name, bool clamped);

    GameShader shader_;
    GameMaterialSources sources_;
    std::map<int32_t, std::vector<GamePass>> variants_;  // by variantKey
    std::list<std::array<float, 4>> numbers_;  // bound by address
    std::vector<AnimSlot> anims_;
    std::vector<Texture*> stageTextures_;  // per stage, made once
    std::set<std::string> files_;
    std::set<const Texture*> textures_;
    // The passes' Materials when no material manager takes them.
    std::vector<std::unique_ptr<Material>> ownPasses_;
    bool orderFree_[2] = {false, false};  // folded, one pass per stage
};

// A material: an optional GLSL program, textures to put on units, uniform
// bindings that point at live values elsewhere, and fixed-function colours.
// The level renderer brackets each pass of a face with bind / unbind; both
// are idempotent through `bound`.
//
// Bindings hold pointers, never copies, so a value the application changes
// between frames reaches the shader at the next bind. A binding the program
// does not take is disabled for good, with one "Uniform disabled" line.
//
// The uniform locations are looked up once, at the first bind (or resolve),
// and kept with the material until `invalidate`: whoever replaces the
// program, relinks it or changes the bindings calls it, and the next bind
// resolves again (addTexture and addUniform do so themselves). Drawing code
// that keeps a material bound across several draws (the level's batched
// renderer) uses the same steps bind is made of: resolve, bindTextures,
// pushUniforms, setFixedFunction, and their undoing in unbindTextures and
// releaseFixedFunction.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "math/math3d.h"

class glShader;
class TextureManager;
struct Texture;

enum class UniformKind : int32_t {
    Float = 0,
    Int = 1,
    Texture = 3,
    Vec3 = 4,
    Vec4 = 5,
    Vec2 = 6,  // two consecutive floats; made by code, never named in scripts
};

struct UniformBinding {
    UniformBinding(const std::string& name, float* value);
    UniformBinding(const std::string& name, int32_t* value);
    UniformBinding(const std::string& name, Texture* value);
    UniformBinding(const std::string& name, Vec3* value);
    UniformBinding(const std::string& name, Vec4* value);
    // Any kind, for code that keeps its numbers in plain float arrays.
    UniformBinding(const std::string& name, UniformKind kind, void* value);

    std::string name;
    bool enabled = true;
    UniformKind kind;
    void* value;  // the live value, never owned; read according to kind
};

// A binding as the material's program takes it: the location found once,
// the live value read at every push.
struct ResolvedUniform {
    UniformKind kind;
    GLint location;
    const void* value;  // never null
};

// Sends the live value to that location of the current program.
void pushUniform(const ResolvedUniform& uniform);

// What the material's bind works from, worked out from its program and
// bindings.
struct MaterialResolution {
    bool valid = false;  // false: resolve has not run since the last invalidate
    // bind makes the program current: there is one, GLSL is available and it
    // has a handle and linked.
    bool programActive = false;
    std::vector<ResolvedUniform> uniforms;  // the enabled bindings, in order
};

// What GL's fixed-function lighting and colour are known to hold, for code
// that binds many materials in a row and skips what is already set. A
// default-constructed cache knows nothing, so everything is set.
struct FixedFunctionCache {
    bool lightingKnown = false;
    bool lightingOn = false;
    bool colourKnown = false;
    float colour[4] = {};
    bool paramsKnown = false;
    float params[13] = {};  // ambient, diffuse, specular, shininess
};

// What a material draws with: everything its script, or the code that made
// it, describes. Reloading builds a whole new one on the side and swaps it
// in at once, so whatever is added here is reloaded with the rest; what the
// material works out while drawing stays with the Material.
struct MaterialDefinition {
    std::list<Texture*> textures;  // not owned: the texture manager's
    std::list<UniformBinding> uniforms;
    glShader* program = nullptr;  // owned unless ownsProgram is false
    bool ownsProgram = true;      // false: shared, its owner deletes it
    std::string name = "unnamed";
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // loaded, never sent to GL
    float shininess = 0.0f;
    bool transparent = false;
    bool light = false;
    // Texture k goes on unit k and its sampler is sent k, without asking the
    // texture manager for units. For materials made by code whose samplers
    // are a fixed list: a texture listed twice (two stages drawing one image)
    // then simply sits on two units, where the manager's lowest-free-unit
    // hand-out would give it a second unit, forget the first at unbind and
    // hold it for good, until no unit is left.
    bool fixedUnits = false;
    // Set only by code that wrote the program itself and knows this: while
    // the program is active, every fragment it outputs has alpha exactly 1,
    // none is discarded, and each keeps its rasterised depth. Drawn with
    // source-alpha blending and depth writes, such a fragment hides
    // whatever lies behind it, drawn before or after.
    bool opaqueOutput = false;
};

class Material : public MaterialDefinition {
public:
    // The texture manager hands out units while the material is bound; it is
    // not owned.
    explicit Material(TextureManager* textureManager);
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Appends the texture and a sampler binding that receives its unit.
    void addTexture(Texture* texture, const std::string& samplerName);
    void addUniform(const UniformBinding& binding);
    // Makes the program current, puts the textures on units, pushes the
    // bindings and sets the fixed-function state; nothing when bound.
    void bind();
    void unbind();

    // Looks up the location of every enabled binding (none without a
    // program), disabling with its "Uniform disabled" line each one the
    // program does not take. Runs once until the next invalidate.
    const MaterialResolution& resolve();
    // The program, its link or the bindings changed: resolve again at the
    // next bind. Bindings disabled before stay disabled.
    void invalidate();
    // Counts invalidations, for drawing code that keeps facts derived from
    // the resolution.
    uint32_t generation() const { return generation_; }
    // Whether drawing with this material puts each vertex where the
    // fixed-function transform would and writes only the pixels its
    // triangles cover, as read from its program's shader texts
    // (shaderplacement.h); true when no program is active. Drawing code
    // culls and reorders only such materials' passes by their faces' boxes.
    // Read again after each invalidate.
    bool keepsPlacement();
    // Whether its fragments keep the depth rasterisation gives them: no
    // fragment shader mentions gl_FragDepth. True when no program is active.
    // Read again after each invalidate.
    bool keepsDepth();
    // Whether every fragment a draw with it outputs has alpha exactly 1, is
    // never discarded and keeps its rasterised depth: opaqueOutput, or its
    // one fragment shader shows it (fragmentSourceWritesOpaque). False
    // without an active program. Read again after each invalidate.
    bool writesOpaque();

    // The steps of bind and unbind.
    // Each texture on the lowest free unit, in order (with fixedUnits, on
    // its own position's unit); textureUnits() then holds the unit each got,
    // -1 where none was free (its sampler is sent the texture's old `unit`).
    void bindTextures();
    void unbindTextures();
    const std::vector<int32_t>& textureUnits() const { return units_; }
    // Every resolved binding's live value, to the current program.
    void pushUniforms();
    // Lit: the four material colours, GL_LIGHT0 and lighting on; unlit:
    // lighting off and the current colour `diffuse`. `known` (may be null)
    // skips what it says GL already holds and is updated.
    void setFixedFunction(FixedFunctionCache* known);
    // The lit part of it alone: the four material colours, front and back,
    // which later materials inherit; for drawing code that gives an unlit
    // material the lighting material a lit one left.
    void setLightingMaterial(FixedFunctionCache* known);
    // Lit materials switch lighting off again.
    void releaseFixedFunction(FixedFunctionCache* known);

    bool bound = false;

private:
    TextureManager* textureManager_;  // not owned
    MaterialResolution resolution_;
    uint32_t placementGeneration_ = UINT32_MAX;  // the generation placement_ was read in
    bool placement_ = true;
    void readFragmentFacts();
    // With fixedUnits: the unit a texture of the list is bound to (its first
    // position), and how many units there are to bind to.
    int32_t planUnit(const Texture* texture) const;
    int32_t plannedUnitLimit() const;
    uint32_t depthGeneration_ = UINT32_MAX;  // the generation keepsDepth_ and writesOpaque_ were read in
    bool keepsDepth_ = true;
    bool writesOpaque_ = false;
    uint32_t generation_ = 0;
    std::vector<int32_t> units_;  // per texture, from the last bindTextures
    // With fixedUnits: the unit each resolved sampler is sent, pointed at by
    // the resolution (sized before it is filled, so it never moves).
    std::vector<int32_t> planUnits_;
};

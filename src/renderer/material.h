// A material: an optional GLSL program, textures to put on units, uniform
// bindings that point at live values elsewhere, and fixed-function colours.
// The level renderer brackets each pass of a face with bind / unbind; both
// are idempotent through `bound`.
//
// Bindings hold pointers, never copies, so a value the application changes
// between frames reaches the shader at the next bind. A binding whose push
// fails once is disabled for good, with one "Uniform disabled" line.
#pragma once

#include <cstdint>
#include <list>
#include <string>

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
};

struct UniformBinding {
    UniformBinding(const std::string& name, float* value);
    UniformBinding(const std::string& name, int32_t* value);
    UniformBinding(const std::string& name, Texture* value);
    UniformBinding(const std::string& name, Vec3* value);
    UniformBinding(const std::string& name, Vec4* value);

    std::string name;
    bool enabled = true;
    UniformKind kind;
    void* value;  // the live value, never owned; read according to kind
};

class Material {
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
    void bind();
    void unbind();

    std::list<Texture*> textures;  // not owned: the texture manager's
    std::list<UniformBinding> uniforms;
    glShader* program = nullptr;  // owned unless ownsProgram is false
    bool ownsProgram = true;      // false: shared, deleted by another material
    std::string name = "unnamed";
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // loaded, never sent to GL
    float shininess = 0.0f;
    bool transparent = false;
    bool light = false;
    bool bound = false;

private:
    TextureManager* textureManager_;  // not owned
};

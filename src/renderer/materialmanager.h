// Turns material scripts (one XML document per material) into Materials:
// textures through the texture manager, a linked GLSL program from shader
// files, colours and flags, and the eight standard uniform bindings tied to
// the application's live values. Owns every material it registered, every
// program handed to it for sharing and every shader object it compiled;
// destroy deletes materials, then shared programs, then shader objects.
//
// Order: construct -> init (context current) -> loadMaterial ... -> destroy
// (before the texture manager's shutdown). Scripts are parsed without network
// access and without loading external entities or DTDs.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math/math3d.h"
#include "renderer/materialreload.h"

class Material;
class TextureManager;
class glShader;
class glShaderObject;
struct ShaderStageScript;
struct Texture;
struct TextureScript;

// Addresses of the live values behind the standard uniforms. Not owned; they
// must outlive every material loaded.
struct UniformSources {
    float* time = nullptr;                // "time"
    int32_t* frame = nullptr;             // "frame"
    Matrix4* cameraTransform = nullptr;   // "campos": its translation column
    int32_t* manipX = nullptr;            // "manip_x"
    int32_t* manipY = nullptr;            // "manip_y"
    int32_t* divisions = nullptr;         // "divs"
    float* refraction = nullptr;          // "refraction"
    float* turbulence = nullptr;          // "turbulence"
};

namespace XML {
// False (with a warning line) when the attribute is absent; otherwise whether
// its lower-cased value is "true".
bool ParseBool(const char* attribute, xmlNodePtr element);
}  // namespace XML

class MaterialManager {
public:
    MaterialManager(TextureManager* textureManager, const UniformSources& sources);
    ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    void init();
    // The material of a script, registered. A script that cannot be read
    // gives a default material instead, which the manager does not register:
    // it comes back in `unregistered`, the caller's.
    struct Loaded {
        Material* material = nullptr;  // never null
        std::unique_ptr<Material> unregistered;  // the default material, or null
    };
    Loaded loadMaterial(const std::string& path);
    void destroy();

    // Rebuilds a registered material from its script, shader sources and
    // images, on the side, printing the usual loading lines and logs. Only
    // when everything came out (rebuildSucceeded) is the new state swapped
    // into the same Material object, so pointers to it stay valid; what code
    // added after the load (the level's "lightmap" sampler) is carried over,
    // and the old program, shader objects and textures are freed. Otherwise
    // the material stays exactly as it was and the rebuilt parts are freed.
    // False for a failure or a material this manager did not register. The
    // material must not be bound. A swapped material is invalidated, so its
    // uniform locations are resolved again at the next bind; what a level
    // derived from it (face facts) the caller derives again.
    bool reloadMaterial(Material* material);
    // reloadMaterial for every material registered from a script, in load
    // order; materials registered without one are left as they are.
    using ReloadCounts = ::ReloadCounts;
    ReloadCounts reloadMaterials();
    // The files the registered materials are made from, as the scripts name
    // them: each script, and every shader source and image it names (also
    // those of a rebuild that failed, so that repairing them is noticed).
    std::vector<std::string> sourceFiles() const;

    int32_t maxGeometryShaderOutVertices = 0;
    int32_t maxGeometryTotalOutComponents = 0;
    std::list<Material*> materials;          // owned, in load order
    // Owned: programs several materials draw with (theirs with ownsProgram
    // false), deleted after every material.
    std::list<glShader*> sharedPrograms;
    std::list<glShaderObject*> shaderObjects;  // owned, in creation order

private:
    // What a registered material was built from and what its build made.
    struct Origin {
        std::string path;                      // the script
        std::vector<glShaderObject*> objects;  // compiled for it; in shaderObjects
        std::vector<Texture*> textures;        // loaded for it, in its texture list's order
        size_t uniforms = 0;                   // bindings the build added; later ones came from code
        std::vector<std::string> files;        // shader sources and images named
        std::vector<std::string> triedFiles;   // those of the last failed rebuild
    };

    RebuildOutcome build(const std::string& path, Material& material, Origin& origin);
    void addTexture(const TextureScript& script, Material& material, Origin& origin, RebuildOutcome& outcome);
    void addProgram(const std::vector<ShaderStageScript>& stages, Material& material, Origin& origin,
                    RebuildOutcome& outcome);
    // Deletes a material that was never registered, then the shader objects
    // and textures of its build (programs detach objects by handle, so the
    // material goes first).
    void discard(Material* material, Origin& origin);

    TextureManager* textureManager_;  // not owned
    UniformSources sources_;
    std::map<const Material*, Origin> origins_;  // one per registered material
};

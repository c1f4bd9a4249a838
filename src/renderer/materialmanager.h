// Turns material scripts (one XML document per material) into Materials:
// textures through the texture manager, a linked GLSL program from shader
// files, colours and flags, and the eight standard uniform bindings tied to
// the application's live values. Owns every material it registered and every
// shader object it compiled; destroy deletes materials, then shader objects.
//
// Order: construct -> init (context current) -> loadMaterial ... -> destroy
// (before the texture manager's shutdown). Scripts are parsed without network
// access and without loading external entities or DTDs.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "math/math3d.h"

class Material;
class TextureManager;
class glShaderObject;
struct ShaderStageScript;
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
    // Never null. A script that cannot be read gives a default material that
    // the manager does not register (the caller then owns it).
    Material* loadMaterial(std::string path);
    void destroy();

    int32_t maxGeometryShaderOutVertices = 0;
    int32_t maxGeometryTotalOutComponents = 0;
    std::list<Material*> materials;          // owned, in load order
    std::list<glShaderObject*> shaderObjects;  // owned, in creation order

private:
    void addTexture(const TextureScript& script, Material& material);
    void addProgram(const std::vector<ShaderStageScript>& stages, Material& material);

    TextureManager* textureManager_;  // not owned
    UniformSources sources_;
};

#include "renderer/materialmanager.h"

#include <libxml/parser.h>

#include <iostream>

#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/materialscript.h"
#include "renderer/texturemanager.h"

namespace {

void warnEmptyProperty(const char* attribute) {
    std::cout << "XML::ParseBool(): Warning: Empty property " << attribute << ", returning false!" << std::endl;
}

glShaderObject* newShaderObject(ShaderKind kind) {
    switch (kind) {
        case ShaderKind::Vertex:
            return new aVertexShader;
        case ShaderKind::Fragment:
            return new aFragmentShader;
        case ShaderKind::Geometry:
            return new aGeometryShader;
        case ShaderKind::None:
            break;
    }
    return nullptr;
}

void applyColor(const ColorScript& color, Material& material) {
    if (color.ambient) material.ambient[0] = *color.ambient;
    if (color.diffuse) material.diffuse[0] = *color.diffuse;
    if (color.specular) material.specular[0] = *color.specular;
    if (color.emission) material.emission[0] = *color.emission;
    if (color.shininess) material.shininess = *color.shininess;
}

}  // namespace

namespace XML {

bool ParseBool(const char* attribute, xmlNodePtr element) {
    xmlChar* value = element && attribute ? xmlGetProp(element, reinterpret_cast<const xmlChar*>(attribute)) : nullptr;
    if (!value) {
        warnEmptyProperty(attribute ? attribute : "");
        return false;
    }
    bool result = boolFromText(value);
    xmlFree(value);
    return result;
}

}  // namespace XML

MaterialManager::MaterialManager(TextureManager* textureManager, const UniformSources& sources)
    : textureManager_(textureManager), sources_(sources) {}

// Deletes nothing: materials and shader objects need the GL context, which is
// gone by the time the owner is destroyed; destroy releases them before.
MaterialManager::~MaterialManager() = default;

void MaterialManager::init() {
    // Asking a driver without geometry shaders for these limits only queues
    // GL_INVALID_ENUM, which the next checkGLError would print; the limits
    // stay 0 there either way.
    if (glewGetExtension("GL_EXT_geometry_shader4")) {
        glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES_EXT, &maxGeometryShaderOutVertices);
        glGetIntegerv(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS_EXT, &maxGeometryTotalOutComponents);
    }
    std::cout << "MaterialManager Init" << std::endl;
    std::cout << "maxGeometryShaderOutVertices " << maxGeometryShaderOutVertices << std::endl;
    std::cout << "maxGeometryTotalOutComponents " << maxGeometryTotalOutComponents << std::endl;
}

MaterialManager::Loaded MaterialManager::loadMaterial(const std::string& path) {
    Loaded loaded;
    std::unique_ptr<Material> material(new Material(textureManager_));
    loaded.material = material.get();
    Origin origin;
    origin.path = path;
    const RebuildOutcome outcome = build(path, *material, origin);
    if (!outcome.scriptRead) {
        loaded.unregistered = std::move(material);
        return loaded;
    }
    origin.uniforms = material->uniforms.size();
    origins_[loaded.material] = std::move(origin);
    materials.push_back(material.release());
    return loaded;
}

RebuildOutcome MaterialManager::build(const std::string& path, Material& material, Origin& origin) {
    RebuildOutcome outcome;
    outcome.linkingPossible = glslAvailable;
    std::cout << "Loading Material " << path << std::endl;
    checkGLError(__FILE__, __LINE__);

    MaterialScript script = readMaterialScript(path);
    switch (script.status) {
        case ScriptStatus::CouldNotOpen:
            std::cout << "Could not open " << path << "!" << std::endl;
            return outcome;
        case ScriptStatus::NoRootElement:
            std::cout << "No root element found in " << path << "!" << std::endl;
            return outcome;
        case ScriptStatus::NoChildren:
            std::cout << "No children found in " << path << "!" << std::endl;
            return outcome;
        case ScriptStatus::Ok:
            break;
    }
    outcome.scriptRead = true;

    material.name = script.name;
    if (!script.lightPresent) warnEmptyProperty("light");
    material.light = script.light;
    if (!script.transparentPresent) warnEmptyProperty("transparent");
    material.transparent = script.transparent;

    for (const ScriptElement& element : script.elements) {
        switch (element.kind) {
            case ScriptElement::Kind::Texture:
                addTexture(element.texture, material, origin, outcome);
                break;
            case ScriptElement::Kind::Shader:
                addProgram(element.stages, material, origin, outcome);
                break;
            case ScriptElement::Kind::Color:
                applyColor(element.color, material);
                break;
        }
    }

    xmlCleanupParser();
    std::cout << "Done loading Material from " << path << std::endl;

    // Samplers added above come first; these follow in a fixed order.
    Vec3* cameraPosition =
        sources_.cameraTransform ? reinterpret_cast<Vec3*>(sources_.cameraTransform->data() + 12) : nullptr;
    material.addUniform(UniformBinding("time", sources_.time));
    material.addUniform(UniformBinding("frame", sources_.frame));
    material.addUniform(UniformBinding("campos", cameraPosition));
    material.addUniform(UniformBinding("manip_x", sources_.manipX));
    material.addUniform(UniformBinding("manip_y", sources_.manipY));
    material.addUniform(UniformBinding("divs", sources_.divisions));
    material.addUniform(UniformBinding("refraction", sources_.refraction));
    material.addUniform(UniformBinding("turbulence", sources_.turbulence));
    return outcome;
}

void MaterialManager::addTexture(const TextureScript& script, Material& material, Origin& origin,
                                 RebuildOutcome& outcome) {
    checkGLError(__FILE__, __LINE__);
    if (script.source == "external") return;
    origin.files.push_back(script.source);
    ++outcome.texturesNamed;
    Texture* texture = textureManager_ ? textureManager_->loadTexture(script.source) : nullptr;
    checkGLError(__FILE__, __LINE__);
    // A texture that could not be loaded is left out with its sampler: the
    // material must never hand a missing texture to the texture manager.
    if (!texture) return;
    ++outcome.texturesLoaded;
    origin.textures.push_back(texture);
    material.addTexture(texture, script.sampler);
}

void MaterialManager::addProgram(const std::vector<ShaderStageScript>& stages, Material& material, Origin& origin,
                                 RebuildOutcome& outcome) {
    glShader* program = new glShader;
    for (const ShaderStageScript& stage : stages) {
        glShaderObject* object = newShaderObject(stage.kind);
        if (stage.kind == ShaderKind::Geometry) {
            program->geometryVerticesOut = stage.maxVertices != 0 ? stage.maxVertices : maxGeometryShaderOutVertices;
            if (!stage.inputSupported)
                std::cerr << "unsupported input primitive type, defaulting to triangles" << std::endl;
            program->geometryInputType = stage.inputType;
            if (!stage.outputSupported)
                std::cerr << "unsupported output primitive type, defaulting to triangle_strip" << std::endl;
            program->geometryOutputType = stage.outputType;
        }
        if (stage.source.empty() || !object) {
            delete object;  // never used
            continue;
        }
        origin.files.push_back(stage.source);
        std::cout << "Adding Shader from source " << stage.source << std::endl;
        StageOutcome stageOutcome;
        stageOutcome.sourceRead = object->loadSource(stage.source.c_str()) == 0;
        stageOutcome.driverSupports = glslAvailable && object->handle != 0;
        object->compile();
        if (const char* log = object->getCompilerLog()) std::cout << "Shader Compiler log:\n" << log << std::endl;
        program->addObject(object);
        stageOutcome.compiled = object->compiled;
        outcome.stages.push_back(stageOutcome);
        shaderObjects.push_back(object);
        origin.objects.push_back(object);
    }

    ++outcome.programs;
    if (program->link()) ++outcome.programsLinked;
    if (const char* log = program->getLinkerLog()) std::cout << "Shader Linker log:\n" << log << std::endl;
    // A later "shader" element replaces the program of an earlier one.
    delete material.program;
    material.program = program;
}

void MaterialManager::discard(Material* material, Origin& origin) {
    delete material;
    for (glShaderObject* object : origin.objects) {
        shaderObjects.remove(object);
        delete object;
    }
    origin.objects.clear();
    if (textureManager_)
        for (Texture* texture : origin.textures) textureManager_->deleteTexture(texture);
    origin.textures.clear();
}

bool MaterialManager::reloadMaterial(Material* material) {
    auto found = origins_.find(material);
    if (found == origins_.end() || material->bound) return false;
    Origin& current = found->second;

    Material* rebuilt = new Material(textureManager_);
    Origin next;
    next.path = current.path;
    const RebuildOutcome outcome = build(next.path, *rebuilt, next);
    if (!rebuildSucceeded(outcome)) {
        current.triedFiles = next.files;
        discard(rebuilt, next);
        return false;
    }
    next.uniforms = rebuilt->uniforms.size();

    // Textures and bindings past those of the last build were added by code
    // after loading (the level's lightmap slot); they belong to the new state
    // as well. Bindings start enabled again: the new program may well take a
    // uniform the old one lacked.
    auto texture = material->textures.begin();
    for (size_t i = 0; i < current.textures.size() && texture != material->textures.end(); ++i) ++texture;
    rebuilt->textures.insert(rebuilt->textures.end(), texture, material->textures.end());
    auto binding = material->uniforms.begin();
    for (size_t i = 0; i < current.uniforms && binding != material->uniforms.end(); ++i) ++binding;
    for (; binding != material->uniforms.end(); ++binding) {
        UniformBinding carried = *binding;
        carried.enabled = true;
        rebuilt->uniforms.push_back(carried);
    }

    // The whole definition at once: nothing a script describes can be left
    // behind from the old build.
    std::swap(static_cast<MaterialDefinition&>(*material), static_cast<MaterialDefinition&>(*rebuilt));
    // Uniform locations and whatever drawing code derived from them belong
    // to the old program.
    material->invalidate();

    // The old state now sits in the rebuilt object: free it with the old
    // build's objects and textures.
    discard(rebuilt, current);
    current = std::move(next);
    return true;
}

MaterialManager::ReloadCounts MaterialManager::reloadMaterials() {
    ReloadCounts counts;
    for (Material* material : materials) {
        // Materials registered without a script (the level's image
        // materials) have nothing to rebuild from here; the level reloads
        // their images itself.
        if (!origins_.count(material)) continue;
        if (reloadMaterial(material))
            ++counts.reloaded;
        else
            ++counts.failed;
    }
    return counts;
}

std::vector<std::string> MaterialManager::sourceFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : origins_) {
        const Origin& origin = entry.second;
        files.push_back(origin.path);
        files.insert(files.end(), origin.files.begin(), origin.files.end());
        files.insert(files.end(), origin.triedFiles.begin(), origin.triedFiles.end());
    }
    return files;
}

void MaterialManager::destroy() {
    std::cerr << "Destroying MaterialManager" << std::endl;
    std::cerr << "MM: Destroying Materials" << std::endl;
    while (!materials.empty()) {
        Material* material = materials.front();
        materials.pop_front();
        delete material;
    }
    // Only now that no material draws with them.
    while (!sharedPrograms.empty()) {
        glShader* program = sharedPrograms.front();
        sharedPrograms.pop_front();
        delete program;
    }
    std::cerr << "MM: Destroying ShaderObjects" << std::endl;
    while (!shaderObjects.empty()) {
        glShaderObject* object = shaderObjects.front();
        shaderObjects.pop_front();
        delete object;
    }
    origins_.clear();
}

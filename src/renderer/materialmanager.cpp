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

glShaderObject* newShaderObject(int kind) {
    switch (kind) {
        case 1:
            return new aVertexShader;
        case 2:
            return new aFragmentShader;
        case 3:
            return new aGeometryShader;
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

Material* MaterialManager::loadMaterial(std::string path) {
    Material* material = new Material(textureManager_);
    std::cout << "Loading Material " << path << std::endl;
    checkGLError(__FILE__, __LINE__);

    MaterialScript script = readMaterialScript(path);
    switch (script.status) {
        case ScriptStatus::CouldNotOpen:
            std::cout << "Could not open " << path << "!" << std::endl;
            return material;
        case ScriptStatus::NoRootElement:
            std::cout << "No root element found in " << path << "!" << std::endl;
            return material;
        case ScriptStatus::NoChildren:
            std::cout << "No children found in " << path << "!" << std::endl;
            return material;
        case ScriptStatus::Ok:
            break;
    }

    material->name = script.name;
    if (!script.lightPresent) warnEmptyProperty("light");
    material->light = script.light;
    if (!script.transparentPresent) warnEmptyProperty("transparent");
    material->transparent = script.transparent;

    for (const ScriptElement& element : script.elements) {
        switch (element.kind) {
            case ScriptElement::Kind::Texture:
                addTexture(element.texture, *material);
                break;
            case ScriptElement::Kind::Shader:
                addProgram(element.stages, *material);
                break;
            case ScriptElement::Kind::Color:
                applyColor(element.color, *material);
                break;
        }
    }

    xmlCleanupParser();
    std::cout << "Done loading Material from " << path << std::endl;

    // Samplers added above come first; these follow in a fixed order.
    Vec3* cameraPosition =
        sources_.cameraTransform ? reinterpret_cast<Vec3*>(sources_.cameraTransform->data() + 12) : nullptr;
    material->addUniform(UniformBinding("time", sources_.time));
    material->addUniform(UniformBinding("frame", sources_.frame));
    material->addUniform(UniformBinding("campos", cameraPosition));
    material->addUniform(UniformBinding("manip_x", sources_.manipX));
    material->addUniform(UniformBinding("manip_y", sources_.manipY));
    material->addUniform(UniformBinding("divs", sources_.divisions));
    material->addUniform(UniformBinding("refraction", sources_.refraction));
    material->addUniform(UniformBinding("turbulence", sources_.turbulence));

    materials.push_back(material);
    return material;
}

void MaterialManager::addTexture(const TextureScript& script, Material& material) {
    checkGLError(__FILE__, __LINE__);
    if (script.source == "external") return;
    Texture* texture = textureManager_ ? textureManager_->loadTexture(script.source) : nullptr;
    checkGLError(__FILE__, __LINE__);
    // A texture that could not be loaded is left out with its sampler: the
    // material must never hand a missing texture to the texture manager.
    if (texture) material.addTexture(texture, script.sampler);
}

void MaterialManager::addProgram(const std::vector<ShaderStageScript>& stages, Material& material) {
    glShader* program = new glShader;
    for (const ShaderStageScript& stage : stages) {
        glShaderObject* object = newShaderObject(stage.kind);
        if (stage.kind == 3) {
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
        std::cout << "Adding Shader from source " << stage.source << std::endl;
        object->loadSource(stage.source.c_str());
        object->compile();
        if (const char* log = object->getCompilerLog()) std::cout << "Shader Compiler log:\n" << log << std::endl;
        program->addObject(object);
        shaderObjects.push_back(object);
    }

    program->link();
    if (const char* log = program->getLinkerLog()) std::cout << "Shader Linker log:\n" << log << std::endl;
    // A later "shader" element replaces the program of an earlier one.
    delete material.program;
    material.program = program;
}

void MaterialManager::destroy() {
    std::cerr << "Destroying MaterialManager" << std::endl;
    std::cerr << "MM: Destroying Materials" << std::endl;
    while (!materials.empty()) {
        Material* material = materials.front();
        materials.pop_front();
        delete material;
    }
    std::cerr << "MM: Destroying ShaderObjects" << std::endl;
    while (!shaderObjects.empty()) {
        glShaderObject* object = shaderObjects.front();
        shaderObjects.pop_front();
        delete object;
    }
}

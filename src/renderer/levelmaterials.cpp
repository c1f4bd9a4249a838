#include "renderer/levelmaterials.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"
#include "system/text.h"
#include "system/vfs.h"

// Texture coordinates on set 0, lightmap coordinates on set 1, as the level
// renderer hands them to every material.
const char kLevelMaterialVertexSource[] =
    "#version 110\n"
    "void main()\n"
    "{\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

namespace {

// The bundled lightmapped materials' product, doubled for the lightmaps'
// headroom; see-through materials take their alpha from the image.
const char kFragmentSource[] =
    "#version 110\n"
    "uniform sampler2D base;\n"
    "uniform sampler2D lightmap;\n"
    "uniform float imageAlpha;\n"
    "void main()\n"
    "{\n"
    "    vec4 surface = texture2D(base, gl_TexCoord[0].st);\n"
    "    vec3 light = texture2D(lightmap, gl_TexCoord[1].st).rgb;\n"
    "    gl_FragColor = vec4(surface.rgb * light * 2.0, mix(1.0, surface.a, imageAlpha));\n"
    "}\n";

// Read through bindings by address: one value for each kind of material.
float imageAlphaOn = 1.0f;
float imageAlphaOff = 0.0f;

constexpr int kCheckerSize = 64;
constexpr int kCheckerSquare = 8;

// The name found in the search path, or empty.
std::string existing(const std::string& name) {
    std::string found;
    if (vfsFileExists(name) && vfsResolve(name, found)) return found;
    return std::string();
}

std::string withoutExtension(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

// Swaps one texture of the material for another; the sampler binding points
// at the texture as well as the list.
void replaceTexture(Material& material, Texture* old, Texture* fresh) {
    std::replace(material.textures.begin(), material.textures.end(), old, fresh);
    for (UniformBinding& binding : material.uniforms)
        if (binding.kind == UniformKind::Texture && binding.value == old) binding.value = fresh;
    material.invalidate();
}

// surfaceparm trans, or a first stage that blends.
bool seeThrough(const GameShader* shader) {
    return shader && (shader->trans || (!shader->stages.empty() && shader->stages.front().blends));
}

}  // namespace

std::string findTextureImage(const std::string& textureName, const GameShader* shader) {
    for (const char* extension : {".tga", ".jpg"}) {
        const std::string found = existing(textureName + extension);
        if (!found.empty()) return found;
    }
    const std::string image = shader ? firstStageImage(*shader) : std::string();
    if (image.empty()) return std::string();
    std::string found = existing(image);
    if (!found.empty()) return found;
    // Games swap the extension when the named file is missing.
    const std::string stem = withoutExtension(image);
    for (const char* extension : {".tga", ".jpg"}) {
        found = existing(stem + extension);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::map<std::string, GameShader> readGameShaderFiles(std::ostream& log, std::vector<std::string>* files) {
    std::map<std::string, GameShader> shaders;
    std::string folder;
    if (!vfsResolve("scripts", folder)) return shaders;
    for (const std::string& entry : vfsListFolder(folder)) {
        if (!endsWithLower(entry, ".shader")) continue;
        const std::string name = folder + "/" + entry;
        if (files) files->push_back(name);
        std::vector<uint8_t> bytes;
        const VfsStatus status = vfsReadFile(name, bytes);
        if (status != VfsStatus::Ok) {
            if (status != VfsStatus::NotFound && status != VfsStatus::NotRegular)
                log << "Shader file " << name << ": " << vfsStatusText(status) << std::endl;
            continue;
        }
        const ShaderFile file = readShaderFile(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!file.problems.empty()) {
            const size_t more = file.problems.size() - 1 + file.moreProblems;
            log << "Shader file " << name << ": " << file.problems.front();
            if (more > 0) log << " (and " << more << " more problems)";
            log << std::endl;
        }
        const std::string skipped = skippedKeywordsLine(name, file);
        if (!skipped.empty()) log << skipped << std::endl;
        for (const GameShader& shader : file.shaders) shaders.emplace(lower(shader.name), shader);
    }
    return shaders;
}

std::vector<std::string> LevelMaterials::sourceFiles() const {
    std::vector<std::string> files = shaderFiles_;
    for (const auto& image : images_) files.push_back(image.first);
    return files;
}

LevelMaterials::LevelMaterials(TextureManager* textureManager, MaterialManager* materialManager)
    : textureManager_(textureManager), materialManager_(materialManager) {}

Material* LevelMaterials::materialFor(const std::string& textureName, std::ostream& log) {
    if (!shadersRead_) {
        shaders_ = readGameShaderFiles(log, &shaderFiles_);
        shadersRead_ = true;
    }
    const auto shader = shaders_.find(lower(textureName));
    const GameShader* entry = shader != shaders_.end() ? &shader->second : nullptr;
    if (entry && entry->nodraw) {
        log << "Level material: " << textureName << " (not drawn)" << std::endl;
        return nullptr;
    }
    const std::string image = findTextureImage(textureName, entry);
    Texture* texture = image.empty() ? nullptr : imageTexture(image);
    if (texture)
        log << "Level material: " << textureName << " from " << image << std::endl;
    else
        log << "Level material: " << textureName << " (no image)" << std::endl;
    const bool fromImage = texture != nullptr;
    if (!texture) texture = checkerTexture();

    Material* material = new Material(textureManager_);
    material->name = textureName;
    material->transparent = seeThrough(entry);
    material->program = program(log);
    material->ownsProgram = false;
    material->addTexture(texture, "base");
    if (fromImage) imageMaterials_[image].push_back(material);
    made_[textureName] = material;
    imageOf_[material] = fromImage ? image : std::string();
    material->addUniform(UniformBinding("imageAlpha", material->transparent ? &imageAlphaOn : &imageAlphaOff));
    // With imageAlpha 0 the program writes alpha mix(1, a, 0), exactly 1,
    // discards nothing and leaves depth alone.
    material->opaqueOutput = !material->transparent;
    materialManager_->materials.push_back(material);
    return material;
}

glShader* LevelMaterials::program(std::ostream& log) {
    if (program_ || programTried_) return program_;
    programTried_ = true;
    glShader* shader = new glShader();
    glShaderObject* objects[2] = {new aVertexShader(), new aFragmentShader()};
    const char* sources[2] = {kLevelMaterialVertexSource, kFragmentSource};
    for (int i = 0; i < 2; ++i) {
        objects[i]->source = const_cast<char*>(sources[i]);
        objects[i]->ownsSource = false;
        objects[i]->compile();
        if (!objects[i]->compiled) {
            const char* text = objects[i]->getCompilerLog();
            log << "Level material shader log:\n" << (text ? text : "") << std::endl;
        }
        shader->addObject(objects[i]);
        materialManager_->shaderObjects.push_back(objects[i]);
    }
    if (!shader->link()) {
        const char* text = shader->getLinkerLog();
        log << "Level material program log:\n" << (text ? text : "") << std::endl;
    }
    materialManager_->sharedPrograms.push_back(shader);
    program_ = shader;
    return program_;
}

Texture* LevelMaterials::imageTexture(const std::string& image) {
    const auto known = images_.find(image);
    if (known != images_.end()) return known->second;
    Texture* texture = textureManager_->loadTexture(image);
    images_[image] = texture;
    return texture;
}

ReloadCounts LevelMaterials::reloadImages() {
    ReloadCounts counts;
    for (auto& entry : imageMaterials_) {
        const std::vector<Material*>& materials = entry.second;
        Texture*& current = images_[entry.first];
        bool anyBound = false;
        for (const Material* material : materials) anyBound = anyBound || material->bound;
        Texture* fresh = anyBound ? nullptr : textureManager_->loadTexture(entry.first);
        if (!fresh) {
            counts.failed += static_cast<int>(materials.size());
            continue;
        }
        for (Material* material : materials) replaceTexture(*material, current, fresh);
        textureManager_->deleteTexture(current);
        current = fresh;
        counts.reloaded += static_cast<int>(materials.size());
    }
    return counts;
}

ReloadCounts LevelMaterials::reloadShaderFiles(std::ostream& log) {
    ReloadCounts counts;
    if (!shadersRead_) return counts;
    shaderFiles_.clear();
    shaders_ = readGameShaderFiles(log, &shaderFiles_);
    for (const auto& made : made_) {
        Material* material = made.second;
        const auto shader = shaders_.find(lower(made.first));
        const GameShader* entry = shader != shaders_.end() ? &shader->second : nullptr;
        const bool transparent = seeThrough(entry);
        const std::string image = findTextureImage(made.first, entry);
        std::string& current = imageOf_[material];
        const bool imageChanged = image != current;
        if (!imageChanged && transparent == material->transparent) continue;
        Texture* fresh = nullptr;
        if (imageChanged && !image.empty()) fresh = imageTexture(image);
        if (material->bound || (imageChanged && !image.empty() && !fresh)) {
            ++counts.failed;
            continue;
        }
        if (imageChanged) {
            replaceTexture(*material, current.empty() ? checkerTexture() : images_[current],
                           fresh ? fresh : checkerTexture());
            if (!current.empty()) {
                std::vector<Material*>& drawn = imageMaterials_[current];
                drawn.erase(std::remove(drawn.begin(), drawn.end(), material), drawn.end());
            }
            if (fresh) imageMaterials_[image].push_back(material);
            current = fresh ? image : std::string();
        }
        material->transparent = transparent;
        material->opaqueOutput = !transparent;
        for (UniformBinding& binding : material->uniforms)
            if (binding.name == "imageAlpha") binding.value = transparent ? &imageAlphaOn : &imageAlphaOff;
        material->invalidate();
        ++counts.reloaded;
    }
    return counts;
}

Texture* LevelMaterials::checkerTexture() {
    if (checker_) return checker_;
    TextureParams params = defaultParams;
    params.format = GL_RGB;
    params.internalFormat = GL_RGB;
    params.width = kCheckerSize;
    params.height = kCheckerSize;
    std::vector<uint8_t> pixels(size_t(kCheckerSize) * kCheckerSize * 3);
    for (int y = 0; y < kCheckerSize; ++y)
        for (int x = 0; x < kCheckerSize; ++x) {
            const uint8_t grey = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 ? 112 : 144;
            uint8_t* p = &pixels[(size_t(y) * kCheckerSize + x) * 3];
            p[0] = p[1] = p[2] = grey;
        }
    checker_ = textureManager_->createTexture("level material checker", params);
    checker_->upload(pixels.data());
    return checker_;
}

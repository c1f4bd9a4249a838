#include "renderer/levelmaterials.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <utility>

#include "gameshaders/shaderfile.h"
#include "gameshaders/shaderprogram.h"
#include "renderer/gamematerial.h"
#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"
#include "system/text.h"
#include "system/vfs.h"

namespace {

constexpr int kCheckerSize = 64;
constexpr int kCheckerSquare = 8;
// The implicit shader's image when a texture has none: never a file name, as
// it starts with a character no search path gives.
const char kCheckerImage[] = "*checker";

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

}  // namespace

std::string findTextureImage(const std::string& textureName) {
    for (const char* extension : {".tga", ".jpg"}) {
        const std::string found = existing(textureName + extension);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::string findStageImage(const std::string& image) {
    if (image.empty()) return std::string();
    std::string found = existing(image);
    if (!found.empty()) return found;
    const std::string stem = withoutExtension(image);
    for (const char* extension : {".tga", ".jpg"}) {
        found = existing(stem + extension);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::map<std::string, FoundShader> readGameShaderFiles(std::ostream& log, std::vector<std::string>* files) {
    std::map<std::string, FoundShader> shaders;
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
        for (const GameShader& shader : file.shaders) shaders.emplace(lower(shader.name), FoundShader{shader, name});
    }
    return shaders;
}

LevelMaterials::LevelMaterials(TextureManager* textureManager, MaterialManager* materialManager)
    : textureManager_(textureManager), materialManager_(materialManager) {}

LevelMaterials::~LevelMaterials() = default;

const GameShader* LevelMaterials::shaderNamed(const std::string& name) const {
    const auto found = shaders_.find(lower(name));
    return found != shaders_.end() ? &found->second.shader : nullptr;
}

void LevelMaterials::readShaders(std::ostream& log) {
    shaderFiles_.clear();
    shaders_ = readGameShaderFiles(log, &shaderFiles_);
    shadersRead_ = true;
}

std::vector<std::string> LevelMaterials::sourceFiles() const {
    std::vector<std::string> files = shaderFiles_;
    std::set<std::string> images;
    for (const Made& made : made_)
        if (made.uses) images.insert(made.uses->files.begin(), made.uses->files.end());
    for (const std::string& image : images)
        if (std::find(files.begin(), files.end(), image) == files.end()) files.push_back(image);
    return files;
}

Material* LevelMaterials::materialFor(const std::string& textureName, std::ostream& log) {
    if (!shadersRead_) readShaders(log);
    Made made;
    const auto shader = shaders_.find(lower(textureName));
    if (shader != shaders_.end()) {
        const GameShader& found = shader->second.shader;
        if (found.nodraw || (found.stages.empty() && !found.sky)) {
            log << "Level material: " << textureName << " (not drawn)" << std::endl;
            return nullptr;
        }
        log << "Level material: " << textureName << " from " << shader->second.file << " ("
            << found.stages.size() << (found.stages.size() == 1 ? " stage)" : " stages)") << std::endl;
        made.shader = found;
    } else {
        made.implicit = true;
        made.image = findTextureImage(textureName);
        if (!made.image.empty() && !image(made.image, false, nullptr)) made.image.clear();
        if (!made.image.empty())
            log << "Level material: " << textureName << " from " << made.image << std::endl;
        else
            log << "Level material: " << textureName << " (no image)" << std::endl;
        made.shader = implicitShader(textureName, made.image.empty() ? kCheckerImage : made.image, false);
    }
    Material* standIn = new Material(textureManager_);
    standIn->name = textureName;
    materialManager_->materials.push_back(standIn);
    made.standIn = standIn;
    install(made, build(made));
    made_.push_back(made);
    return standIn;
}

LevelMaterials::Built LevelMaterials::build(const Made& made) {
    Built built;
    built.uses = std::make_shared<ImageUses>();
    GameMaterialSources sources;
    sources.textureManager = textureManager_;
    sources.materialManager = materialManager_;
    sources.program = [this](const GeneratedProgram& text) { return program(text); };
    // Held by the game materials, which may ask for images until they go.
    const std::shared_ptr<ImageUses> uses = built.uses;
    sources.image = [this, uses](const std::string& name, bool clamped) { return image(name, clamped, uses.get()); };
    sources.white = whiteTexture();
    sources.lightmapSlot = lightmapSlot;
    sources.time = time ? time : &zero_;
    sources.eye = &eye;
    GameShader shader = made.shader;
    if (made.implicit) shader = implicitShader(made.standIn->name, made.image.empty() ? kCheckerImage : made.image, false);
    // The far box is looked up when the sky is first drawn; its names are
    // known now, so that its images are watched from the start.
    if (shader.sky && !shader.farBox.empty())
        for (const char* side : {"_rt", "_lf", "_bk", "_ft", "_up", "_dn"}) {
            const std::string& found = resolve(shader.farBox + side);
            if (!found.empty()) built.uses->files.insert(found);
        }
    games_.emplace_back(new GameMaterial(shader, sources));
    games_.back()->id = nextId_++;
    built.game = games_.back().get();
    if (made.implicit) {
        GameShader vertexLit =
            implicitShader(made.standIn->name, made.image.empty() ? kCheckerImage : made.image, true);
        games_.emplace_back(new GameMaterial(vertexLit, sources));
        games_.back()->id = nextId_++;
        built.vertexLit = games_.back().get();
    }
    return built;
}

void LevelMaterials::install(Made& made, const Built& built) {
    made.standIn->game = built.game;
    made.standIn->gameVertexLit = built.vertexLit;
    made.uses = built.uses;
}

std::string LevelMaterials::unsound(const Built& built, const Made& made, const std::set<Texture*>& stale) {
    const std::pair<GameMaterial*, const GameMaterial*> successions[2] = {
        {built.game, made.standIn->game}, {built.vertexLit, made.standIn->gameVertexLit}};
    for (const auto& succession : successions) {
        if (!succession.first || !succession.second) continue;
        // Made now rather than at the next frame's draw, where a pass
        // without a program would be drawn untextured.
        for (const auto& variant : succession.second->madeVariants())
            for (const GamePass& pass : succession.first->passes(variant.first, variant.second))
                if (!pass.material || !pass.material->program) return "a program did not build";
    }
    for (Texture* texture : built.uses->textures)
        if (stale.count(texture)) return "an image no longer decodes";
    return std::string();
}

void LevelMaterials::dropGameMaterial(GameMaterial* material) {
    if (!material) return;
    for (Material* pass : material->madeMaterials()) {
        materialManager_->materials.remove(pass);
        delete pass;
    }
    for (auto it = games_.begin(); it != games_.end(); ++it)
        if (it->get() == material) {
            games_.erase(it);
            break;
        }
}

ReloadCounts LevelMaterials::rebuildAll(const std::set<Texture*>& stale, std::ostream& log) {
    ReloadCounts counts;
    for (Made& made : made_) {
        GameMaterial* old = made.standIn->game;
        GameMaterial* oldVertexLit = made.standIn->gameVertexLit;
        const Built built = build(made);
        const std::string why = unsound(built, made, stale);
        if (!why.empty()) {
            dropGameMaterial(built.game);
            dropGameMaterial(built.vertexLit);
            log << "Level material " << made.standIn->name << " kept as it was: " << why << std::endl;
            ++counts.failed;
            continue;
        }
        install(made, built);
        dropGameMaterial(old);
        dropGameMaterial(oldVertexLit);
        ++counts.reloaded;
    }
    freeRetiredTextures();
    return counts;
}

void LevelMaterials::followShaderFiles(std::ostream& log) {
    readShaders(log);
    for (Made& made : made_) {
        if (made.implicit) continue;
        const auto shader = shaders_.find(lower(made.standIn->name));
        // A shader taken out of the files keeps drawing as it was.
        if (shader != shaders_.end()) made.shader = shader->second.shader;
    }
    resolved_.clear();  // images may have moved with the shaders
}

ReloadCounts LevelMaterials::reload(std::ostream& log) {
    if (!shadersRead_) return ReloadCounts();
    followShaderFiles(log);
    std::set<Texture*> stale;
    decodeImagesAgain(stale);
    return rebuildAll(stale, log);
}

ReloadCounts LevelMaterials::reloadShaderFiles(std::ostream& log) {
    if (!shadersRead_) return ReloadCounts();
    followShaderFiles(log);
    return rebuildAll(std::set<Texture*>(), log);
}

ReloadCounts LevelMaterials::reloadImages() {
    std::set<Texture*> stale;
    const ReloadCounts counts = decodeImagesAgain(stale);
    rebuildAll(stale, std::cout);
    return counts;
}

ReloadCounts LevelMaterials::decodeImagesAgain(std::set<Texture*>& stale) {
    // An image that no longer decodes keeps its old texture, so a file
    // caught half written does not blank the surfaces drawn with it.
    ReloadCounts counts;
    for (auto& entry : images_) {
        Texture* fresh = loadImage(entry.first.first, entry.first.second);
        if (!fresh) {
            if (entry.second) stale.insert(entry.second);
            ++counts.failed;
            continue;
        }
        // Still held by the materials on screen until they are replaced.
        if (entry.second) retired_.push_back(entry.second);
        entry.second = fresh;
        ++counts.reloaded;
    }
    return counts;
}

void LevelMaterials::freeRetiredTextures() {
    std::set<Texture*> held;
    for (const Made& made : made_)
        if (made.uses) held.insert(made.uses->textures.begin(), made.uses->textures.end());
    std::vector<Texture*> kept;
    for (Texture* texture : retired_) {
        if (held.count(texture))
            kept.push_back(texture);
        else
            textureManager_->deleteTexture(texture);
    }
    retired_ = kept;
}

const std::string& LevelMaterials::resolve(const std::string& name) {
    auto found = resolved_.find(name);
    if (found == resolved_.end()) {
        found = resolved_.emplace(name, findStageImage(name)).first;
        // Once per name: the stage draws white in its place.
        if (found->second.empty()) std::cout << "Shader image not found: " << name << std::endl;
    }
    return found->second;
}

Texture* LevelMaterials::loadImage(const std::string& path, bool clamped) {
    Texture* texture = textureManager_->loadTexture(path);
    if (!texture) return texture;
    glBindTexture(GL_TEXTURE_2D, texture->id);
    // A level's surfaces run far into the distance at grazing angles: read
    // from the base level alone, their detail sparkles into noise. The
    // mipmaps are made at upload; a minified read takes the nearest one
    // (blending two as well cost a third of a frame on llvmpipe).
    texture->params.minFilter = GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    if (clamped) {
        texture->params.wrapS = GL_CLAMP_TO_EDGE;
        texture->params.wrapT = GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Texture* LevelMaterials::image(const std::string& name, bool clamped, ImageUses* uses) {
    if (name == kCheckerImage) return checkerTexture();
    const std::string path = resolve(name);
    if (path.empty()) return nullptr;
    const auto key = std::make_pair(path, clamped);
    auto known = images_.find(key);
    if (known == images_.end()) known = images_.emplace(key, loadImage(path, clamped)).first;
    if (uses) {
        uses->files.insert(path);
        if (known->second) uses->textures.insert(known->second);
    }
    return known->second;
}

glShader* LevelMaterials::program(const GeneratedProgram& generated) {
    GeneratedProgram text = generated;
    if (editProgramText) editProgramText(text);
    const std::string key = text.vertexSource + '\0' + text.fragmentSource;
    const auto known = programs_.find(key);
    if (known != programs_.end()) return known->second;
    const auto start = std::chrono::steady_clock::now();
    glShader* shader = new glShader();
    glShaderObject* objects[2] = {new aVertexShader(), new aFragmentShader()};
    texts_.push_back(text.vertexSource);
    const std::string* sources[2] = {&texts_.back(), nullptr};
    texts_.push_back(text.fragmentSource);
    sources[1] = &texts_.back();
    bool sound = true;
    for (int i = 0; i < 2; ++i) {
        objects[i]->source = const_cast<char*>(sources[i]->c_str());
        objects[i]->ownsSource = false;
        objects[i]->compile();
        if (!objects[i]->compiled) {
            sound = false;
            const char* log = objects[i]->getCompilerLog();
            std::cout << "Game shader program log:\n" << (log ? log : "") << std::endl;
        }
        shader->addObject(objects[i]);
        materialManager_->shaderObjects.push_back(objects[i]);
    }
    if (!shader->link()) {
        sound = false;
        const char* log = shader->getLinkerLog();
        std::cout << "Game shader program log:\n" << (log ? log : "") << std::endl;
    }
    materialManager_->sharedPrograms.push_back(shader);
    programs_[key] = sound ? shader : nullptr;
    compileMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return programs_[key];
}

Texture* LevelMaterials::whiteTexture() {
    if (white_) return white_;
    TextureParams params = defaultParams;
    params.format = GL_RGBA;
    params.internalFormat = GL_RGBA;
    params.width = 1;
    params.height = 1;
    static const uint8_t white[4] = {255, 255, 255, 255};
    white_ = textureManager_->createTexture("level material white", params);
    white_->upload(white);
    return white_;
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

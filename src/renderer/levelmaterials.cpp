/*
 * Turns level texture names into game materials and later rebuilds those materials behind surfaces
 * that stay put. surfaceFor looks a name up in shaders_, falls back to an implicit shader over the
 * texture's own image, and records the recipe in made_. build turns a recipe into materials held
 * in games_, which draw their programs and images from the two shared caches. The reload calls
 * update the recipes, the images or both, then rebuildAll builds successors, has unsound judge
 * them, and swaps or drops. Caches are trimmed only after the whole pass, when games_ holds just
 * what surfaces draw with.
 */
#include "renderer/levelmaterials.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "gameshaders/shaderfile.h"
#include "renderer/gamematerial.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "system/text.h"
#include "system/vfs.h"

// Reads each file whole, parses it and merges its shaders into one map keyed by lower-case name. A
// file that cannot be read is skipped and the rest still load.
std::map<std::string, FoundShader> readGameShaderFiles(std::ostream& log, std::vector<std::string>* files) {
    std::map<std::string, FoundShader> shaders;
    std::string folder;
    // Without a scripts folder the result is an empty map and nothing is logged, so every texture
    // then takes the implicit path.
    if (!vfsResolve("scripts", folder)) return shaders;
    for (const std::string& entry : vfsListFolder(folder)) {
        if (!endsWithLower(entry, ".shader")) continue;
        const std::string name = folder + "/" + entry;
        // Listed before the read, so a file that fails to read is still among the names reported
        // to the caller.
        if (files) files->push_back(name);
        std::vector<uint8_t> bytes;
        const VfsStatus status = vfsReadFile(name, bytes);
        if (status != VfsStatus::Ok) {
            // A listed entry that has vanished or is not a regular file is passed over silently;
            // other failures get a line.
            if (status != VfsStatus::NotFound && status != VfsStatus::NotRegular)
                log << "Shader file " << name << ": " << vfsStatusText(status) << std::endl;
            continue;
        }
        const ShaderFile file = readShaderFile(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!file.problems.empty()) {
            // The first problem is printed in full and the rest are counted: with 3 problems kept
            // and moreProblems at 2, the line ends "(and 4 more problems)".
            const size_t more = file.problems.size() - 1 + file.moreProblems;
            log << "Shader file " << name << ": " << file.problems.front();
            if (more > 0) log << " (and " << more << " more problems)";
            log << std::endl;
        }
        const std::string skipped = skippedKeywordsLine(name, file);
        if (!skipped.empty()) log << skipped << std::endl;
        // emplace leaves an existing key alone, which is what makes the first shader of a name
        // win, both within a file and across files.
        for (const GameShader& shader : file.shaders) shaders.emplace(lower(shader.name), FoundShader{shader, name});
    }
    return shaders;
}

LevelMaterials::LevelMaterials(TextureManager* textureManager, MaterialManager* materialManager)
    : textureManager_(textureManager),
      materialManager_(materialManager),
      programs_(materialManager),
      images_(textureManager) {}

// Defined here because games_ holds unique_ptrs to GameMaterial, which the header only declares;
// destroying them needs the complete type.
LevelMaterials::~LevelMaterials() = default;

// The pointer leads into shaders_, so it must not be kept across a reload that reads the shader
// files again.
const GameShader* LevelMaterials::shaderNamed(const std::string& name) const {
    const auto found = shaders_.find(lower(name));
    return found != shaders_.end() ? &found->second.shader : nullptr;
}

// Replaces the whole map, and discards lines still held from an earlier read, since they describe
// files that have now been read again. The flag is set even when no shader was found, so
// surfaceFor does not search again.
void LevelMaterials::readShaders(std::ostream& log) {
    heldShaderLines_.clear();
    shaderFiles_.clear();
    shaders_ = readGameShaderFiles(log, &shaderFiles_);
    shadersRead_ = true;
}

// Shader files come first in the order read, then image names, sorted and without repeats because
// they pass through a set.
std::vector<std::string> LevelMaterials::sourceFiles() const {
    std::vector<std::string> files = shaderFiles_;
    std::set<std::string> images;
    for (const std::unique_ptr<GameMaterial>& game : games_) images.insert(game->files().begin(), game->files().end());
    for (const std::string& image : images)
        if (std::find(files.begin(), files.end(), image) == files.end()) files.push_back(image);
    return files;
}

void LevelMaterials::prefetchImages(const std::vector<std::string>& textureNames) {
    if (!shadersRead_) {
        std::ostringstream lines;
        readShaders(lines);
        heldShaderLines_ = lines.str();
    }
    // In the order surfaceFor will ask for them; the far boxes, asked for at
    // the first frame, last.
    std::vector<std::pair<std::string, bool>> images, farBoxes;
    for (const std::string& name : textureNames) {
        const auto shader = shaders_.find(lower(name));
        if (shader == shaders_.end()) {
            images.emplace_back(findTextureImage(name), false);
            continue;
        }
        const GameShader& found = shader->second.shader;
        // The same test as in surfaceFor; the two must stay in step, or images would be decoded
        // for surfaces that are never made.
        if (found.nodraw || (found.stages.empty() && !found.sky)) continue;
        const std::vector<std::pair<std::string, bool>> stages = gameShaderStageImages(found);
        const std::vector<std::pair<std::string, bool>> farBox = gameShaderFarBoxImages(found);
        images.insert(images.end(), stages.begin(), stages.end());
        farBoxes.insert(farBoxes.end(), farBox.begin(), farBox.end());
    }
    images.insert(images.end(), farBoxes.begin(), farBoxes.end());
    images_.prefetch(images);
}

// Each call that draws makes a new surface; a repeated name is not looked up in made_. The
// returned pointer survives growth of made_ because the surface is allocated on its own and only
// its owner moves. A texture that is not drawn leaves no entry, so later reloads do not consider
// it.
LevelSurface* LevelMaterials::surfaceFor(const std::string& textureName, std::ostream& log) {
    if (!shadersRead_) readShaders(log);
    if (!heldShaderLines_.empty()) {
        log << heldShaderLines_;
        heldShaderLines_.clear();
    }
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
        // A copy, not a pointer: shaders_ is replaced on reload, and a shader that has left the
        // files must still be there to rebuild from.
        made.shader = found;
    } else {
        made.implicit = true;
        made.image = findTextureImage(textureName);
        // An image that yields no texture is treated as absent: the name is cleared, so build uses
        // the checker and the log says there is no image.
        if (!made.image.empty() && !images_.texture(made.image, false)) made.image.clear();
        if (!made.image.empty())
            log << "Level material: " << textureName << " from " << made.image << std::endl;
        else
            log << "Level material: " << textureName << " (no image)" << std::endl;
    }
    made.surface = std::make_unique<LevelSurface>();
    made.surface->name = textureName;
    // build reads the surface's name, so the surface must exist and be named by this point.
    const Built built = build(made);
    made.surface->game = built.game;
    made.surface->vertexLit = built.vertexLit;
    made_.push_back(std::move(made));
    return made_.back().surface.get();
}

// The callbacks capture the addresses of the member caches, which the deleted copy operations keep
// from moving to another object. lightmapSlot and time are read as they stand now, so setting them
// later does not affect materials already made; eye goes in by address.
GameMaterial* LevelMaterials::makeGameMaterial(const GameShader& shader) {
    GameMaterialSources sources;
    sources.textureManager = textureManager_;
    sources.materialManager = materialManager_;
    GameProgramCache* programs = &programs_;
    GameImageCache* images = &images_;
    sources.program = [programs](const GeneratedProgram& text) { return programs->program(text); };
    sources.image = [images](const std::string& name, bool clamped) { return images->texture(name, clamped); };
    sources.resolve = [images](const std::string& name) { return images->resolve(name); };
    sources.white = images_.white();
    sources.lightmapSlot = lightmapSlot;
    sources.time = time ? time : &zero_;
    sources.eye = &eye;
    games_.push_back(std::make_unique<GameMaterial>(shader, sources));
    // The game-face phase keeps a table by id: ids of dropped materials are
    // handed out again, so the table stays as large as what is drawn.
    if (!freeIds_.empty()) {
        // Last freed, first reused: if ids 0 to 2 are out and 1 is dropped, the next material gets
        // 1 and the one after it 3.
        games_.back()->id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        games_.back()->id = nextId_++;
    }
    return games_.back().get();
}

// An implicit recipe gives two materials, one for lightmapped faces and one for vertex-lit meshes.
// A shader from the files gives one, and vertexLit stays null.
LevelMaterials::Built LevelMaterials::build(const Made& made) {
    Built built;
    const std::string& name = made.surface->name;
    const std::string image = made.image.empty() ? kCheckerImage : made.image;
    built.game = makeGameMaterial(made.implicit ? implicitShader(name, image, false) : made.shader);
    if (made.implicit) built.vertexLit = makeGameMaterial(implicitShader(name, image, true));
    return built;
}

// Compares each new material with the one it would succeed. Asking for the old one's variants
// makes those passes in the new one, so a program failure shows up while the old material is still
// in place.
std::string LevelMaterials::unsound(const Built& built, const Made& made, const std::set<Texture*>& stale) {
    const std::pair<GameMaterial*, const GameMaterial*> successions[2] = {
        {built.game, made.surface->game}, {built.vertexLit, made.surface->vertexLit}};
    for (const auto& succession : successions) {
        if (!succession.first || !succession.second) continue;
        // Made now rather than at the next frame's draw, where a pass
        // without a program would be drawn untextured.
        for (const auto& variant : succession.second->madeVariants())
            for (const GamePass& pass : succession.first->passes(variant.first, variant.second))
                if (!pass.material || !pass.material->program) return "a program did not build";
    }
    for (const GameMaterial* game : {built.game, built.vertexLit}) {
        if (!game) continue;
        for (const Texture* texture : game->textures())
            if (stale.count(const_cast<Texture*>(texture))) return "an image no longer decodes";
    }
    return std::string();
}

// Accepts null, since vertexLit often is. Pass materials are taken off the manager's list before
// being deleted, because the manager deletes whatever is still listed in its destroy. Programs and
// textures may be shared, so they are left to freeUnused.
void LevelMaterials::dropGameMaterial(GameMaterial* material) {
    if (!material) return;
    for (Material* pass : material->madeMaterials()) {
        materialManager_->materials.remove(pass);
        delete pass;
    }
    for (auto it = games_.begin(); it != games_.end(); ++it)
        if (it->get() == material) {
            // The id has to be read before the erase, which destroys the material.
            freeIds_.push_back(material->id);
            games_.erase(it);
            break;
        }
}

void LevelMaterials::freeUnused() {
    std::set<const glShader*> programs;
    std::set<const Texture*> textures;
    for (const std::unique_ptr<GameMaterial>& game : games_) {
        // Kept in a local so that both iterators below come from the same set.
        const std::set<const glShader*> used = game->programs();
        programs.insert(used.begin(), used.end());
        textures.insert(game->textures().begin(), game->textures().end());
    }
    programs_.keepOnly(programs);
    images_.freeReplaced(textures);
}

ReloadCounts LevelMaterials::rebuildAll(const std::set<Texture*>& stale, std::ostream& log) {
    ReloadCounts counts;
    for (Made& made : made_) {
        LevelSurface& surface = *made.surface;
        const Built built = build(made);
        const std::string why = unsound(built, made, stale);
        if (!why.empty()) {
            // The rejected pair goes, and its ids return to the free list; the surface was never
            // pointed at it.
            dropGameMaterial(built.game);
            dropGameMaterial(built.vertexLit);
            log << "Level material " << surface.name << " kept as it was: " << why << std::endl;
            ++counts.failed;
            continue;
        }
        GameMaterial* old = surface.game;
        GameMaterial* oldVertexLit = surface.vertexLit;
        // The successor takes its place in the order of draws, and its id.
        if (built.game && old) std::swap(built.game->id, old->id);
        // Swapping before the drop decides which id is freed: with old id 4 and new id 9, the
        // successor ends up with 4 and dropping the old one releases 9.
        if (built.vertexLit && oldVertexLit) std::swap(built.vertexLit->id, oldVertexLit->id);
        surface.game = built.game;
        surface.vertexLit = built.vertexLit;
        // Dropped only once the surface points at the successors, so it never refers to a deleted
        // material.
        dropGameMaterial(old);
        dropGameMaterial(oldVertexLit);
        ++counts.reloaded;
    }
    freeUnused();
    return counts;
}

// Updates the recipes only; the caller must follow with rebuildAll for anything drawn to change.
void LevelMaterials::followShaderFiles(std::ostream& log) {
    readShaders(log);
    for (Made& made : made_) {
        // A surface made with the implicit shader keeps it, even if the files now define a shader
        // of its name.
        if (made.implicit) continue;
        const auto shader = shaders_.find(lower(made.surface->name));
        // A shader taken out of the files keeps drawing as it was.
        if (shader != shaders_.end()) made.shader = shader->second.shader;
    }
    images_.forgetNames();  // images may have moved with the shaders
}

ReloadCounts LevelMaterials::reload(std::ostream& log) {
    if (!shadersRead_) return ReloadCounts();
    followShaderFiles(log);
    std::set<Texture*> stale;
    // Must come before rebuildAll, which rejects successors that use a texture collected in stale.
    images_.refresh(stale);
    return rebuildAll(stale, log);
}

ReloadCounts LevelMaterials::reloadShaderFiles(std::ostream& log) {
    if (!shadersRead_) return ReloadCounts();
    followShaderFiles(log);
    // No image was read again, so the stale set is empty and only a missing program can keep an
    // old material.
    return rebuildAll(std::set<Texture*>(), log);
}

ReloadCounts LevelMaterials::reloadImages() {
    std::set<Texture*> stale;
    const ReloadCounts counts = images_.refresh(stale);
    // The material counts are dropped because this call reports images; with no log passed in,
    // lines about materials kept go to standard output.
    rebuildAll(stale, std::cout);
    return counts;
}

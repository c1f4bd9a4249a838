/*
 * Turns a level file's bytes into GL buffers, textures and materials, and draws the scheduled
 * faces frame by frame. Loading works in a fixed order: lumps are validated, brush entities and
 * item models are added to the level's own arrays, patches are tessellated, then come materials,
 * face facts and the vertex upload. A frame schedules faces from the view's cluster, moves the
 * movers to the clock's time, marks what lies outside the frustum and hands the schedule to a view
 * mode, the script passes or the game's shaders. Faces, their bounds, their facts and their
 * textures are parallel arrays joined by index, so whatever appends a face or a texture has to run
 * before the arrays derived from them are sized. Material pointers rest on a store that a
 * succeeding level takes over whole.
 */
#include "bsp/bsplevel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "bsp/bspwriter.h"
#include "bsp/entities.h"
#include "bsp/facebounds.h"
#include "bsp/items.h"
#include "bsp/lightgrid.h"
#include "bsp/md3.h"
#include "bsp/fogvolumes.h"
#include "bsp/leveldrawstate.h"
#include "bsp/spritequads.h"
#include "renderer/gamematerial.h"
#include "renderer/levelmaterials.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"
#include "system/errorbox.h"
#include "system/vfs.h"

namespace {

// Faces that may be drawn with a lightmap: polygons, and meshes and patches
// while curved surfaces are on.
bool mayBeDrawn(const BspFace& face) {
    // Goes by the type alone, so a patch whose tessellation failed still counts; the worst that
    // follows is a white lightmap made without need.
    return face.type == FACE_POLYGON || face.type == FACE_MESH || face.type == FACE_PATCH;
}

// The product GL applies to a vertex: projection x modelview.
Matrix4 currentClipMatrix() {
    // Reads back whatever matrices GL holds at this moment, so the camera's have to be loaded
    // before a culled frame is drawn.
    Matrix4 projection, modelview;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    return projection * modelview;
}

}  // namespace

// Keeps the settings twice: as given, and with each null pointer replaced by a member of this
// level. The rest of the class can then dereference settings_ without a check, while loadSuccessor
// passes on the given ones, so that a successor does not point into a level about to be destroyed.
BspLevel::BspLevel(TextureManager* textureManager, MaterialManager* materialManager,
                   const LevelDrawSettings& settings)
    : textureManager_(textureManager),
      materialManager_(materialManager),
      givenSettings_(settings),
      settings_(settings) {
    if (!settings_.wireframe) settings_.wireframe = &ownWireframe_;
    if (!settings_.divisions) settings_.divisions = &ownDivisions_;
    if (!settings_.manipX) settings_.manipX = &ownManipX_;
    if (!settings_.manipY) settings_.manipY = &ownManipY_;
    if (!settings_.curvedSurfaces) settings_.curvedSurfaces = &ownCurvedSurfaces_;
}

// clear puts the lightmap slot back into the store, so the slot goes with the members. A GL
// context must still be current, because the sprite buffer is deleted here.
BspLevel::~BspLevel() { clear(); }

// Empties the level for another load. The lightmap textures are merely forgotten here; deleting
// them through the manager is left to releaseLightmapTextures.
void BspLevel::clear() {
    // Materials of an earlier load still hold the lightmap slot: it stays.
    std::unique_ptr<Texture> slot = std::move(store_.lightmapSlot);
    // Assigning an empty store frees the owned materials and the material maker, hence the slot is
    // moved out first and put back after.
    store_ = LevelMaterialStore();
    store_.lightmapSlot = std::move(slot);
    textureMaterials.clear();
    lightmapTextures.clear();
    whiteLightmap = nullptr;
    data = BspLevelData();
    faceFacts.clear();
    patches = TessellatedPatches();
    bounds.clear();
    culled_.clear();
    drawnFaces.clear();
    drawnFacesWords = 0;
    batched_.release();
    gameFaces_.release();
    viewModes_.release();
    faceClusters_.clear();
    fogs.clear();
    brushes = BrushEntities();
    movingBrushes_.clear();
    brushFaces_.clear();
    entityFaces_.clear();
    // Makes the next draw place the movers even if the clock shows the very time of the last
    // placement.
    brushesPlaced_ = false;
    if (spriteBuffer_) glDeleteBuffers(1, &spriteBuffer_);
    spriteBuffer_ = 0;
}

// Loads another level beside this one. A refused file leaves this level whole, because its store
// is taken after the last check that can fail. After a success the store is gone, with the
// lightmap slot that drawFace dereferences, so this level must not be drawn again.
std::unique_ptr<BspLevel> BspLevel::loadSuccessor(const std::string& path) {
    auto next = std::make_unique<BspLevel>(textureManager_, materialManager_, givenSettings_);
    next->options = options;
    next->rejectDamaged = true;
    next->predecessor_ = this;
    if (!next->load(path)) return nullptr;
    // The link matters during load alone; cleared, it cannot dangle once the older level is
    // destroyed.
    next->predecessor_ = nullptr;
    return next;
}

// Deletes the textures through their manager and drops the pointers with them, so that
// drawResources hands out none that dangle.
void BspLevel::releaseLightmapTextures() {
    for (Texture* texture : lightmapTextures) textureManager_->deleteTexture(texture);
    lightmapTextures.clear();
    if (whiteLightmap) textureManager_->deleteTexture(whiteLightmap);
    whiteLightmap = nullptr;
}

// Reads the file and leaves the rest to the overload below. A false return from here has changed
// nothing: what is loaded already stays as it was.
bool BspLevel::load(const std::string& path) {
    // Through the search path: a folder, a link or a device is no level file.
    std::vector<uint8_t> bytes;
    const VfsStatus status = vfsReadFile(path, bytes);
    switch (status) {
        case VfsStatus::NotFound:
        case VfsStatus::NotRegular:
            // A level that went away while the viewer runs is a line, not a
            // box that stops the frames until it is answered.
            if (rejectDamaged) {
                std::cout << "BSP file " << path << ": " << vfsStatusText(status) << std::endl;
                return false;
            }
            showErrorBox("Could not find BSP file!");
            return false;
        case VfsStatus::TooLarge:
        case VfsStatus::ReadError:
            // Part of a level is no level: refused rather than drawn cut short.
            std::cout << "BSP file " << path << ": read error (" << vfsReadError() << ")" << std::endl;
            return false;
        case VfsStatus::Ok:
            break;
    }
    return load(path, std::move(bytes));
}

// Takes over the buffer and frees it midway. Without rejectDamaged, damage is reported but loading
// goes on; with it, one damaged lump is enough to refuse the file. Nothing of the level is touched
// before clear, and no step after clear returns false.
bool BspLevel::load(const std::string& path, std::vector<uint8_t>&& bytes) {
    // Hundreds of names are looked up while a level loads (scripts, shader
    // images, models), most of them not found as written.
    const VfsListingHold listingsOnce;
    const BspFileBytes fileBytes{bytes.data(), bytes.size()};
    BspLevelData read;
    // Local, because the textures and lightmaps become GL objects and materials and their records
    // are not needed after the load. placeItems appends to the textures, so they are passed on as
    // they then stand.
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    int damage = readLevelFile(fileBytes, read, textures, lightmaps);
    Lump<char> entities;
    // Remembers that the entity lump was read early, so that it is not read, and its damage not
    // reported, a second time further down.
    const bool entitiesRead = rejectDamaged;
    if (rejectDamaged) {
        // Read ahead of its turn so that nothing is replaced before the whole
        // file is known to be sound.
        damage += !readLump(fileBytes, LUMP_ENTITIES, entities);
        if (damage > 0) {
            std::cout << "BSP file " << path << ": damaged or not a level file; not loaded" << std::endl;
            return false;
        }
    }
    // From here on the former level is gone; every check that can refuse the file has passed.
    clear();
    // What the predecessor's materials rest on, taken whole; it keeps none.
    if (predecessor_) store_ = std::exchange(predecessor_->store_, LevelMaterialStore());
    data = std::move(read);
    // Before the patches are tessellated from them.
    brightenVertexColours(data.vertexes.records);
    // Taken before item models append faces and textures. The closing line reports the file's own
    // faces, and loadMaterials tells the file's textures from the items' by this count.
    fileFaces_ = data.faces.num;
    fileTextures_ = textures.records.size();
    // Has to come before the prefetch, which wants the items' textures too, and before
    // tessellation, so that a patch of a door or platform is built from control points already
    // moved to rest.
    if (options.brushEntities) placeBrushEntities(fileBytes, textures);
    // Decoded on other cores while this thread reads on.
    prefetchLevelImages(textures);
    // Right after the validation's lines: a damaged patch is one more kind
    // of damage. Tessellated whether or not curved surfaces are on, so that
    // switching them on costs nothing.
    patches = tessellatePatches(data.faces.records, data.vertexes.records);
    reportPatchDamage(patches.damage);
    // Needs the tessellated vertices while they are still unplaced: the copies made here are what
    // later placements start from.
    keepMovingPatches();
    bounds = faceBounds(data, patches);
    // Movers have not been placed yet, so these boxes are in the model's stored coordinates, in
    // the order of moving.faces. moveBrushEntities turns and shifts them from here, never from an
    // already moved box.
    for (MovingBrush& moving : movingBrushes_) {
        moving.restBounds.clear();
        for (const int32_t f : moving.faces) moving.restBounds.push_back(bounds[static_cast<size_t>(f)]);
    }
    for (BspLightmap& lightmap : lightmaps.records) brightenLightmap(lightmap);
    if (!entitiesRead) readLump(fileBytes, LUMP_ENTITIES, entities);
    // Every lump is copied out: the file's bytes (several megabytes) make
    // room for the textures.
    std::vector<uint8_t>().swap(bytes);
    // fileBytes points at freed memory from here on; a lump that is needed has to be read above.
    data.entities = std::move(entities);
    std::cout << entityText(data.entities) << std::endl;
    std::cout << lightmaps.num << " Lightmaps, " << textures.num << " Textures Loaded" << std::endl;

    createLightmapTextures(path, lightmaps);
    if (!store_.lightmapSlot) {
        store_.lightmapSlot = std::make_unique<Texture>();
        store_.lightmapSlot->id = 0;
        store_.lightmapSlot->unit = 0;
    }
    loadMaterials(textures);
    // No decoding outlives the load (nor meets a search path changed after it).
    if (store_.levelMaterialMaker) store_.levelMaterialMaker->settleImages();

    // Sized by all faces, the appended item faces included, and not by the file's count.
    drawnFacesWords = drawnFacesWordCount(static_cast<int32_t>(data.faces.records.size()));
    drawnFaces.assign(static_cast<size_t>(drawnFacesWords), 0u);
    // Needs the patches and both material arrays; the sprite quads after it need the upload done,
    // since without ready buffers they are skipped.
    computeFaceFacts();
    batched_.upload(data, patches);
    uploadSpriteQuads();
    makeFogs();
    if (options.brushEntities) {
        // Counts the models with at least one face that has a material; the inner loop stops at
        // the first such face, and a model of trigger brushes adds nothing.
        int32_t drawn = 0;
        for (const BrushEntity& brush : brushes.entities) {
            const BspModel& model = data.models.records[static_cast<size_t>(brush.model)];
            bool draws = false;
            for (int32_t f = model.firstFace; f < model.firstFace + model.numFaces && !draws; ++f)
                draws = static_cast<size_t>(f) < faceFacts.size() && (faceFacts[f] & FACE_HAS_MATERIAL);
            drawn += draws;
        }
        std::cout << brushEntitiesLine(brushes, drawn) << std::endl;
        std::cout << "Items: " << itemsDrawn << " drawn, " << itemsWithoutModel << " without a model" << std::endl;
    }
    std::cout << path << " loaded, " << fileFaces_ << " faces" << std::endl;
    return true;
}

// Uploads the lightmaps in the order of the lump, because a face's lightmap number is the index
// into this list. Depends on data.faces being complete.
void BspLevel::createLightmapTextures(const std::string& path, Lump<BspLightmap>& lightmaps) {
    TextureParams params = defaultParams;
    params.wrapS = GL_CLAMP;
    params.wrapT = GL_CLAMP;
    params.format = GL_RGB;
    params.internalFormat = GL_RGB;
    params.width = kLightmapSize;
    params.height = kLightmapSize;
    params.mipmaps = false;

    lightmapTextures.reserve(lightmaps.records.size());
    for (size_t i = 0; i < lightmaps.records.size(); ++i) {
        Texture* texture = textureManager_->createTexture(path + ":lightmap:" + std::to_string(i), params);
        texture->upload(lightmaps.records[i].rgb);
        lightmapTextures.push_back(texture);
    }

    const LevelDrawResources resources = drawResources();
    // The white texture is made when at least one drawable face has no lightmap of its own; a
    // level fully lightmapped does without.
    bool needsWhite = false;
    for (const BspFace& face : data.faces.records)
        needsWhite = needsWhite || (mayBeDrawn(face) && !resources.hasLightmap(face.lightmap));
    if (!needsWhite) return;
    // The same parameters serve again, cut down to a single texel that reads full white wherever
    // it is sampled.
    params.width = 1;
    params.height = 1;
    static const uint8_t white[3] = {255, 255, 255};
    whiteLightmap = textureManager_->createTexture(path + ":lightmap:white", params);
    whiteLightmap->upload(white);
}

// Starts decoding early; load settles it after loadMaterials. The names are chosen by the same
// tests that loadMaterials applies, and the two should be kept in step.
void BspLevel::prefetchLevelImages(const Lump<BspTexture>& textures) {
    if (!options.levelMaterials) return;
    std::unique_ptr<LevelMaterials>& maker = store_.levelMaterialMaker;
    if (!maker) maker = std::make_unique<LevelMaterials>(textureManager_, materialManager_);
    // The textures loadMaterials will ask the level materials for: those
    // without a script, not drawn by an earlier level.
    std::vector<std::string> names;
    for (size_t i = 0; i < textures.records.size(); ++i) {
        const std::string name = textureName(textures.records[i]);
        if (name == "noshader" || store_.drawingByName.count(name)) continue;
        // Item textures, whose index is at or past fileTextures_, are not checked for a script,
        // since loadMaterials gives them the game's shaders regardless.
        if (i < fileTextures_ && vfsFileExists(materialScriptPath(name))) continue;
        names.push_back(name);
    }
    maker->prefetchImages(names);
}

// Fills two arrays parallel to the textures: a script material or a game surface. At most one of
// the two is set by a fresh load, and a texture with neither leaves its faces undrawn.
void BspLevel::loadMaterials(const Lump<BspTexture>& textures) {
    textureMaterials.assign(textures.records.size(), nullptr);
    textureSurfaces.assign(textures.records.size(), nullptr);
    std::unique_ptr<LevelMaterials>& maker = store_.levelMaterialMaker;
    if (options.levelMaterials && !maker) maker = std::make_unique<LevelMaterials>(textureManager_, materialManager_);
    Texture* const lightmapSlot = store_.lightmapSlot.get();
    if (maker) {
        // The maker may come from the predecessor's store, so the slot and the clock are set anew
        // for this level.
        maker->lightmapSlot = lightmapSlot;
        maker->time = options.shaderTime;
    }
    // Only names an earlier level loaded are looked up: within one level a
    // name that comes twice is loaded twice, as it always was.
    const std::map<std::string, TextureDrawing> earlier = store_.drawingByName;
    for (size_t i = 0; i < textures.records.size(); ++i) {
        const std::string name = textureName(textures.records[i]);
        // Appended names follow the file's: with 40 textures in the file and 3 item skins, indices
        // 40 to 42 take this branch.
        if (i >= fileTextures_) {
            // An item model's shader, drawn with the game's shaders only,
            // made once for the level and those that succeed it.
            const auto kept = store_.drawingByName.find(name);
            if (kept != store_.drawingByName.end()) {
                textureSurfaces[i] = kept->second.game;
            } else if (maker) {
                TextureDrawing drawing;
                drawing.game = maker->surfaceFor(name, std::cout);
                textureSurfaces[i] = drawing.game;
                store_.drawingByName.emplace(name, drawing);
            }
            continue;
        }
        std::cout << "BSP Texture: " << name << std::endl;
        // Both entries stay null, so computeFaceFacts leaves such faces without a material.
        if (name == "noshader") continue;
        const auto kept = earlier.find(name);
        if (kept != earlier.end()) {
            // Adding the sampler again here would give the material a second one.
            textureMaterials[i] = kept->second.script;  // already carries the lightmap sampler
            textureSurfaces[i] = kept->second.game;
            continue;
        }
        MaterialManager::Loaded loaded = materialManager_->loadMaterial(materialScriptPath(name));
        TextureDrawing drawing;
        drawing.script = loaded.material;
        // A script that could not be read gives a default material that the
        // manager did not register: then it is the level's to free.
        const bool registered = !loaded.unregistered;
        // The test above comes before this move, which empties the field it looks at. The store
        // keeps the material alive for as long as drawing.script may point to it.
        if (!registered) store_.ownedMaterials.push_back(std::move(loaded.unregistered));
        // A missing script falls back to the game's shader when level materials are on, and maker
        // is then not null. With them off, the default material is kept and drawn.
        if (!registered && options.levelMaterials) {
            drawing.script = nullptr;
            drawing.game = maker->surfaceFor(name, std::cout);  // null: not drawn
        }
        if (drawing.script) drawing.script->addTexture(lightmapSlot, "lightmap");
        textureMaterials[i] = drawing.script;
        textureSurfaces[i] = drawing.game;
        // emplace does not overwrite: for a name that comes twice the first drawing is kept for
        // successors, and the second serves just its own index.
        store_.drawingByName.emplace(name, drawing);
    }
}

// Without a maker nothing was made from game shaders, and zero counts are returned. Needs the GL
// context, because the sprite buffer is built again.
ReloadCounts BspLevel::reloadLevelMaterialImages(std::ostream& log) {
    if (!store_.levelMaterialMaker) return ReloadCounts();
    const ReloadCounts counts = store_.levelMaterialMaker->reload(log);
    // What load made from the game shaders follows them: the quads turned
    // toward the eye, and the fog volumes, whose colour and distance a
    // shader gives.
    uploadSpriteQuads();
    makeFogs();
    return counts;
}

std::vector<std::string> BspLevel::levelMaterialSources() const {
    return store_.levelMaterialMaker ? store_.levelMaterialMaker->sourceFiles() : std::vector<std::string>();
}

// Condenses what drawing asks about a face into one byte. It must run again whenever the textures'
// materials or the patches are replaced, as load does.
void BspLevel::computeFaceFacts() {
    faceFacts.assign(data.faces.records.size(), 0);
    hasGameFaces_ = false;
    for (size_t f = 0; f < data.faces.records.size(); ++f) {
        const int32_t texture = data.faces.records[f].texture;
        const Material* material = scriptOf(texture);
        const bool game = surfaceOf(texture) != nullptr;
        if (!material && !game) continue;
        uint8_t facts = FACE_HAS_MATERIAL;
        // A game surface wins over a script. The transparent and project bits are for scripts
        // alone, because drawWithGameFaces sends game faces down their own path without looking at
        // those bits.
        if (game) {
            facts |= FACE_GAME;
            hasGameFaces_ = true;
        } else {
            if (material->transparent) facts |= FACE_TRANSPARENT;
            if (material->name == "project") facts |= FACE_PROJECT;
        }
        const BspFace& face = data.faces.records[f];
        // A patch counts as curved when it has a tessellated surface; a damaged one, with surface
        // -1, does not.
        if (face.type == FACE_MESH ||
            (face.type == FACE_PATCH && f < patches.surfaceOfFace.size() && patches.surfaceOfFace[f] >= 0))
            facts |= FACE_CURVED;
        faceFacts[f] = facts;
    }
}

// Null for an index outside the textures, -1 included, so callers may pass a face's texture
// unchecked.
Material* BspLevel::scriptOf(int32_t texture) const {
    return texture >= 0 && static_cast<size_t>(texture) < textureMaterials.size() ? textureMaterials[texture]
                                                                                  : nullptr;
}

// Checks its range as scriptOf does; null also means that the texture has no game shader.
LevelSurface* BspLevel::surfaceOf(int32_t texture) const {
    return texture >= 0 && static_cast<size_t>(texture) < textureSurfaces.size() ? textureSurfaces[texture]
                                                                                 : nullptr;
}

// The leading :: picks the free function; without it the name would find this method.
int32_t BspLevel::findLeaf(const Vec3& point) const { return ::findLeaf(data, point); }

// Hands out pointers into this level, not copies, so the result is meant for one draw and is stale
// after clear or load.
LevelDrawResources BspLevel::drawResources() {
    LevelDrawResources resources;
    resources.data = &data;
    resources.materials = &textureMaterials;
    resources.surfaces = &textureSurfaces;
    resources.lightmaps = &lightmapTextures;
    resources.whiteLightmap = whiteLightmap;
    resources.lightmapSlot = store_.lightmapSlot.get();
    return resources;
}

// Describes the whole schedule. drawScriptPasses replaces the culled marks when it draws a part of
// it, since they are matched by position.
BatchedDrawInputs BspLevel::batchedDrawInputs() {
    BatchedDrawInputs in{drawResources()};
    in.textureManager = textureManager_;
    in.manipX = settings_.manipX;
    in.manipY = settings_.manipY;
    in.culled = &culled_;
    in.bounds = options.nearestFirst ? &bounds : nullptr;
    // The viewer draws with the depth test keeping the nearer fragment and
    // depth writes on; lines of neighbouring faces meet at equal depths.
    in.sortOpaque = options.drawOrder == LevelDrawOrder::Sorted && !*settings_.wireframe;
    return in;
}

// Triangles of one pass: 12 meshverts make 4. A patch is counted by its tessellated indices, and
// one without a surface gives 0, in line with what drawFace draws.
int64_t BspLevel::faceTriangles(int32_t f) const {
    const BspFace& face = data.faces.records[f];
    if (face.type == FACE_PATCH) {
        const int32_t s = static_cast<size_t>(f) < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
        return s >= 0 ? patches.surfaces[s].indexCount / 3 : 0;
    }
    return face.numMeshverts / 3;
}

// Marks the schedule's entries by position. An empty list means that nothing is culled, which is
// why readers compare the index with its size first. Runs after the movers are placed, because it
// tests their current boxes.
void BspLevel::cullSchedule() {
    culled_.clear();
    if (!options.cullByFrustum) return;
    const Frustum frustum = frustumFromClipMatrix(currentClipMatrix());
    culled_.reserve(schedule.entries.size());
    for (const ScheduledFace& entry : schedule.entries) {
        // Only a material known to place vertices by the standard transform
        // draws within its face's box.
        const int32_t texture = data.faces.records[entry.face].texture;
        Material* material = scriptOf(texture);
        const LevelSurface* surface = surfaceOf(texture);
        // Game surfaces are placed by the standard transform unless they are
        // deformed, which takes them out of their boxes.
        const bool placed = surface ? surface->game && surface->game->shader().deforms.empty()
                                    : material && material->keepsPlacement();
        // Culls on proof alone: a face that may leave its box, or has no box, is kept.
        const bool outside = placed && static_cast<size_t>(entry.face) < bounds.size() &&
                             boxOutsideFrustum(frustum, bounds[entry.face]);
        culled_.push_back(outside ? kOutside : 0);
    }
}

// One frame in two halves: the choice of faces, then the drawing.
void BspLevel::render(Vec3 viewPoint) {
    const auto start = std::chrono::steady_clock::now();
    schedulePasses(viewPoint);
    const double scheduleMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    drawSchedule();
    // Added afterwards because drawSchedule starts lastFrame afresh and would wipe a time stored
    // before it.
    lastFrame.cpuMs += scheduleMs;
}

// Decides which faces are drawn and in what passes, without drawing. The counters start from the
// manip values that drawSchedule wrote back after the last frame, so they run on from frame to
// frame.
void BspLevel::schedulePasses(const Vec3& viewPoint) {
    PassCounters counters;
    counters.divisions = *settings_.divisions;
    counters.manipX = *settings_.manipX;
    counters.manipY = *settings_.manipY;
    // The entities in clusters the view's cluster cannot see are left out,
    // as the leaves of those clusters are.
    const std::vector<int32_t>* extra = brushFaces_.empty() ? nullptr : &brushFaces_;
    // With visibility locked, clusters are judged from the locked point while viewPoint still goes
    // to the scheduler as the real eye.
    const Vec3* lockedAt = options.visibilityLocked ? &options.lockedAt : nullptr;
    const int32_t cluster = viewClusterOf(data, ::findLeaf(data, lockedAt ? *lockedAt : viewPoint));
    // With a view outside the clusters (cluster below 0) nothing is filtered, and all brush faces
    // are offered.
    if (extra && cluster >= 0) {
        visibleBrushFaces_.clear();
        for (const EntityFaces& entity : entityFaces_) {
            // No clusters means that the entity's place is not known well enough, as with movers,
            // so it is taken as seen. Otherwise one visible cluster is enough.
            bool seen = entity.clusters.empty();
            for (size_t k = 0; k < entity.clusters.size() && !seen; ++k)
                seen = clusterVisible(data.visibility, cluster, entity.clusters[k]);
            if (seen)
                visibleBrushFaces_.insert(visibleBrushFaces_.end(), brushFaces_.begin() + entity.first,
                                          brushFaces_.begin() + entity.first + entity.count);
        }
        extra = &visibleBrushFaces_;
    }
    scheduleFacePasses(data, faceFacts, viewPoint, counters, drawnFaces, schedule, *settings_.curvedSurfaces,
                       extra, lockedAt);
}

// Closes the run of faces pushed since first: if brushFaces_ held 12 before and holds 18 now, the
// entity owns 6 faces from index 12. The runs must stay contiguous, because schedulePasses copies
// them as slices. Null corners leave the cluster list empty, and the entity is then not filtered
// by visibility.
void BspLevel::addEntityFaces(size_t first, const float* mins, const float* maxs) {
    EntityFaces entity;
    entity.first = first;
    entity.count = brushFaces_.size() - first;
    if (mins && maxs) entity.clusters = boxClusters(data, mins, maxs);
    if (entity.count > 0) entityFaces_.push_back(std::move(entity));
}

// Sorts the brush models into two kinds. Those at rest have their vertices moved once, right in
// the level's data; movers keep an untouched copy and are placed while drawing. Both lumps are
// read silently here, and load reads the entity text again with its reports.
void BspLevel::placeBrushEntities(const BspFileBytes& file, Lump<BspTexture>& textures) {
    readLump(file, LUMP_MODELS, data.models, LumpDamage::Silent);
    Lump<char> entities;
    readLump(file, LUMP_ENTITIES, entities, LumpDamage::Silent);
    const EntityText text = readEntities(entityText(entities));
    brushes = readBrushEntities(text, data.models.records, static_cast<int32_t>(data.faces.records.size()),
                                std::cout);

    std::vector<BspVertex>& vertexes = data.vertexes.records;
    // Keeps a vertex from being moved twice: if two faces of a platform 64 units down shared one,
    // it would otherwise end 128 units down.
    std::vector<bool> claimed(vertexes.size(), false);
    for (size_t e = 0; e < brushes.entities.size(); ++e) {
        const BrushEntity& brush = brushes.entities[e];
        const BspModel& model = data.models.records[static_cast<size_t>(brush.model)];
        MovingBrush moving;
        moving.placement = brush;
        const BrushPlacement rest = brushPlacement(brush, 0.0f);
        const size_t first = brushFaces_.size();
        for (int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
            brushFaces_.push_back(f);
            moving.faces.push_back(f);
            const BspFace& face = data.faces.records[static_cast<size_t>(f)];
            // The sum is taken in 64 bits, since two large 32-bit values could overflow and pass.
            // A face out of range stays listed but moves no vertices.
            if (face.firstVertex < 0 || face.numVertices < 0 ||
                static_cast<int64_t>(face.firstVertex) + face.numVertices > static_cast<int64_t>(vertexes.size()))
                continue;
            // A vertex two models share (only a damaged file has them) moves
            // with the first.
            for (int32_t v = face.firstVertex; v < face.firstVertex + face.numVertices; ++v) {
                if (claimed[static_cast<size_t>(v)]) continue;
                claimed[static_cast<size_t>(v)] = true;
                // The stored vertex is kept unplaced, so that each frame computes from it afresh
                // and rounding does not build up.
                if (brushMoves(brush)) {
                    moving.vertices.push_back(static_cast<uint32_t>(v));
                    moving.rest.push_back(vertexes[static_cast<size_t>(v)]);
                    continue;
                }
                BspVertex& vertex = vertexes[static_cast<size_t>(v)];
                const Vec3 p = rest.apply(Vec3(vertex.position[0], vertex.position[1], vertex.position[2]));
                vertex.position[0] = p.x;
                vertex.position[1] = p.y;
                vertex.position[2] = p.z;
            }
        }
        // Where it rests: its model's box moved by its offset.
        const float mins[3] = {model.mins[0] + brush.offset.x, model.mins[1] + brush.offset.y,
                               model.mins[2] + brush.offset.z};
        const float maxs[3] = {model.maxs[0] + brush.offset.x, model.maxs[1] + brush.offset.y,
                               model.maxs[2] + brush.offset.z};
        // One sum tests six numbers: a NaN or an infinity in any of them leaves the sum not
        // finite. Such an entity goes without a box, as a mover does, whose box would change with
        // the clock.
        const bool boxed = !brushMoves(brush) && std::isfinite(mins[0] + mins[1] + mins[2] + maxs[0] + maxs[1] + maxs[2]);
        addEntityFaces(first, boxed ? mins : nullptr, boxed ? maxs : nullptr);
        if (brushMoves(brush)) movingBrushes_.push_back(std::move(moving));
    }
    // Comes last, so the items' vertices, faces and textures follow those of the file.
    placeItems(text, textures);
}

// Adds each item's models to the level as meshes that turn about the item's origin, lit from the
// light grid. No leaf lists these faces: they reach the schedule through brushFaces_.
void BspLevel::placeItems(const EntityText& text, Lump<BspTexture>& textures) {
    // The light grid spans the world model's box.
    Box3 world;
    if (!data.models.records.empty()) {
        world.add(data.models.records[0].mins);
        world.add(data.models.records[0].maxs);
    }
    Vec3 gridSize;
    bool gridSizeGiven = false;
    // The first worldspawn decides; without a gridsize there, readLightGrid gets null.
    for (const Entity& entity : text.entities)
        if (entity.classname() == "worldspawn") {
            gridSizeGiven = entityVec3(entity, "gridsize", gridSize);
            break;
        }
    const LightGrid grid = readLightGrid(data.lightGrid.records, world, gridSizeGiven ? &gridSize : nullptr, std::cout);

    std::map<std::string, Md3Model> models;  // by path, read once; invalid: missing or refused
    std::map<std::string, int32_t> textureOf;  // appended texture by name
    for (const Entity& entity : text.entities) {
        const std::string classname = entity.classname();
        const std::vector<std::string>& paths = itemModels(classname);
        Vec3 origin;
        // Neither a classname without models nor an item without an origin is counted in the
        // totals.
        if (paths.empty() || !entityVec3(entity, "origin", origin)) continue;
        Vec3 ambient(1, 1, 1), directed, direction(0, 0, 1);
        // Where the grid has no sample the ambient light is set back to full white, so that the
        // item does not go dark.
        if (!sampleLightGrid(grid, origin, ambient, directed, direction)) ambient = Vec3(1, 1, 1);
        const float scale = isWeapon(classname) ? kWeaponScale : 1.0f;
        bool drawn = false;
        const size_t first = brushFaces_.size();
        // A bound on how far any vertex gets from the origin during a full turn: the horizontal
        // radius plus the height. At scale 1, the point (3, 4, 2) gives 5 + 2 = 7, while its true
        // distance is about 5.4.
        float reach = 0;  // of its models, turning about its origin
        for (const std::string& path : paths) {
            // A missing or refused model is kept in the map as well, so its file is tried, and its
            // line printed, once for all items that use it.
            auto found = models.find(path);
            if (found == models.end()) {
                std::vector<uint8_t> bytes;
                Md3Model model;
                if (vfsReadFile(path, bytes, kMd3MaxFileBytes) == VfsStatus::Ok)
                    model = readMd3(bytes, path, std::cout);
                else
                    std::cout << "Item model not found: " << path << std::endl;
                found = models.emplace(path, std::move(model)).first;
            }
            const Md3Model& model = found->second;
            if (!model.valid) continue;
            drawn = true;
            for (const Md3Surface& surface : model.surfaces)
                for (const Vec3& p : surface.positions)
                    reach = std::max(reach, std::sqrt(p.x * p.x + p.y * p.y) * scale + std::fabs(p.z) * scale);
            // One mover for each model of the item. They share origin and speed, and therefore
            // turn as one; the axis stays at its default, Z.
            MovingBrush moving;
            moving.placement.kind = BrushKind::Rotating;
            moving.placement.offset = origin;
            moving.placement.speed = 360.0f / kItemTurnSeconds;
            moving.placement.moves = true;
            // Marks the vertex colours as depending on the turned normal, so they are computed
            // again at each placement.
            moving.lit = true;
            moving.ambient = ambient;
            moving.directed = directed;
            moving.direction = direction;
            for (const Md3Surface& surface : model.surfaces) {
                if (surface.vertexCount <= 0 || surface.indices.empty()) continue;
                // The game names images with their extension; shaders and
                // images are looked up without it.
                std::string name = surface.shader;
                // Cuts the extension when the last dot comes after the last slash:
                // "models/x/skin.tga" becomes "models/x/skin", while "models/a.b/skin" stays
                // whole.
                const size_t dot = name.find_last_of('.');
                if (dot != std::string::npos && name.find('/', dot) == std::string::npos) name.erase(dot);
                if (name.empty()) continue;
                // Looks among the appended textures alone. A file texture of the same name is not
                // shared, because its index would lead loadMaterials to the script branch.
                auto texture = textureOf.find(name);
                if (texture == textureOf.end()) {
                    textures.records.push_back(BspWriter::makeTexture(name));
                    texture = textureOf.emplace(name, static_cast<int32_t>(textures.records.size() - 1)).first;
                }
                BspFace face = {};
                face.texture = texture->second;
                face.effect = -1;
                face.type = FACE_MESH;
                // Read before the vertices are appended: with 1000 vertices present, a surface of
                // 24 starts at 1000 and takes 1000 to 1023. firstMeshvert works the same way.
                face.firstVertex = static_cast<int32_t>(data.vertexes.records.size());
                face.numVertices = surface.vertexCount;
                face.firstMeshvert = static_cast<int32_t>(data.meshverts.records.size());
                face.numMeshverts = static_cast<int32_t>(surface.indices.size());
                face.lightmap = -1;
                face.normal[2] = 1;
                for (int32_t v = 0; v < surface.vertexCount; ++v) {
                    BspVertex vertex = {};
                    const Vec3& p = surface.positions[static_cast<size_t>(v)];
                    const Vec3& n = surface.normals[static_cast<size_t>(v)];
                    vertex.position[0] = p.x * scale;
                    vertex.position[1] = p.y * scale;
                    vertex.position[2] = p.z * scale;
                    vertex.texCoord[0] = surface.st[2 * static_cast<size_t>(v)];
                    vertex.texCoord[1] = surface.st[2 * static_cast<size_t>(v) + 1];
                    vertex.normal[0] = n.x;
                    vertex.normal[1] = n.y;
                    vertex.normal[2] = n.z;
                    // Red, green and blue stay 0 until moveBrushEntities lights the vertex at the
                    // first draw.
                    vertex.color[3] = 255;
                    moving.vertices.push_back(static_cast<uint32_t>(data.vertexes.records.size()));
                    moving.rest.push_back(vertex);
                    data.vertexes.records.push_back(vertex);
                }
                // Copied as they are: meshverts count from the face's first vertex, just as the
                // model's indices count from the surface's.
                for (const uint32_t index : surface.indices)
                    data.meshverts.records.push_back(static_cast<int32_t>(index));
                // The index the face is about to get, so this has to precede the push_back of the
                // face.
                moving.faces.push_back(static_cast<int32_t>(data.faces.records.size()));
                brushFaces_.push_back(moving.faces.back());
                data.faces.records.push_back(face);
            }
            movingBrushes_.push_back(std::move(moving));
        }
        // A cube about the origin that holds the item at every angle, so its clusters are found
        // once although it turns.
        const float mins[3] = {origin.x - reach, origin.y - reach, origin.z - reach};
        const float maxs[3] = {origin.x + reach, origin.y + reach, origin.z + reach};
        addEntityFaces(first, mins, maxs);
        // Counts entities, not models: one usable model among several makes the item drawn.
        ++(drawn ? itemsDrawn : itemsWithoutModel);
    }
}

// Copies the tessellated vertices of the movers' patches. The ranges say where they live in
// patches.vertices, and patchRest holds the copies end to end: ranges of 9 and 25 vertices fill
// entries 0 to 8 and 9 to 33.
void BspLevel::keepMovingPatches() {
    for (MovingBrush& moving : movingBrushes_) {
        for (const int32_t f : moving.faces) {
            const int32_t s = static_cast<size_t>(f) < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
            if (s < 0) continue;
            const PatchSurface& surface = patches.surfaces[static_cast<size_t>(s)];
            moving.patchRanges.emplace_back(static_cast<uint32_t>(surface.firstVertex),
                                            static_cast<uint32_t>(surface.vertexCount));
            moving.patchRest.insert(moving.patchRest.end(), patches.vertices.begin() + surface.firstVertex,
                                    patches.vertices.begin() + surface.firstVertex + surface.vertexCount);
        }
    }
}

// Places the movers for the clock's time in three places that must agree: the vertices in memory,
// the GL buffer and the face boxes used for culling.
void BspLevel::moveBrushEntities() {
    if (movingBrushes_.empty()) return;
    const float t = options.shaderTime ? *options.shaderTime : 0.0f;
    // A stopped clock costs nothing. The flag is needed beside the time because freshly loaded
    // vertices have not been placed at any time yet.
    if (brushesPlaced_ && t == brushTime_) return;
    brushesPlaced_ = true;
    brushTime_ = t;
    // Writes position and normal and leaves the rest of the vertex alone. Source and target are
    // separate, since the source is the untouched copy.
    const auto place = [](const BrushPlacement& placement, const BspVertex& from, BspVertex& to) {
        const Vec3 p = placement.apply(Vec3(from.position[0], from.position[1], from.position[2]));
        const Vec3 n = placement.turn(Vec3(from.normal[0], from.normal[1], from.normal[2]));
        to.position[0] = p.x;
        to.position[1] = p.y;
        to.position[2] = p.z;
        to.normal[0] = n.x;
        to.normal[1] = n.y;
        to.normal[2] = n.z;
    };
    std::vector<BspVertex>& vertexes = data.vertexes.records;
    for (const MovingBrush& moving : movingBrushes_) {
        const BrushPlacement placement = brushPlacement(moving.placement, t);
        // Tracks the half-open range to upload: vertices 500, 501 and 510 give 500 to 511, or 11
        // vertices in a single call. Those in between are sent with their current values. With no
        // vertices lo stays above hi and nothing is sent.
        uint32_t lo = UINT32_MAX, hi = 0;
        for (size_t i = 0; i < moving.vertices.size(); ++i) {
            const uint32_t v = moving.vertices[i];
            place(placement, moving.rest[i], vertexes[v]);
            if (moving.lit) {
                const float* n = vertexes[v].normal;
                const Vec3 light =
                    gridLight(moving.ambient, moving.directed, moving.direction, Vec3(n[0], n[1], n[2]));
                const float rgb[3] = {light.x, light.y, light.z};
                // Clamped before scaling, since a sum of lights may pass 1 and would wrap in a
                // byte; 0.5 becomes 127.5 and rounds to 128.
                for (int c = 0; c < 3; ++c)
                    vertexes[v].color[c] = static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, rgb[c])) * 255));
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v + 1);
        }
        if (lo < hi) batched_.updateVertices(lo, vertexes.data() + lo, hi - lo);
        // Runs on across the ranges, because patchRest holds the patches' vertices end to end in
        // that same order.
        size_t k = 0;
        for (const auto& range : moving.patchRanges) {
            for (uint32_t i = 0; i < range.second; ++i, ++k)
                place(placement, moving.patchRest[k], patches.vertices[range.first + i]);
            // In the buffer the tessellated vertices follow the level's: with 8000 level vertices,
            // patch vertex 200 is number 8200.
            batched_.updateVertices(vertexes.size() + range.first, patches.vertices.data() + range.first,
                                    range.second);
        }
        // The box of each face at rest, moved: it holds every moved vertex
        // (the move is rigid), for eight corners' work instead of a pass
        // over the face's vertices.
        for (size_t k = 0; k < moving.faces.size() && k < moving.restBounds.size(); ++k)
            bounds[static_cast<size_t>(moving.faces[k])] = placedBox(moving.restBounds[k], placement);
    }
}

// Draws the faces chosen by schedulePasses. The movers come first, because culling reads their
// boxes and the draws read their vertices.
void BspLevel::drawSchedule() {
    moveBrushEntities();
    setLevelDrawState(*settings_.wireframe);

    // The paths below add to these numbers, so they have to start from zero here.
    lastFrame = LevelFrameStats();
    const auto start = std::chrono::steady_clock::now();
    cullSchedule();
    lastFrame.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto culled = [&](size_t i) { return i < culled_.size() && culled_[i] != 0; };
    // A view mode needs the batched buffers; until those are ready the frame falls through to the
    // ordinary paths.
    if (viewModeOverridesMaterials(options.viewMode) && batched_.ready())
        drawInViewMode();
    else if (hasGameFaces_)
        drawWithGameFaces();
    else
        drawScriptPasses(schedule, culled_);
    // Totals include what was culled: a face of 4 triangles in 3 passes adds 12 to triangles, and
    // the same 12 to culledTriangles when it is marked.
    for (size_t i = 0; i < schedule.entries.size(); ++i) {
        const ScheduledFace& entry = schedule.entries[i];
        const int64_t triangles = passCount(entry) * faceTriangles(entry.face);
        lastFrame.triangles += triangles;
        if (culled(i)) {
            lastFrame.culled += passCount(entry);
            lastFrame.culledTriangles += triangles;
        }
    }
    lastFrame.faces = schedule.faces;
    lastFrame.passes = schedule.passes;
    lastFrame.leaves = schedule.leaves;
    lastFrame.viewCluster = schedule.viewCluster;
    *settings_.manipX = schedule.end.manipX;
    *settings_.manipY = schedule.end.manipY;

    // Pairs with setLevelDrawState above; a return added in between would leave the level's state
    // set for whatever draws next.
    restoreLevelDrawState();
}

// The clusters of the faces are worked out when that mode is first shown. A size differing from
// the face count, as after clear, has them made again.
void BspLevel::drawInViewMode() {
    if (options.viewMode == ViewMode::Clusters && faceClusters_.size() != data.faces.records.size())
        faceClusters_ = faceClusters(data);
    ViewModeInputs in{drawResources()};
    in.vertexBuffer = batched_.vertexBuffer();
    in.indices = &batched_.levelIndices();
    in.faceRanges = &batched_.faceRanges();
    in.faceClusters = &faceClusters_;
    in.culled = &culled_;
    lastFrame.draws += viewModes_.draw(options.viewMode, schedule, in);
}

// Draws script materials for the whole schedule or a part of it. The marks must belong to the
// entries of that same part, position by position.
void BspLevel::drawScriptPasses(const FaceSchedule& part, const std::vector<uint8_t>& culled) {
    if (options.drawPath == LevelDrawPath::Batched && batched_.ready()) {
        BatchedDrawInputs in = batchedDrawInputs();
        // Replaces the marks of the full schedule, which would not line up with the entries of a
        // part.
        in.culled = &culled;
        lastFrame.draws += batched_.draw(part, in);
        lastFrame.cpuMs += batched_.gatherMsLastFrame();
        lastFrame.sorted += batched_.sortedLastFrame();
    } else {
        for (size_t i = 0; i < part.entries.size(); ++i)
            drawFace(part.entries[i], i < culled.size() && culled[i] != 0);
    }
}

// Without a maker the lookup returns null for each name, so fogVolumes gets no shader to read
// colour or distance from.
void BspLevel::makeFogs() {
    const LevelMaterials* maker = store_.levelMaterialMaker.get();
    fogs = fogVolumes(data, [maker](const std::string& name) { return maker ? maker->shaderNamed(name) : nullptr; });
}

// Builds the buffer anew. The old one goes first and the id becomes 0, so any early return leaves
// the level without sprites rather than with outdated ones.
void BspLevel::uploadSpriteQuads() {
    if (spriteBuffer_) glDeleteBuffers(1, &spriteBuffer_);
    spriteBuffer_ = 0;
    if (!batched_.ready()) return;
    std::vector<SpriteVertex> sprites;
    for (const BspFace& face : data.faces.records) {
        const LevelSurface* surface = surfaceOf(face.texture);
        if (!surface || !surface->game || face.type == FACE_PATCH) continue;
        for (const Deform& deform : surface->game->shader().deforms) {
            if (deform.kind != DeformKind::Autosprite && deform.kind != DeformKind::Autosprite2) continue;
            // As long as the level's and the patches' vertices together, so that one index serves
            // this buffer and the vertex buffer alike. Allocated at the first sprite found, which
            // spares levels without any the memory.
            if (sprites.empty()) sprites.resize(data.vertexes.records.size() + patches.vertices.size());
            spriteQuads(face, data.vertexes.records, deform.kind == DeformKind::Autosprite2, sprites);
            // The first sprite deform decides; a second on the same shader would write the same
            // face's quads again.
            break;
        }
    }
    if (sprites.empty()) return;
    glGenBuffers(1, &spriteBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites.size() * sizeof(SpriteVertex)), sprites.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Splits the schedule three ways and draws opaque scripts, then game faces, then transparent
// scripts, so that the last blend over what is already there. Within each part the schedule's
// order is kept.
void BspLevel::drawWithGameFaces() {
    const auto start = std::chrono::steady_clock::now();
    // The parts take over the view and the end counters of the whole; entries and totals are
    // filled in below.
    for (FaceSchedule* part : {&opaquePart_, &laterPart_}) {
        part->entries.clear();
        part->passes = 0;
        part->faces = 0;
        part->viewPoint = schedule.viewPoint;
        part->viewLeaf = schedule.viewLeaf;
        part->viewCluster = schedule.viewCluster;
        part->end = schedule.end;
    }
    opaqueCulled_.clear();
    laterCulled_.clear();
    gameFaceList_.clear();
    for (size_t i = 0; i < schedule.entries.size(); ++i) {
        const ScheduledFace& entry = schedule.entries[i];
        const uint8_t facts = static_cast<size_t>(entry.face) < faceFacts.size() ? faceFacts[entry.face] : 0;
        const uint8_t mark = i < culled_.size() ? culled_[i] : 0;
        if (facts & FACE_GAME) {
            // Culled game faces are dropped here, as this list carries no marks.
            if (!mark) gameFaceList_.push_back(entry.face);
            continue;
        }
        FaceSchedule& part = (facts & FACE_TRANSPARENT) ? laterPart_ : opaquePart_;
        std::vector<uint8_t>& marks = (facts & FACE_TRANSPARENT) ? laterCulled_ : opaqueCulled_;
        // Entry and mark are pushed together, into the same half, which keeps the two lists
        // parallel.
        part.entries.push_back(entry);
        part.passes += passCount(entry);
        ++part.faces;
        marks.push_back(mark);
    }
    // Stops the clock before the first draw: this is the cost of the splitting, and
    // drawScriptPasses adds its own times.
    lastFrame.cpuMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    drawScriptPasses(opaquePart_, opaqueCulled_);
    // Game faces have no unbatched path; without ready buffers they are left out.
    if (batched_.ready()) {
        GameFaceInputs in{drawResources()};
        in.fogs = &fogs;
        in.vertexBuffer = batched_.vertexBuffer();
        in.spriteBuffer = spriteBuffer_;
        in.indices = &batched_.levelIndices();
        in.faceRanges = &batched_.faceRanges();
        in.time = options.shaderTime ? *options.shaderTime : 0.0f;
        in.multipass = options.multipass;
        in.wireframe = *settings_.wireframe;
        // The design order is the game's order, nearest first never.
        const bool nearestFirst = options.nearestFirst && options.drawOrder == LevelDrawOrder::Sorted;
        in.bounds = nearestFirst ? &bounds : nullptr;
        in.viewPoint = schedule.viewPoint;
        // Set before the draw, so that shaders depending on the eye follow this frame's view.
        if (store_.levelMaterialMaker) store_.levelMaterialMaker->eye = schedule.viewPoint;
        lastFrame.draws += gameFaces_.draw(gameFaceList_, in);
    }
    drawScriptPasses(laterPart_, laterCulled_);
}

// The unbatched path, for faces with a script material: the material is dereferenced unchecked, so
// a game face or one without a material must not get here.
void BspLevel::drawFace(const ScheduledFace& entry, bool culled) {
    // Meshverts are offsets from the face's first vertex, so the arrays start
    // there; validation keeps every offset inside the face's vertices. A
    // patch draws its tessellated grid the same way: its indices are offsets
    // from its first tessellated vertex.
    const BspFace& face = data.faces.records[entry.face];
    const BspVertex* first = data.vertexes.records.data() + face.firstVertex;
    const void* indices = data.meshverts.records.data() + face.firstMeshvert;
    GLsizei indexCount = face.numMeshverts;
    if (face.type == FACE_PATCH) {
        const int32_t s = patches.surfaceOfFace[entry.face];
        indexCount = 0;  // a damaged patch has no triangles
        if (s >= 0) {
            const PatchSurface& surface = patches.surfaces[s];
            first = patches.vertices.data() + surface.firstVertex;
            indices = patches.indices.data() + surface.firstIndex;
            indexCount = surface.indexCount;
        }
    }
    pointLevelArrays(first);

    Material* material = textureMaterials[face.texture];
    const Texture* lightmap = drawResources().lightmapFor(face.lightmap);
    // The materials share this one slot as their lightmap, so changing its id before bind switches
    // the lightmap without touching any material. An id of 0 means that no texture is bound.
    store_.lightmapSlot->id = lightmap ? lightmap->id : 0;

    const int64_t count = passCount(entry);
    for (int64_t k = 0; k < count; ++k) {
        const FacePass pass = passAt(entry, k);
        *settings_.manipX = pass.manipX;
        *settings_.manipY = pass.manipY;
        // Comes after the manip values are written, so that anything bind reads from them belongs
        // to this pass. A culled face still binds and unbinds and skips just the draw call.
        material->bind();
        if (indexCount > 0 && !culled) {
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices);
            ++lastFrame.draws;
        }
        material->unbind();
    }
}

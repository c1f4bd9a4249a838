#include "bsp/bsplevel.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "bsp/facebounds.h"
#include "bsp/leveldrawstate.h"
#include "bsp/levelmaterials.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"
#include "system/errorbox.h"
#include "system/vfs.h"

namespace {

bool hasOwnLightmap(const BspFace& face, size_t numLightmaps) {
    return face.lightmap >= 0 && static_cast<size_t>(face.lightmap) < numLightmaps;
}

// Faces that may be drawn with a lightmap: polygons, and meshes and patches
// while curved surfaces are on.
bool mayBeDrawn(const BspFace& face) {
    return face.type == FACE_POLYGON || face.type == FACE_MESH || face.type == FACE_PATCH;
}

// The product GL applies to a vertex: projection x modelview.
Matrix4 currentClipMatrix() {
    Matrix4 projection, modelview;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    return projection * modelview;
}

}  // namespace

BspLevel::BspLevel(TextureManager* textureManager, MaterialManager* materialManager,
                   const LevelDrawSettings& settings)
    : textureManager_(textureManager), materialManager_(materialManager), settings_(settings) {
    if (!settings_.wireframe) settings_.wireframe = &ownWireframe_;
    if (!settings_.divisions) settings_.divisions = &ownDivisions_;
    if (!settings_.manipX) settings_.manipX = &ownManipX_;
    if (!settings_.manipY) settings_.manipY = &ownManipY_;
    if (!settings_.curvedSurfaces) settings_.curvedSurfaces = &ownCurvedSurfaces_;
}

BspLevel::~BspLevel() {
    clear();
    delete lightmapSlot;
}

void BspLevel::clear() {
    for (Material* m : ownedMaterials) delete m;
    ownedMaterials.clear();
    textureMaterials.clear();
    lightmapTextures.clear();
    whiteLightmap = nullptr;
    data = BspLevelData();
    faceFacts.clear();
    patches = TessellatedPatches();
    bounds.clear();
    culled_.clear();
    footprints_.clear();
    facePoints_ = FacePoints();
    drawnFaces.clear();
    drawnFacesWords = 0;
    batched_.release();
    levelMaterialMaker_.reset();
    materialsByName_.clear();
}

std::unique_ptr<BspLevel> BspLevel::loadSuccessor(const std::string& path) {
    auto next = std::make_unique<BspLevel>(textureManager_, materialManager_, settings_);
    next->levelMaterials = levelMaterials;
    next->drawPath = drawPath;
    next->cullByFrustum = cullByFrustum;
    next->reorderPasses = reorderPasses;
    next->rejectDamaged = true;
    next->predecessor_ = this;
    if (!next->load(path)) return nullptr;
    next->predecessor_ = nullptr;
    return next;
}

void BspLevel::takeMaterialsFrom(BspLevel& previous) {
    delete lightmapSlot;
    lightmapSlot = previous.lightmapSlot;
    previous.lightmapSlot = nullptr;
    ownedMaterials = std::move(previous.ownedMaterials);
    previous.ownedMaterials.clear();
    levelMaterialMaker_ = std::move(previous.levelMaterialMaker_);
    materialsByName_ = std::move(previous.materialsByName_);
    previous.materialsByName_.clear();
}

void BspLevel::releaseLightmapTextures() {
    for (Texture* texture : lightmapTextures) textureManager_->deleteTexture(texture);
    lightmapTextures.clear();
    if (whiteLightmap) textureManager_->deleteTexture(whiteLightmap);
    whiteLightmap = nullptr;
}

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
    const BspFileBytes fileBytes{bytes.data(), bytes.size()};
    BspLevelData read;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    int damage = readLevelFile(fileBytes, read, textures, lightmaps);
    Lump<char> entities;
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
    clear();
    if (predecessor_) takeMaterialsFrom(*predecessor_);
    data = std::move(read);
    // Right after the validation's lines: a damaged patch is one more kind
    // of damage. Tessellated whether or not curved surfaces are on, so that
    // switching them on costs nothing.
    patches = tessellatePatches(data.faces.records, data.vertexes.records);
    reportPatchDamage(patches.damage);
    bounds = faceBounds(data, patches);
    facePoints_ = facePoints(data, patches);
    for (BspLightmap& lightmap : lightmaps.records) brightenLightmap(lightmap);
    if (!entitiesRead) readLump(fileBytes, LUMP_ENTITIES, entities);
    data.entities = std::move(entities);
    std::cout << entityText(data.entities) << std::endl;
    std::cout << lightmaps.num << " Lightmaps, " << textures.num << " Textures Loaded" << std::endl;

    createLightmapTextures(path, lightmaps);
    if (!lightmapSlot) {
        lightmapSlot = new Texture();
        lightmapSlot->id = 0;
        lightmapSlot->unit = 0;
    }
    loadMaterials(textures);

    drawnFacesWords = drawnFacesWordCount(data.faces.num);
    drawnFaces.assign(static_cast<size_t>(drawnFacesWords), 0u);
    computeFaceFacts();
    batched_.upload(data, patches);
    std::cout << path << " loaded, " << data.faces.num << " faces" << std::endl;
    return true;
}

void BspLevel::createLightmapTextures(const std::string& path, Lump<BspLightmap>& lightmaps) {
    TextureParams params = defaultParams;
    params.wrapS = GL_CLAMP;
    params.wrapT = GL_CLAMP;
    params.format = GL_RGB;
    params.internalFormat = GL_RGB;
    params.width = kLightmapSize;
    params.height = kLightmapSize;

    lightmapTextures.reserve(lightmaps.records.size());
    for (size_t i = 0; i < lightmaps.records.size(); ++i) {
        Texture* texture = textureManager_->createTexture(path + ":lightmap:" + std::to_string(i), params);
        texture->upload(lightmaps.records[i].rgb);
        lightmapTextures.push_back(texture);
    }

    bool needsWhite = false;
    for (const BspFace& face : data.faces.records)
        needsWhite = needsWhite || (mayBeDrawn(face) && !hasOwnLightmap(face, lightmapTextures.size()));
    if (!needsWhite) return;
    params.width = 1;
    params.height = 1;
    static const uint8_t white[3] = {255, 255, 255};
    whiteLightmap = textureManager_->createTexture(path + ":lightmap:white", params);
    whiteLightmap->upload(white);
}

void BspLevel::loadMaterials(const Lump<BspTexture>& textures) {
    textureMaterials.assign(textures.records.size(), nullptr);
    if (levelMaterials && !levelMaterialMaker_)
        levelMaterialMaker_.reset(new LevelMaterials(textureManager_, materialManager_));
    // Only names an earlier level loaded are looked up: within one level a
    // name that comes twice is loaded twice, as it always was.
    const std::map<std::string, Material*> earlier = materialsByName_;
    for (size_t i = 0; i < textures.records.size(); ++i) {
        const std::string name = textureName(textures.records[i]);
        std::cout << "BSP Texture: " << name << std::endl;
        if (name == "noshader") continue;
        const auto kept = earlier.find(name);
        if (kept != earlier.end()) {
            textureMaterials[i] = kept->second;  // already carries the lightmap sampler
            continue;
        }
        const size_t registeredBefore = materialManager_->materials.size();
        Material* material = materialManager_->loadMaterial(materialScriptPath(name));
        // A script that could not be read gives a default material that the
        // manager did not register: then it is the level's to free.
        const bool registered = materialManager_->materials.size() > registeredBefore &&
                                materialManager_->materials.back() == material;
        if (!registered) ownedMaterials.push_back(material);
        if (!registered && levelMaterials) {
            material = levelMaterialMaker_->materialFor(name, std::cout);
            if (!material) {
                materialsByName_.emplace(name, nullptr);
                continue;  // not drawn
            }
        }
        material->addTexture(lightmapSlot, "lightmap");
        textureMaterials[i] = material;
        materialsByName_.emplace(name, material);
    }
}

ReloadCounts BspLevel::reloadLevelMaterialImages(std::ostream& log) {
    if (!levelMaterialMaker_) return ReloadCounts();
    // A material that took another image is counted with the images, which
    // are decoded right after; only one that could not take it is added.
    const ReloadCounts shaders = levelMaterialMaker_->reloadShaderFiles(log);
    ReloadCounts counts = levelMaterialMaker_->reloadImages();
    counts.failed += shaders.failed;
    return counts;
}

std::vector<std::string> BspLevel::levelMaterialSources() const {
    return levelMaterialMaker_ ? levelMaterialMaker_->sourceFiles() : std::vector<std::string>();
}

void BspLevel::computeFaceFacts() {
    faceFacts.assign(data.faces.records.size(), 0);
    for (size_t f = 0; f < data.faces.records.size(); ++f) {
        const int32_t texture = data.faces.records[f].texture;
        if (texture < 0 || static_cast<size_t>(texture) >= textureMaterials.size()) continue;
        const Material* material = textureMaterials[texture];
        if (!material) continue;
        uint8_t facts = FACE_HAS_MATERIAL;
        if (material->transparent) facts |= FACE_TRANSPARENT;
        if (material->name == "project") facts |= FACE_PROJECT;
        const BspFace& face = data.faces.records[f];
        if (face.type == FACE_MESH ||
            (face.type == FACE_PATCH && f < patches.surfaceOfFace.size() && patches.surfaceOfFace[f] >= 0))
            facts |= FACE_CURVED;
        faceFacts[f] = facts;
    }
}

int32_t BspLevel::findLeaf(const Vec3& point) const { return ::findLeaf(data, point); }

BatchedDrawInputs BspLevel::batchedDrawInputs() {
    BatchedDrawInputs in;
    in.data = &data;
    in.materials = &textureMaterials;
    in.lightmaps = &lightmapTextures;
    in.whiteLightmap = whiteLightmap;
    in.lightmapSlot = lightmapSlot;
    in.textureManager = textureManager_;
    in.manipX = settings_.manipX;
    in.manipY = settings_.manipY;
    in.culled = &culled_;
    in.footprints = reorderPasses ? &footprints_ : nullptr;
    return in;
}

int64_t BspLevel::faceTriangles(int32_t f) const {
    const BspFace& face = data.faces.records[f];
    if (face.type == FACE_PATCH) {
        const int32_t s = static_cast<size_t>(f) < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
        return s >= 0 ? patches.surfaces[s].indexCount / 3 : 0;
    }
    return face.numMeshverts / 3;
}

bool BspLevel::faceAway(int32_t f, const Matrix4& clip, const int32_t viewport[4], bool counterClockwiseFront) {
    // Polygons and meshes, whose triangles are their meshverts; a patch is
    // rarely flat enough to face away whole.
    const BspFace& face = data.faces.records[f];
    if (face.type != FACE_POLYGON && face.type != FACE_MESH) return false;
    const std::vector<int32_t>& meshverts = data.meshverts.records;
    const std::vector<BspVertex>& vertexes = data.vertexes.records;
    if (face.firstMeshvert < 0 || face.numMeshverts < 3 ||
        static_cast<int64_t>(face.firstMeshvert) + face.numMeshverts > static_cast<int64_t>(meshverts.size()))
        return false;
    corners_.clear();
    for (int32_t k = 0; k < face.numMeshverts / 3 * 3; ++k) {
        const int64_t v = static_cast<int64_t>(face.firstVertex) + meshverts[face.firstMeshvert + k];
        if (v < 0 || v >= static_cast<int64_t>(vertexes.size())) return false;
        const float* p = vertexes[static_cast<size_t>(v)].position;
        corners_.push_back({p[0], p[1], p[2]});
    }
    return trianglesFaceAway(faceAwayErrors_, clip, viewport, counterClockwiseFront, corners_.data(),
                             corners_.size());
}

bool BspLevel::depthsDecideOrder() {
    // A fragment written with its depth hides a farther one drawn before or
    // after it only when: the depth test passes nearer fragments and fails
    // farther ones, depths are written, a fragment with alpha 1 replaces
    // the pixel whole (no blending, or source-alpha blending by addition),
    // and nothing else keeps or drops a fragment or moves its depth.
    // Callers also rule out wireframe, multisampling and smoothing.
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    if (!glIsEnabled(GL_DEPTH_TEST) || (func != GL_LEQUAL && func != GL_LESS) || !depthMask || !colourMask[0] ||
        !colourMask[1] || !colourMask[2] || !colourMask[3] || glIsEnabled(GL_STENCIL_TEST) ||
        glIsEnabled(GL_ALPHA_TEST) || glIsEnabled(GL_COLOR_LOGIC_OP) || glIsEnabled(GL_POLYGON_OFFSET_FILL) ||
        (GLEW_ARB_depth_clamp && glIsEnabled(GL_DEPTH_CLAMP)))
        return false;
    // Fragments only where the filled triangles cover samples: back faces
    // culled, or filled too.
    GLint polygonModes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    GLint cullMode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    const bool backsCulled = glIsEnabled(GL_CULL_FACE) && cullMode == GL_BACK;
    if (polygonModes[0] != GL_FILL || (polygonModes[1] != GL_FILL && !backsCulled)) return false;
    if (!glIsEnabled(GL_BLEND)) return true;
    GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0, equationRgb = 0, equationAlpha = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha);
    return srcRgb == GL_SRC_ALPHA && dstRgb == GL_ONE_MINUS_SRC_ALPHA && srcAlpha == GL_SRC_ALPHA &&
           dstAlpha == GL_ONE_MINUS_SRC_ALPHA && equationRgb == GL_FUNC_ADD && equationAlpha == GL_FUNC_ADD;
}

void BspLevel::cullSchedule() {
    culled_.clear();
    if (!cullByFrustum && !reorderPasses) return;
    FootprintView view;
    view.clip = currentClipMatrix();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int k = 0; k < 4; ++k) view.viewport[k] = viewport[k];
    GLint subpixelBits = 4;
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    view.subpixelBits = subpixelBits;
    if (cullByFrustum) {
        const Frustum frustum = frustumFromClipMatrix(view.clip);
        // The level is drawn with back faces culled (leveldrawstate.h); a
        // face all of whose triangles GL would discard draws nothing either.
        GLint cullMode = 0, frontFace = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        const bool backsCulled = glIsEnabled(GL_CULL_FACE) && cullMode == GL_BACK;
        setShapeErrors(faceAwayErrors_, view);
        culled_.reserve(schedule.entries.size());
        for (const ScheduledFace& entry : schedule.entries) {
            // Only a material known to place vertices by the standard
            // transform draws within its face's box, and faces the way its
            // vertices show.
            const int32_t texture = data.faces.records[entry.face].texture;
            Material* material = texture >= 0 && static_cast<size_t>(texture) < textureMaterials.size()
                                     ? textureMaterials[texture]
                                     : nullptr;
            const bool placed = material && material->keepsPlacement();
            const bool outside = placed && static_cast<size_t>(entry.face) < bounds.size() &&
                                 boxOutsideFrustum(frustum, bounds[entry.face]);
            const bool away = placed && !outside && backsCulled &&
                              faceAway(entry.face, view.clip, view.viewport, frontFace != GL_CW);
            culled_.push_back(outside ? kOutside : (away ? kFacingAway : 0));
        }
    }
    if (reorderPasses) {
        // Shapes hold only for filled polygons sampled at pixel centres.
        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        view.shapes = !*settings_.wireframe && sampleBuffers == 0 && !glIsEnabled(GL_POLYGON_SMOOTH);
        view.depths = view.shapes && depthsDecideOrder();
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        view.depthBits = depthBits;
        GLdouble depthRange[2] = {0.0, 1.0};
        glGetDoublev(GL_DEPTH_RANGE, depthRange);
        view.depthRange[0] = depthRange[0];
        view.depthRange[1] = depthRange[1];
        footprints_.begin(view, schedule, culled_, bounds, facePoints_);
    }
}

void BspLevel::render(Vec3 viewPoint) {
    schedulePasses(viewPoint);
    drawSchedule();
}

void BspLevel::schedulePasses(const Vec3& viewPoint) {
    PassCounters counters;
    counters.divisions = *settings_.divisions;
    counters.manipX = *settings_.manipX;
    counters.manipY = *settings_.manipY;
    scheduleFacePasses(data, faceFacts, viewPoint, counters, drawnFaces, schedule, *settings_.curvedSurfaces);
}

void BspLevel::drawSchedule() {
    setLevelDrawState(*settings_.wireframe);

    lastFrame = LevelFrameStats();
    cullSchedule();
    const auto culled = [&](size_t i) { return i < culled_.size() && culled_[i] != 0; };
    if (drawPath == LevelDrawPath::Batched && batched_.ready()) {
        lastFrame.draws = batched_.draw(schedule, batchedDrawInputs());
        lastFrame.plans = batched_.plansLastFrame();
        lastFrame.drawnInFront = batched_.drawnInFrontLastFrame();
    } else {
        for (size_t i = 0; i < schedule.entries.size(); ++i) drawFace(schedule.entries[i], culled(i));
    }
    for (size_t i = 0; i < schedule.entries.size(); ++i) {
        const ScheduledFace& entry = schedule.entries[i];
        const int64_t triangles = passCount(entry) * faceTriangles(entry.face);
        lastFrame.triangles += triangles;
        if (culled(i)) {
            lastFrame.culled += passCount(entry);
            lastFrame.culledTriangles += triangles;
            if (culled_[i] == kFacingAway) lastFrame.facingAway += passCount(entry);
        }
    }
    lastFrame.faces = schedule.faces;
    lastFrame.passes = schedule.passes;
    *settings_.manipX = schedule.end.manipX;
    *settings_.manipY = schedule.end.manipY;

    restoreLevelDrawState();
}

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
    const uint8_t* base = reinterpret_cast<const uint8_t*>(first);
    const GLsizei stride = sizeof(BspVertex);
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(BspVertex, position));
    glNormalPointer(GL_FLOAT, stride, base + offsetof(BspVertex, normal));
    glClientActiveTextureARB(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(BspVertex, texCoord));
    glClientActiveTextureARB(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(BspVertex, lightmapCoord));

    Material* material = textureMaterials[face.texture];
    const Texture* lightmap =
        hasOwnLightmap(face, lightmapTextures.size()) ? lightmapTextures[face.lightmap] : whiteLightmap;
    lightmapSlot->id = lightmap ? lightmap->id : 0;

    const int64_t count = passCount(entry);
    for (int64_t k = 0; k < count; ++k) {
        const FacePass pass = passAt(entry, k);
        *settings_.manipX = pass.manipX;
        *settings_.manipY = pass.manipY;
        material->bind();
        if (indexCount > 0 && !culled) {
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices);
            ++lastFrame.draws;
        }
        material->unbind();
    }
}

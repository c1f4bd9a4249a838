#include "bsp/bsplevel.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "bsp/leveldrawstate.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/regularfile.h"
#include "renderer/texturemanager.h"
#include "system/errorbox.h"

namespace {

enum class LevelFileRead { Read, NotFound, ReadError };

// The whole level file; the lump readers check every directory entry against
// its size. Only regular files are opened: a FIFO would block start-up and a
// directory would read as an empty level. All reading of the level file is
// here, so that another file layer can take its place.
LevelFileRead readLevelFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* file = openRegularFile(path.c_str(), "rb");
    if (!file) return LevelFileRead::NotFound;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(file) != 0;
    if (failed) error = std::strerror(errno);
    std::fclose(file);
    return failed ? LevelFileRead::ReadError : LevelFileRead::Read;
}

bool hasOwnLightmap(const BspFace& face, size_t numLightmaps) {
    return face.lightmap >= 0 && static_cast<size_t>(face.lightmap) < numLightmaps;
}

}  // namespace

BspLevel::BspLevel(TextureManager* textureManager, MaterialManager* materialManager,
                   const LevelDrawSettings& settings)
    : textureManager_(textureManager), materialManager_(materialManager), settings_(settings) {
    if (!settings_.wireframe) settings_.wireframe = &ownWireframe_;
    if (!settings_.divisions) settings_.divisions = &ownDivisions_;
    if (!settings_.manipX) settings_.manipX = &ownManipX_;
    if (!settings_.manipY) settings_.manipY = &ownManipY_;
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
    drawnFaces.clear();
    drawnFacesWords = 0;
    batched_.release();
}

bool BspLevel::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    switch (readLevelFile(path, bytes, error)) {
        case LevelFileRead::NotFound:
            showErrorBox("Could not find BSP file!");
            return false;
        case LevelFileRead::ReadError:
            // Part of a level is no level: refused rather than drawn cut short.
            std::cout << "BSP file " << path << ": read error (" << error << ")" << std::endl;
            return false;
        case LevelFileRead::Read:
            break;
    }
    clear();

    const BspFileBytes fileBytes{bytes.data(), bytes.size()};
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    readLevelFile(fileBytes, data, textures, lightmaps);
    for (BspLightmap& lightmap : lightmaps.records) brightenLightmap(lightmap);
    readLump(fileBytes, LUMP_ENTITIES, data.entities);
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
    batched_.upload(data);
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
        needsWhite = needsWhite || (face.type == FACE_POLYGON && !hasOwnLightmap(face, lightmapTextures.size()));
    if (!needsWhite) return;
    params.width = 1;
    params.height = 1;
    static const uint8_t white[3] = {255, 255, 255};
    whiteLightmap = textureManager_->createTexture(path + ":lightmap:white", params);
    whiteLightmap->upload(white);
}

void BspLevel::loadMaterials(const Lump<BspTexture>& textures) {
    textureMaterials.assign(textures.records.size(), nullptr);
    for (size_t i = 0; i < textures.records.size(); ++i) {
        const std::string name = textureName(textures.records[i]);
        std::cout << "BSP Texture: " << name << std::endl;
        if (name == "noshader") continue;
        const size_t registeredBefore = materialManager_->materials.size();
        Material* material = materialManager_->loadMaterial(materialScriptPath(name));
        // A script that could not be read gives a default material that the
        // manager did not register: then it is the level's to free.
        const bool registered = materialManager_->materials.size() > registeredBefore &&
                                materialManager_->materials.back() == material;
        if (!registered) ownedMaterials.push_back(material);
        material->addTexture(lightmapSlot, "lightmap");
        textureMaterials[i] = material;
    }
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
    return in;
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
    scheduleFacePasses(data, faceFacts, viewPoint, counters, drawnFaces, schedule);
}

void BspLevel::drawSchedule() {
    setLevelDrawState(*settings_.wireframe);

    lastFrame = LevelFrameStats();
    if (drawPath == LevelDrawPath::Batched && batched_.ready()) {
        lastFrame.draws = batched_.draw(schedule, batchedDrawInputs());
    } else {
        for (const ScheduledFace& entry : schedule.entries) drawFace(entry);
    }
    for (const ScheduledFace& entry : schedule.entries)
        lastFrame.triangles += passCount(entry) * (data.faces.records[entry.face].numMeshverts / 3);
    lastFrame.faces = schedule.faces;
    lastFrame.passes = schedule.passes;
    *settings_.manipX = schedule.end.manipX;
    *settings_.manipY = schedule.end.manipY;

    restoreLevelDrawState();
}

void BspLevel::drawFace(const ScheduledFace& entry) {
    // Meshverts are offsets from the face's first vertex, so the arrays start
    // there; validation keeps every offset inside the face's vertices.
    const BspFace& face = data.faces.records[entry.face];
    const uint8_t* base = reinterpret_cast<const uint8_t*>(data.vertexes.records.data() + face.firstVertex);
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

    const int32_t* indices = data.meshverts.records.data() + face.firstMeshvert;
    const int64_t count = passCount(entry);
    for (int64_t k = 0; k < count; ++k) {
        const FacePass pass = passAt(entry, k);
        *settings_.manipX = pass.manipX;
        *settings_.manipY = pass.manipY;
        material->bind();
        if (face.numMeshverts > 0) {
            glDrawElements(GL_TRIANGLES, face.numMeshverts, GL_UNSIGNED_INT, indices);
            ++lastFrame.draws;
        }
        material->unbind();
    }
}

/*
 * Draws faces that use game shaders, grouped so that faces sharing state go out in one call per
 * pass. GameFaceRenderer::draw turns face numbers into draw records, has orderGameFaces sort them,
 * copies their indices into one stream buffer in that order, then sets each group's state and
 * issues its passes. The grouping loop and the drawing loop split the sorted list by the same
 * test, so they must change together. GL state the drawing touches directly is read beforehand and
 * put back at the end.
 */
#include "bsp/gamefaces.h"

#include <algorithm>
#include <tuple>

#include "bsp/fogvolumes.h"
#include "bsp/leveldrawstate.h"
#include "bsp/spritequads.h"
#include "renderer/gamematerial.h"
#include "renderer/levelmaterials.h"
#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/texturemanager.h"

namespace {


// Drawing may compile a variant's programs on first use; the material's id
// decides nothing else.
GameMaterial* gameMaterialOf(const BspFace& face, const GameFaceInputs& in) {
    if (!in.surfaces || face.texture < 0 || static_cast<size_t>(face.texture) >= in.surfaces->size()) return nullptr;
    const LevelSurface* surface = (*in.surfaces)[static_cast<size_t>(face.texture)];
    // The flag is true only for a mesh without a lightmap; polygons and patches pass false whether
    // lit or not.
    return surface ? surface->forFace(face.lightmap < 0 && face.type == FACE_MESH) : nullptr;
}

// The squared distance from the point to the face's box; 0 inside it, or
// without a box.
float squaredDistanceTo(const Vec3& p, int32_t face, const std::vector<Box3>& bounds) {
    const float at[3] = {p.x, p.y, p.z};
    return static_cast<size_t>(face) < bounds.size() ? squaredDistance(bounds[static_cast<size_t>(face)], at) : 0.0f;
}

// The blend and depth state applyRaster set last. It starts unknown, so the first pass of a draw
// issues its calls whatever GL held before.
struct RasterCache {
    bool known = false;
    GamePassRaster raster;
};

// Skips the GL calls when all four values match the last pass. This holds only while nothing else
// changes blending or depth between passes; code that does so must clear cache.known.
void applyRaster(const GamePassRaster& raster, RasterCache& cache) {
    if (cache.known && cache.raster.blendSrc == raster.blendSrc && cache.raster.blendDst == raster.blendDst &&
        cache.raster.depthFunc == raster.depthFunc && cache.raster.depthWrite == raster.depthWrite)
        return;
    glBlendFunc(raster.blendSrc, raster.blendDst);
    glDepthFunc(raster.depthFunc);
    glDepthMask(raster.depthWrite ? GL_TRUE : GL_FALSE);
    cache.known = true;
    cache.raster = raster;
}

void applySides(const GameShader& shader, bool wireframe) {
    const GLenum fill = wireframe ? GL_LINE : GL_FILL;
    switch (shader.cull) {
        // Back faces are culled here, so their polygon mode does not matter and is left alone. The
        // other two modes let back faces through and must set it to match wireframe.
        case CullMode::Front:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        case CullMode::None:
            glDisable(GL_CULL_FACE);
            glPolygonMode(GL_BACK, fill);
            break;
        case CullMode::Back:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            glPolygonMode(GL_BACK, fill);
            break;
    }
    if (shader.polygonOffset) {
        // Fill and line offsets are separate switches in GL, and wireframe draws lines, so both
        // are set. The negative values pull the surface towards the viewer under a less-or-equal
        // depth test, letting it win over the one it lies on.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(-1.0f, -2.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
}

bool turnsQuads(const GameShader& shader) {
    for (const Deform& deform : shader.deforms)
        if (deform.kind == DeformKind::Autosprite || deform.kind == DeformKind::Autosprite2) return true;
    return false;
}

// Points the program's sprite attributes at the sprite buffer; returns the
// arrays it enabled, for disableSprites.
int enableSprites(const Material& material, GLuint spriteBuffer, GLint enabled[3]) {
    int count = 0;
    // Returning 0 tells the caller that nothing was enabled and there is nothing to undo.
    if (!spriteBuffer || !material.program || material.program->handle == 0) return 0;
    static const char* const kNames[3] = {"spriteCentre", "spriteAxis", "spriteCorner"};
    static const size_t kOffsets[3] = {offsetof(SpriteVertex, centre), offsetof(SpriteVertex, axis),
                                       offsetof(SpriteVertex, corner)};
    static const GLint kSizes[3] = {3, 3, 2};
    // glVertexAttribPointer records the buffer bound at that moment, so the sprite buffer has to
    // be bound before the pointers are set.
    glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer);
    for (int k = 0; k < 3; ++k) {
        const GLint location = glGetAttribLocation(material.program->handle, kNames[k]);
        // A linked program reports -1 for an attribute it does not use. Only the locations found
        // are stored, packed from the front, so disableSprites can go by the count alone.
        if (location < 0) continue;
        glVertexAttribPointer(static_cast<GLuint>(location), kSizes[k], GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                              bufferOffset(kOffsets[k]));
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        enabled[count++] = location;
    }
    return count;
}

void disableSprites(const GLint enabled[3], int count, GLuint vertexBuffer) {
    for (int k = 0; k < count; ++k) glDisableVertexAttribArray(static_cast<GLuint>(enabled[k]));
    // Binds the level's vertices again, as draw had them before the sprite arrays were set.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
}

}  // namespace

// Sorts by state first, then moves only what may move. The face number comes last in the key, so
// different faces never compare equal and the order does not depend on the input. Each stretch of
// order-free draws is then rearranged by distance in two levels: whole runs of equal state by
// their nearest face, and the faces inside each run. Runs are never split, so the number of groups
// does not grow.
void orderGameFaces(std::vector<GameFaceDraw>& draws, std::vector<GameFaceDraw>& scratch) {
    std::sort(draws.begin(), draws.end(), [](const GameFaceDraw& a, const GameFaceDraw& b) {
        return std::tie(a.sort, a.material, a.lightmap, a.fog, a.face) <
               std::tie(b.sort, b.material, b.lightmap, b.fog, b.face);
    });
    // Runs of equal state as [begin, end) with their nearest face.
    struct Run {
        size_t begin, end;
        float nearest;
    };
    std::vector<Run> runs;
    size_t i = 0;
    while (i < draws.size()) {
        if (!draws[i].orderFree) {
            ++i;
            continue;
        }
        // A stretch of order-free runs from i.
        runs.clear();
        size_t end = i;
        // The stretch ends at the first draw that is not order-free. Such draws keep their index,
        // so nothing is moved across them, but a stretch may span several sort values.
        while (end < draws.size() && draws[end].orderFree) {
            Run run{end, end, draws[end].distance};
            while (run.end < draws.size() && sameGameState(draws[run.begin], draws[run.end])) {
                run.nearest = std::min(run.nearest, draws[run.end].distance);
                ++run.end;
            }
            runs.push_back(run);
            end = run.end;
        }
        if (runs.size() > 1 || end - i > 1) {
            // Runs A with distances 9 and 4 and B with distance 1 come out as B 1, A 4, A 9. Near
            // faces first lets the depth test reject more of what lies behind. Being stable, the
            // sort leaves runs at equal distance in their state order.
            std::stable_sort(runs.begin(), runs.end(),
                             [](const Run& a, const Run& b) { return a.nearest < b.nearest; });
            scratch.clear();
            for (const Run& run : runs) {
                const size_t from = scratch.size();
                scratch.insert(scratch.end(), draws.begin() + static_cast<std::ptrdiff_t>(run.begin),
                               draws.begin() + static_cast<std::ptrdiff_t>(run.end));
                std::stable_sort(scratch.begin() + static_cast<std::ptrdiff_t>(from), scratch.end(),
                                 [](const GameFaceDraw& a, const GameFaceDraw& b) { return a.distance < b.distance; });
            }
            // The runs cover the stretch without gaps, so scratch has exactly end - i draws and
            // fits back in place.
            std::copy(scratch.begin(), scratch.end(), draws.begin() + static_cast<std::ptrdiff_t>(i));
        }
        i = end;
    }
}

GameFaceRenderer::~GameFaceRenderer() { release(); }

// Can be called repeatedly: the zeroed handle makes a second call do nothing and the next draw
// create a new buffer. The GL context must be current while a buffer exists, which applies to the
// destructor as well.
void GameFaceRenderer::release() {
    if (streamBuffer_) glDeleteBuffers(1, &streamBuffer_);
    streamBuffer_ = 0;
    streamCapacity_ = 0;
}

// Returns the number of glDrawElements calls, one per pass of each group, and counts the same in
// passes_. Both early returns come before any GL state is read or changed. The vectors are members
// and are cleared rather than rebuilt, so their storage serves the next call.
int64_t GameFaceRenderer::draw(const std::vector<int32_t>& faces, const GameFaceInputs& in) {
    passes_ = 0;
    if (faces.empty() || !in.vertexBuffer || !in.indices || !in.faceRanges) return 0;
    const std::vector<BspFace>& records = in.data->faces.records;

    // What is drawn, in the game's order.
    draws_.clear();
    for (const int32_t f : faces) {
        if (f < 0 || static_cast<size_t>(f) >= records.size() || static_cast<size_t>(f) >= in.faceRanges->size())
            continue;
        const BspFace& face = records[static_cast<size_t>(f)];
        GameMaterial* material = gameMaterialOf(face, in);
        if (!material || (*in.faceRanges)[static_cast<size_t>(f)].count == 0) continue;
        // The id is used as an index into materialOf_, so a negative one cannot be drawn.
        if (material->id < 0) continue;
        if (materialOf_.size() <= static_cast<size_t>(material->id))
            materialOf_.resize(static_cast<size_t>(material->id) + 1, nullptr);
        // Entries from earlier calls may remain in the table, but each id drawn below was written
        // in this loop, so the drawing loop never reads an old pointer.
        materialOf_[static_cast<size_t>(material->id)] = material;
        GameFaceDraw draw;
        draw.sort = material->shader().sort;
        draw.material = material->id;
        // Lightmap numbers with nothing behind them all become -1, so those faces can share a
        // group instead of splitting by a meaningless number.
        draw.lightmap = in.hasLightmap(face.lightmap) ? face.lightmap : -1;
        const int32_t fog = faceFog(*in.data, face);
        // A sky is never fogged, and neither is a face whose volume is not valid. Both get -1, the
        // same key as a face in no fog.
        const bool fogged = fog >= 0 && in.fogs && static_cast<size_t>(fog) < in.fogs->size() &&
                            (*in.fogs)[static_cast<size_t>(fog)].valid && !material->shader().sky;
        draw.fog = fogged ? fog : -1;
        draw.face = f;
        if (in.bounds) {
            draw.orderFree = material->orderFree(in.multipass);
            draw.distance = squaredDistanceTo(in.viewPoint, f, *in.bounds);
        }
        draws_.push_back(draw);
    }
    if (draws_.empty()) return 0;
    orderGameFaces(draws_, ordered_);

    // Every group's triangles, one after the other, in one upload.
    stream_.clear();
    groups_.clear();
    for (size_t i = 0; i < draws_.size(); ++i) {
        // A new group starts where the state changes. Draws in states A, A, B with 6, 3 and 12
        // indices give groups starting at 0 with 9 indices and at 9 with 12. Starts count indices,
        // not bytes.
        if (i == 0 || !sameGameState(draws_[i - 1], draws_[i]))
            groups_.push_back({static_cast<uint32_t>(stream_.size()), 0});
        const IndexRange range = (*in.faceRanges)[static_cast<size_t>(draws_[i].face)];
        stream_.insert(stream_.end(), in.indices->begin() + range.first,
                       in.indices->begin() + range.first + range.count);
        groups_.back().count += range.count;
    }
    // Read before the binds below replace them.
    GLint arrayBuffer = 0, elementBuffer = 0;  // put back at the end
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    if (!streamBuffer_) glGenBuffers(1, &streamBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, in.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamBuffer_);
    const size_t bytes = stream_.size() * sizeof(uint32_t);
    if (bytes > streamCapacity_) streamCapacity_ = bytes;
    // The null upload gives the buffer new storage, so the driver need not wait for earlier draws
    // still reading the old contents. The size is the largest needed since the last release, and
    // only the part in use is then filled.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), stream_.data());

    // The state put back at the end.
    GLint blendSrc = GL_SRC_ALPHA, blendDst = GL_ONE_MINUS_SRC_ALPHA, depthFunc = GL_LEQUAL;
    GLboolean depthMask = GL_TRUE;
    GLint cullFace = GL_BACK, polygonModes[2] = {GL_FILL, GL_FILL};
    GLfloat colour[4] = {1, 1, 1, 1};
    glGetIntegerv(GL_BLEND_SRC, &blendSrc);
    glGetIntegerv(GL_BLEND_DST, &blendDst);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    const GLboolean blending = glIsEnabled(GL_BLEND);
    const GLboolean colourArray = glIsEnabled(GL_COLOR_ARRAY);
    const GLboolean offsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    const GLboolean offsetLine = glIsEnabled(GL_POLYGON_OFFSET_LINE);
    GLint activeUnit = GL_TEXTURE0, clientUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientUnit);
    GLfloat offsetFactor = 0, offsetUnits = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offsetUnits);

    pointLevelArrays(nullptr);
    const GLsizei stride = sizeof(BspVertex);
    // The colour pointer is an offset into the buffer bound to GL_ARRAY_BUFFER, so in.vertexBuffer
    // must still be bound here.
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, bufferOffset(offsetof(BspVertex, color)));
    glEnableClientState(GL_COLOR_ARRAY);
    glEnable(GL_BLEND);

    RasterCache raster;
    int64_t drawCalls = 0;
    size_t group = 0;
    for (size_t i = 0; i < draws_.size(); ++i) {
        // Only the first draw of each group gets through, which keeps the group counter in step
        // with groups_.
        if (i > 0 && sameGameState(draws_[i - 1], draws_[i])) continue;
        const GameFaceDraw& first = draws_[i];
        const IndexRange range = groups_[group++];
        GameMaterial* material = materialOf_[static_cast<size_t>(first.material)];
        material->advance(in.time);
        const Texture* lightmap = in.lightmapFor(first.lightmap);
        // Filled before any pass of the group binds its material; 0 is GL's name for no texture.
        in.lightmapSlot->id = lightmap ? lightmap->id : 0;
        applySides(material->shader(), in.wireframe);
        const FogVolume* fog = first.fog >= 0 ? &(*in.fogs)[static_cast<size_t>(first.fog)] : nullptr;
        // The passes depend on the number of fog planes, with 0 asking for the ones without fog.
        for (const GamePass& pass : material->passes(in.multipass, fog ? fog->planeCount : 0)) {
            applyRaster(pass.raster, raster);
            pass.material->bind();
            GLint sprites[3];
            const int spriteArrays =
                turnsQuads(material->shader()) ? enableSprites(*pass.material, in.spriteBuffer, sprites) : 0;
            if (fog && pass.fogPlanes >= 0) {
                // glUniform sets the program in use, so this has to follow bind(). The planes are
                // rows of four floats lying one after the other, and planeCount rows are read. A
                // pass without the plane uniform gets no fog values at all.
                glUniform4fv(pass.fogPlanes, fog->planeCount, &fog->planes[0][0]);
                if (pass.fogColour >= 0) glUniform4fv(pass.fogColour, 1, fog->colour);
            }
            // The offset is in bytes: a group starting at index 9 begins at byte 36.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                           bufferOffset(range.first * sizeof(uint32_t)));
            if (spriteArrays > 0) disableSprites(sprites, spriteArrays, in.vertexBuffer);
            pass.material->unbind();
            ++drawCalls;
            ++passes_;
        }
    }

    const auto enableAsBefore = [](GLenum capability, GLboolean was) {
        if (was)
            glEnable(capability);
        else
            glDisable(capability);
    };
    enableAsBefore(GL_BLEND, blending);
    if (!colourArray) glDisableClientState(GL_COLOR_ARRAY);
    // Drawing with the colour array enabled leaves the current colour undefined in GL, so it is
    // set again from the value read earlier.
    glColor4fv(colour);
    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glDepthMask(depthMask);
    enableAsBefore(GL_CULL_FACE, culling);
    glCullFace(static_cast<GLenum>(cullFace));
    // GL reports the front mode first and the back mode second. Only the back one was changed
    // above, so only that is put back.
    glPolygonMode(GL_BACK, static_cast<GLenum>(polygonModes[1]));
    enableAsBefore(GL_POLYGON_OFFSET_FILL, offsetFill);
    enableAsBefore(GL_POLYGON_OFFSET_LINE, offsetLine);
    glPolygonOffset(offsetFactor, offsetUnits);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glClientActiveTexture(static_cast<GLenum>(clientUnit));
    return drawCalls;
}

#include "bsp/batchedrenderer.h"

#include <cstddef>
#include <iostream>

#include "renderer/glsl.h"
#include "renderer/texturemanager.h"

namespace {

const void* bufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

const ScreenRect& BatchedRenderer::ChunkFootprints::rect(uint32_t pass) {
    const uint32_t e = entry(pass);
    return e == kFixed ? anywhere_ : entries->rect(e);
}

int32_t BatchedRenderer::ChunkFootprints::shape(uint32_t pass) {
    const uint32_t e = entry(pass);
    return e == kFixed ? -1 : entries->shape(e);
}

bool BatchedRenderer::ChunkFootprints::inFront(uint32_t a, uint32_t b) {
    const uint32_t ea = entry(a), eb = entry(b);
    if (ea == kFixed || eb == kFixed || !(depthFlags[a] & kHides) || !(depthFlags[b] & kKeepsDepth)) return false;
    return entries->inFront(ea, eb);
}

BatchedRenderer::BatchedRenderer(size_t passesPerChunk) : passesPerChunk_(passesPerChunk > 0 ? passesPerChunk : 1) {}

BatchedRenderer::~BatchedRenderer() { release(); }

bool BatchedRenderer::upload(const BspLevelData& data, const TessellatedPatches& patches) {
    release();
    if (!glGenBuffers || !glBindBuffer || !glBufferData || !glBufferSubData || !glDeleteBuffers || !glMultiDrawElements)
        return false;

    std::vector<uint32_t> indices;
    buildFaceIndices(data, patches, indices, faceRanges_);

    const size_t levelBytes = data.vertexes.records.size() * sizeof(BspVertex);
    const size_t patchBytes = patches.vertices.size() * sizeof(BspVertex);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(levelBytes + patchBytes), nullptr, GL_STATIC_DRAW);
    if (levelBytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(levelBytes), data.vertexes.records.data());
    if (patchBytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(levelBytes), static_cast<GLsizeiptr>(patchBytes),
                        patches.vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

void BatchedRenderer::release() {
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
    faceRanges_.clear();
    planKept_ = false;
}

size_t BatchedRenderer::scratchCapacity() const {
    return states_.capacity() + passRanges_.capacity() + chunkFootprints_.entryOf.capacity() + plan_.batches.capacity() +
           plan_.ranges.capacity() + plan_.nextInBatch.capacity() + plan_.lastInBatch.capacity() +
           keptPlan_.batches.capacity() + keptPlan_.ranges.capacity() + keptPlan_.nextInBatch.capacity() +
           keptPlan_.lastInBatch.capacity() +
           counts_.capacity() + offsets_.capacity() + plannedStates_.capacity() + plannedRanges_.capacity() +
           plannedEntryOf_.capacity() + chunkFootprints_.depthFlags.capacity() + plannedDepthFlags_.capacity();
}

GLuint BatchedRenderer::lightmapOf(const BspFace& face, const BatchedDrawInputs& in) const {
    const std::vector<Texture*>& lightmaps = *in.lightmaps;
    const Texture* lightmap = face.lightmap >= 0 && static_cast<size_t>(face.lightmap) < lightmaps.size()
                                  ? lightmaps[face.lightmap]
                                  : in.whiteLightmap;
    return lightmap ? lightmap->id : 0;
}

void BatchedRenderer::lookAt(int32_t material, const BatchedDrawInputs& in) {
    MaterialFrame& mf = materialFrames_[material];
    Material& m = *(*in.materials)[material];
    // Resolving prints the "Uniform disabled" lines where a material is first
    // met, as its first bind on the straightforward path would.
    const MaterialResolution& resolved = m.resolve();
    mf.frame = frame_;
    mf.programActive = resolved.programActive;
    mf.readsPassCounters = false;
    for (const ResolvedUniform& u : resolved.uniforms)
        mf.readsPassCounters = mf.readsPassCounters || u.value == in.manipX || u.value == in.manipY;
    mf.usesSlot = false;
    for (const Texture* texture : m.textures) mf.usesSlot = mf.usesSlot || texture == in.lightmapSlot;
    mf.keepsPlacement = m.keepsPlacement();
    mf.lit = m.light;
    mf.keepsDepth = m.keepsDepth();
    mf.hides = m.writesOpaque() && mf.programActive && mf.keepsPlacement && mf.keepsDepth;
}

void BatchedRenderer::useProgram(GLuint program) {
    if (program == currentProgram_ || !glslAvailable) return;
    glUseProgram(program);
    checkGLError(__FILE__, __LINE__);
    currentProgram_ = program;
}

void BatchedRenderer::pushPassCounters(int32_t material, const BatchedDrawInputs& in) {
    for (const ResolvedUniform& u : (*in.materials)[material]->resolve().uniforms)
        if (u.value == in.manipX || u.value == in.manipY) pushUniform(u);
}

void BatchedRenderer::restoreInherited(const PassState& state, const BatchedDrawInputs& in) {
    const std::vector<Material*>& materials = *in.materials;
    if (materialFrames_[state.material].lit) {
        heldParamsFrom_ = state.material;
        if (state.colourFrom == heldColourFrom_) return;
        const GLfloat* colour = state.colourFrom >= 0 ? materials[state.colourFrom]->diffuse : entryColour_;
        glColor4fv(colour);
        for (int i = 0; i < 4; ++i) fixedFunction_.colour[i] = colour[i];
        fixedFunction_.colourKnown = true;
        heldColourFrom_ = state.colourFrom;
        return;
    }
    heldColourFrom_ = state.material;
    if (state.paramsFrom == heldParamsFrom_) return;
    if (state.paramsFrom >= 0) {
        materials[state.paramsFrom]->setLightingMaterial(&fixedFunction_);
    } else {
        const GLenum faces[2] = {GL_FRONT, GL_BACK};
        for (int f = 0; f < 2; ++f) {
            glMaterialfv(faces[f], GL_AMBIENT, entryParams_[f]);
            glMaterialfv(faces[f], GL_DIFFUSE, entryParams_[f] + 4);
            glMaterialfv(faces[f], GL_SPECULAR, entryParams_[f] + 8);
            glMaterialfv(faces[f], GL_SHININESS, entryParams_[f] + 12);
        }
        fixedFunction_.paramsKnown = false;
    }
    heldParamsFrom_ = state.paramsFrom;
}

void BatchedRenderer::bindMaterial(int32_t material, const BatchedDrawInputs& in) {
    Material& m = *(*in.materials)[material];
    boundMaterial_ = material;
    m.bindTextures();
    m.pushUniforms();
    m.setFixedFunction(&fixedFunction_);
}

void BatchedRenderer::unbindMaterial(const BatchedDrawInputs& in) {
    (*in.materials)[boundMaterial_]->unbindTextures();
    boundMaterial_ = -1;
}

void BatchedRenderer::rebindLightmap(GLuint lightmap, const BatchedDrawInputs& in) {
    in.lightmapSlot->id = lightmap;
    const Material& m = *(*in.materials)[boundMaterial_];
    const std::vector<int32_t>& units = m.textureUnits();
    size_t i = 0;
    for (const Texture* texture : m.textures) {
        const int32_t unit = units[i++];
        if (texture != in.lightmapSlot || unit < 0) continue;
        glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, lightmap);
    }
}

void BatchedRenderer::drawRanges(const BatchPlan& plan, const PassBatch& batch) {
    if (batch.numRanges == 0) return;
    const IndexRange* ranges = plan.ranges.data() + batch.firstRange;
    if (batch.numRanges == 1) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ranges[0].count), GL_UNSIGNED_INT,
                       bufferOffset(ranges[0].first * sizeof(uint32_t)));
        return;
    }
    counts_.clear();
    offsets_.clear();
    for (uint32_t i = 0; i < batch.numRanges; ++i) {
        counts_.push_back(static_cast<GLsizei>(ranges[i].count));
        offsets_.push_back(bufferOffset(ranges[i].first * sizeof(uint32_t)));
    }
    glMultiDrawElements(GL_TRIANGLES, counts_.data(), GL_UNSIGNED_INT, offsets_.data(),
                        static_cast<GLsizei>(batch.numRanges));
}

void BatchedRenderer::drawChunk(const BatchedDrawInputs& in) {
    // A plan depends on nothing but the passes' states and ranges, their
    // depth flags and the footprints' answers; with all of them as when the
    // kept plan was made, it would be made again the same. Only a frame's
    // first chunk planned with footprints that promise something is kept,
    // apart from plan_, so that frames drawn otherwise in between leave it
    // be.
    const bool first = chunk_++ == 0;
    const uint64_t generation = chunkFootprints_.generation();
    const bool keep = first && generation != 0;
    BatchPlan& plan = keep ? keptPlan_ : plan_;
    const bool same = keep && planKept_ && generation == plannedGeneration_ && states_ == plannedStates_ &&
                      passRanges_ == plannedRanges_ && chunkFootprints_.entryOf == plannedEntryOf_ &&
                      chunkFootprints_.depthFlags == plannedDepthFlags_;
    // A view seen a second time is likely to stay a while: its kept plan is
    // made again, deeper, once.
    const bool deepen = same && !keptPlanStill_;
    if (!same || deepen) {
        planBatches(states_, passRanges_, plan, chunkFootprints_.entries ? &chunkFootprints_ : nullptr,
                    deepen ? kStillPlan : PlanOptions());
        ++plans_;
        if (keep) keptPlanStill_ = deepen;
        if (keep && !same) {
            // Swapped, not copied: the chunk's vectors are emptied below.
            states_.swap(plannedStates_);
            passRanges_.swap(plannedRanges_);
            chunkFootprints_.entryOf.swap(plannedEntryOf_);
            chunkFootprints_.depthFlags.swap(plannedDepthFlags_);
            plannedGeneration_ = generation;
            planKept_ = true;
        }
    }
    drawnInFront_ += plan.drawnInFront;
    states_.clear();
    passRanges_.clear();
    chunkFootprints_.entryOf.clear();
    chunkFootprints_.depthFlags.clear();
    for (const PassBatch& batch : plan.batches) {
        const PassState& state = batch.state;
        const MaterialFrame& mf = materialFrames_[state.material];
        const bool countersChanged = mf.readsPassCounters && (!havePrevious_ || previous_.manipX != state.manipX ||
                                                             previous_.manipY != state.manipY);
        if (mf.readsPassCounters) {
            *in.manipX = state.manipX;
            *in.manipY = state.manipY;
        }
        useProgram(state.program);
        if (state.material != boundMaterial_) {
            if (boundMaterial_ >= 0) unbindMaterial(in);
            if (mf.usesSlot) in.lightmapSlot->id = state.lightmap;
            bindMaterial(state.material, in);
        } else {
            if (state.lightmap != previous_.lightmap) rebindLightmap(state.lightmap, in);
            if (countersChanged) pushPassCounters(state.material, in);
        }
        restoreInherited(state, in);
        drawRanges(plan, batch);
        draws_ += batch.numRanges == 0 ? 0 : 1;
        previous_ = state;
        havePrevious_ = true;
    }
}

int64_t BatchedRenderer::draw(const FaceSchedule& schedule, const BatchedDrawInputs& in) {
    if (schedule.entries.empty() || !ready()) return 0;
    const std::vector<BspFace>& faces = in.data->faces.records;

    if (++frame_ == 0) frame_ = 1;
    if (materialFrames_.size() < in.materials->size()) materialFrames_.resize(in.materials->size());

    // The program GL draws with is the material's own while it is active;
    // otherwise the one its predecessor's unbind left (0), or, before any
    // unbind, whatever was current when the frame began.
    GLint entryProgram = 0;
    if (glslAvailable) glGetIntegerv(GL_CURRENT_PROGRAM, &entryProgram);
    GLuint program = static_cast<GLuint>(entryProgram);

    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    const GLsizei stride = sizeof(BspVertex);
    glVertexPointer(3, GL_FLOAT, stride, bufferOffset(offsetof(BspVertex, position)));
    glNormalPointer(GL_FLOAT, stride, bufferOffset(offsetof(BspVertex, normal)));
    glClientActiveTextureARB(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, stride, bufferOffset(offsetof(BspVertex, texCoord)));
    glClientActiveTextureARB(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, stride, bufferOffset(offsetof(BspVertex, lightmapCoord)));

    boundMaterial_ = -1;
    currentProgram_ = static_cast<GLuint>(entryProgram);
    fixedFunction_ = FixedFunctionCache();
    heldColourFrom_ = -1;
    heldParamsFrom_ = -1;
    glGetFloatv(GL_CURRENT_COLOR, entryColour_);
    const GLenum sides[2] = {GL_FRONT, GL_BACK};
    for (int f = 0; f < 2; ++f) {
        glGetMaterialfv(sides[f], GL_AMBIENT, entryParams_[f]);
        glGetMaterialfv(sides[f], GL_DIFFUSE, entryParams_[f] + 4);
        glGetMaterialfv(sides[f], GL_SPECULAR, entryParams_[f] + 8);
        glGetMaterialfv(sides[f], GL_SHININESS, entryParams_[f] + 12);
    }
    int32_t lastUnlit = -1, lastLit = -1;  // as the schedule's order leaves them
    havePrevious_ = false;
    draws_ = 0;
    plans_ = 0;
    drawnInFront_ = 0;
    chunk_ = 0;
    states_.clear();
    passRanges_.clear();
    chunkFootprints_.entryOf.clear();
    chunkFootprints_.depthFlags.clear();
    chunkFootprints_.entries = in.footprints;
    const std::vector<uint8_t>* culled = in.culled;
    for (size_t e = 0; e < schedule.entries.size(); ++e) {
        const ScheduledFace& entry = schedule.entries[e];
        const BspFace& face = faces[entry.face];
        const int32_t material = face.texture;
        if (materialFrames_[material].frame != frame_) lookAt(material, in);
        const MaterialFrame& mf = materialFrames_[material];
        const Material& m = *(*in.materials)[material];
        PassState state;
        state.material = material;
        state.lightmap = mf.usesSlot ? lightmapOf(face, in) : 0;
        const bool outside = culled && e < culled->size() && (*culled)[e] != 0;
        const IndexRange range = outside ? IndexRange() : faceRanges_[entry.face];
        // A pass without triangles (culled, or a face with none) changes no
        // pixel, so its binding is left out and the passes around it may
        // share a draw. The last face's passes stay, so that the frame ends
        // with the state its last pass leaves.
        const bool last = e + 1 == schedule.entries.size();
        const bool skip = range.count == 0 && !last;
        const uint32_t footprintEntry =
            mf.keepsPlacement && !last ? static_cast<uint32_t>(e) : ChunkFootprints::kFixed;
        const uint8_t depthFlags = static_cast<uint8_t>((mf.hides ? ChunkFootprints::kHides : 0) |
                                                        (mf.keepsDepth ? ChunkFootprints::kKeepsDepth : 0));
        state.colourFrom = mf.lit ? lastUnlit : material;
        state.paramsFrom = mf.lit ? material : lastLit;
        (mf.lit ? lastLit : lastUnlit) = material;
        const int64_t count = passCount(entry);
        for (int64_t k = 0; k < count; ++k) {
            const FacePass pass = passAt(entry, k);
            if (mf.programActive) program = m.program->handle;
            state.program = program;
            state.manipX = mf.readsPassCounters ? pass.manipX : 0;
            state.manipY = mf.readsPassCounters ? pass.manipY : 0;
            if (m.program && glslAvailable) program = 0;
            if (skip) continue;
            states_.push_back(state);
            passRanges_.push_back(range);
            chunkFootprints_.entryOf.push_back(footprintEntry);
            chunkFootprints_.depthFlags.push_back(depthFlags);
            if (states_.size() == passesPerChunk_) drawChunk(in);
        }
    }
    drawChunk(in);

    Material& last = *(*in.materials)[boundMaterial_];
    unbindMaterial(in);
    last.releaseFixedFunction(nullptr);
    useProgram(program);
    in.lightmapSlot->id = lightmapOf(faces[schedule.entries.back().face], in);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return draws_;
}

/*
 * Turns a face schedule into few indexed draws. The walk in draw works out, for each pass, the
 * program, lightmap, counters and inherited state it would see if bound in order, and hands that
 * to the gatherer; flush then streams the gathered indices and replays the batches, setting little
 * more than the GL state that differs. Two records run side by side: locals in draw follow the
 * schedule's order, while members such as boundMaterial_ and heldColourFrom_ follow what GL holds.
 * Nothing is drawn until upload has succeeded, and flush relies on the buffer bindings draw makes.
 */
#include "bsp/batchedrenderer.h"

#include <chrono>
#include <cstddef>
#include <iostream>

#include "bsp/leveldrawstate.h"
#include "renderer/glsl.h"
#include "renderer/texturemanager.h"

namespace {


// Indices gathered at most before they are drawn: 16 MiB of stream.
constexpr size_t kMostHeldIndices = size_t(1) << 22;

// The squared distance from the point to the face's box; 0 inside it, or
// without a box.
float squaredDistance(const Vec3& p, int32_t face, const BatchedDrawInputs& in) {
    // The cast turns a negative face number into a huge one, so it also ends here with 0.
    if (!in.bounds || static_cast<size_t>(face) >= in.bounds->size()) return 0.0f;
    const float at[3] = {p.x, p.y, p.z};
    return squaredDistance((*in.bounds)[static_cast<size_t>(face)], at);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

BatchedRenderer::BatchedRenderer(size_t passesPerFlush) : passesPerFlush_(passesPerFlush > 0 ? passesPerFlush : 1) {}

// After an explicit release both buffer names are 0, so this makes no GL call; otherwise the
// context must still be current.
BatchedRenderer::~BatchedRenderer() { release(); }

bool BatchedRenderer::upload(const BspLevelData& data, const TessellatedPatches& patches) {
    release();
    // GLEW leaves these pointers null where the driver lacks them. The old buffers are already
    // gone by now, so ready() is then false and draw returns 0.
    if (!glGenBuffers || !glBindBuffer || !glBufferData || !glBufferSubData || !glDeleteBuffers) return false;

    buildFaceIndices(data, patches, indices_, faceRanges_);

    const size_t levelBytes = data.vertexes.records.size() * sizeof(BspVertex);
    const size_t patchBytes = patches.vertices.size() * sizeof(BspVertex);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // One allocation holds both parts, level vertices first, because the absolute indices count on
    // that layout: with 1000 level vertices, patch vertex 0 is index 1000.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(levelBytes + patchBytes), nullptr, GL_STATIC_DRAW);
    if (levelBytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(levelBytes), data.vertexes.records.data());
    if (patchBytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(levelBytes), static_cast<GLsizeiptr>(patchBytes),
                        patches.vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vertexCount_ = data.vertexes.records.size() + patches.vertices.size();
    glGenBuffers(1, &streamBuffer_);
    // With a capacity of 0, the first flush that has indices sizes the storage.
    streamCapacity_ = 0;
    return true;
}

void BatchedRenderer::updateVertices(size_t first, const BspVertex* vertices, size_t count) {
    // Written as a subtraction so that first + count cannot overflow; the test before it keeps the
    // subtraction from wrapping. With 1200 vertices held, first 1100 takes a count of 100, while
    // 101 is refused whole, not clipped.
    if (!vertexBuffer_ || count == 0 || first > vertexCount_ || count > vertexCount_ - first) return;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(BspVertex)),
                    static_cast<GLsizeiptr>(count * sizeof(BspVertex)), vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void BatchedRenderer::release() {
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (streamBuffer_) glDeleteBuffers(1, &streamBuffer_);
    vertexBuffer_ = 0;
    vertexCount_ = 0;
    streamBuffer_ = 0;
    streamCapacity_ = 0;
    indices_.clear();
    indices_.shrink_to_fit();
    faceRanges_.clear();
    faceRanges_.shrink_to_fit();
}

GLuint BatchedRenderer::lightmapOf(const BspFace& face, const BatchedDrawInputs& in) const {
    const Texture* lightmap = in.lightmapFor(face.lightmap);
    return lightmap ? lightmap->id : 0;
}

// Run by draw at a material's first entry in a frame; the answers then serve its later passes in
// draw and flush.
void BatchedRenderer::lookAt(int32_t material, const BatchedDrawInputs& in) {
    MaterialFrame& mf = materialFrames_[material];
    Material& m = *(*in.materials)[material];
    // Resolving prints the "Uniform disabled" lines where a material is first
    // met, as its first bind on the straightforward path would.
    const MaterialResolution& resolved = m.resolve();
    mf.frame = frame_;
    mf.programActive = resolved.programActive;
    mf.readsPassCounters = false;
    // Uniforms are matched by the address they read from, not by name: one that points at either
    // counter has to be pushed again when the counters change.
    for (const ResolvedUniform& u : resolved.uniforms)
        mf.readsPassCounters = mf.readsPassCounters || u.value == in.manipX || u.value == in.manipY;
    mf.usesSlot = false;
    for (const Texture* texture : m.textures) mf.usesSlot = mf.usesSlot || texture == in.lightmapSlot;
    mf.lit = m.light;
    mf.sortable = !m.transparent && mf.programActive && m.writesOpaque() && m.keepsPlacement() && m.keepsDepth();
}

void BatchedRenderer::useProgram(GLuint program) {
    // currentProgram_ mirrors GL from the query at the start of draw, so a program changed
    // elsewhere during the frame would make this test skip a needed call.
    if (program == currentProgram_ || !glslAvailable) return;
    glUseProgram(program);
    currentProgram_ = program;
}

// The new counters must already be written through in.manipX and in.manipY, and the material's
// program must be current, since GL sets uniforms on the current program.
void BatchedRenderer::pushPassCounters(int32_t material, const BatchedDrawInputs& in) {
    for (const ResolvedUniform& u : (*in.materials)[material]->resolve().uniforms)
        if (u.value == in.manipX || u.value == in.manipY) pushUniform(u);
}

// Lit materials set the lighting material and inherit the colour; unlit ones do the reverse. Say
// the schedule has unlit A, lit B, unlit C, but C is drawn before B: B's colourFrom is A while GL
// holds C's colour, so A's diffuse is set again before B draws.
void BatchedRenderer::restoreInherited(const PassState& state, const BatchedDrawInputs& in) {
    const std::vector<Material*>& materials = *in.materials;
    if (materialFrames_[state.material].lit) {
        heldParamsFrom_ = state.material;
        if (state.colourFrom == heldColourFrom_) return;
        const GLfloat* colour = state.colourFrom >= 0 ? materials[state.colourFrom]->diffuse : entryColour_;
        glColor4fv(colour);
        // The cache must follow the direct glColor4fv above, or a later setFixedFunction would
        // compare against a colour GL no longer holds.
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
        // No earlier lit pass in the schedule: the values read at the start of the frame go back,
        // laid out per side as ambient at 0, diffuse at 4, specular at 8 and shininess at 12.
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

// The program, the slot's id and the counters must be set beforehand, as flush does, because the
// textures and uniforms bound here draw on them.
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

// For a material that stays bound while only its lightmap changes; its other textures are left
// alone.
void BatchedRenderer::rebindLightmap(GLuint lightmap, const BatchedDrawInputs& in) {
    in.lightmapSlot->id = lightmap;
    const Material& m = *(*in.materials)[boundMaterial_];
    const std::vector<int32_t>& units = m.textureUnits();
    size_t i = 0;
    for (const Texture* texture : m.textures) {
        // The units run parallel to m.textures, so the index has to advance for skipped textures
        // too.
        const int32_t unit = units[i++];
        if (texture != in.lightmapSlot || unit < 0) continue;
        glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, lightmap);
    }
}

void BatchedRenderer::flush(const BatchedDrawInputs& in) {
    gatherer_.finish();
    heldPasses_ = 0;
    const std::vector<uint32_t>& stream = gatherer_.stream();
    if (!stream.empty()) {
        // The buffer's storage is given up and refilled each time, so the
        // driver never waits for draws still reading the previous contents.
        const size_t bytes = stream.size() * sizeof(uint32_t);
        // Growing by half spares a resize when frames vary a little: a stream of 1000 bytes
        // reserves 1500, which then serves any stream up to that size.
        if (bytes > streamCapacity_) streamCapacity_ = bytes + bytes / 2;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity_), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), stream.data());
    }
    for (const DrawBatch& batch : gatherer_.batches()) {
        const PassState& state = batch.state;
        const MaterialFrame& mf = materialFrames_[state.material];
        // Compared with previous_, so this must come before previous_ is replaced below. The
        // result matters only while the same material stays bound; a fresh bind pushes its
        // uniforms anyway.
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
            // previous_ is valid here, because a material can only be bound already if an earlier
            // batch of this frame bound it. Materials that do not use the slot carry lightmap 0
            // throughout and so never rebind.
            if (state.lightmap != previous_.lightmap) rebindLightmap(state.lightmap, in);
            if (countersChanged) pushPassCounters(state.material, in);
        }
        // Comes after the bind, which sets the material's own half of the state. It is also needed
        // when the material stays bound, as two of its batches may inherit from different ones.
        restoreInherited(state, in);
        // The frame's last pass may have no triangles; it is still bound for the state it leaves,
        // but draws nothing.
        if (batch.count > 0) {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.count), GL_UNSIGNED_INT,
                           bufferOffset(batch.first * sizeof(uint32_t)));
            ++draws_;
        }
        previous_ = state;
        havePrevious_ = true;
    }
    gatherer_.drawn();
}

int64_t BatchedRenderer::draw(const FaceSchedule& schedule, const BatchedDrawInputs& in) {
    gatherMs_ = 0;
    sorted_ = 0;
    // The end of this method reads schedule.entries.back(), so an empty schedule must leave here.
    if (schedule.entries.empty() || !ready()) return 0;
    auto start = std::chrono::steady_clock::now();
    const std::vector<BspFace>& faces = in.data->faces.records;

    // Frame number 0 means never looked at, so the counter steps over it when it wraps.
    if (++frame_ == 0) frame_ = 1;
    if (materialFrames_.size() < in.materials->size()) materialFrames_.resize(in.materials->size());

    // The program GL draws with is the material's own while it is active;
    // otherwise the one its predecessor's unbind left (0), or, before any
    // unbind, whatever was current when the frame began.
    GLint entryProgram = 0;
    if (glslAvailable) glGetIntegerv(GL_CURRENT_PROGRAM, &entryProgram);
    GLuint program = static_cast<GLuint>(entryProgram);

    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamBuffer_);
    // With the vertex buffer bound, array pointers are offsets into it and null means its start,
    // so this must follow the bind.
    pointLevelArrays(nullptr);

    boundMaterial_ = -1;
    currentProgram_ = static_cast<GLuint>(entryProgram);
    fixedFunction_ = FixedFunctionCache();
    heldColourFrom_ = -1;
    heldParamsFrom_ = -1;
    // Kept for passes that come before any unlit or lit one in the schedule, whose colourFrom or
    // paramsFrom is -1.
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
    heldPasses_ = 0;
    gatherer_.begin(&indices_);
    const std::vector<uint8_t>* culled = in.culled;
    for (size_t e = 0; e < schedule.entries.size(); ++e) {
        const ScheduledFace& entry = schedule.entries[e];
        const BspFace& face = faces[entry.face];
        const int32_t material = face.texture;
        // Done before a culled face can be skipped, so its material is still resolved at its place
        // in the order.
        if (materialFrames_[material].frame != frame_) lookAt(material, in);
        const MaterialFrame& mf = materialFrames_[material];
        const Material& m = *(*in.materials)[material];
        PassState state;
        state.material = material;
        // A material that ignores the slot gets 0, so its faces with lightmaps 3 and 7 can share a
        // batch. The pass counters below are zeroed for the same reason.
        state.lightmap = mf.usesSlot ? lightmapOf(face, in) : 0;
        const bool outside = culled && e < culled->size() && (*culled)[e] != 0;
        const IndexRange range = outside ? IndexRange() : faceRanges_[entry.face];
        // A pass without triangles (culled, or a face with none) changes no
        // pixel, so its binding is left out and the passes around it may
        // share a draw. The last face's passes stay, and stay last, so that
        // the frame ends with the state its last pass leaves. The passes of
        // a "project" face lie at one depth and keep their order.
        const bool last = e + 1 == schedule.entries.size();
        const bool skip = range.count == 0 && !last;
        const bool sortable = in.sortOpaque && mf.sortable && entry.grid <= 0 && !last;
        // Tracked for skipped faces too. After unlit 4, lit 6 gets colourFrom 4 and paramsFrom 6;
        // a following unlit 7 gets colourFrom 7 and paramsFrom 6.
        state.colourFrom = mf.lit ? lastUnlit : material;
        state.paramsFrom = mf.lit ? material : lastLit;
        (mf.lit ? lastLit : lastUnlit) = material;
        const float distance = sortable ? squaredDistance(schedule.viewPoint, entry.face, in) : 0.0f;
        const int64_t count = passCount(entry);
        for (int64_t k = 0; k < count; ++k) {
            const FacePass pass = passAt(entry, k);
            if (mf.programActive) program = m.program->handle;
            state.program = program;
            state.manipX = mf.readsPassCounters ? pass.manipX : 0;
            state.manipY = mf.readsPassCounters ? pass.manipY : 0;
            // Stands for the unbind after this pass, and comes before the skip so that passes left
            // out still count. After a material with active program 9, one without a program gets
            // 0.
            if (m.program && glslAvailable) program = 0;
            if (skip) continue;
            gatherer_.add(state, range, sortable, distance);
            sorted_ += sortable ? 1 : 0;
            // Tested after adding, so the held indices can exceed the limit by one face's
            // triangles. Sorting reaches no further than one flush.
            if (++heldPasses_ >= passesPerFlush_ || gatherer_.heldIndices() >= kMostHeldIndices) {
                gatherMs_ += millisecondsSince(start);
                flush(in);
                start = std::chrono::steady_clock::now();
            }
        }
    }
    // Finished here as well as in flush, so that the time it takes counts in gatherMs_.
    gatherer_.finish();
    gatherMs_ += millisecondsSince(start);
    flush(in);

    // The last entry is neither skipped nor sorted, so its material is the one still bound. The
    // reference is taken first because unbindMaterial resets boundMaterial_.
    Material& last = *(*in.materials)[boundMaterial_];
    unbindMaterial(in);
    last.releaseFixedFunction(nullptr);
    useProgram(program);
    // Taken from the last face even if its material does not use the slot.
    in.lightmapSlot->id = lightmapOf(faces[schedule.entries.back().face], in);

    // While these stay bound, GL would read later client pointers as offsets into the buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    checkGLError(__FILE__, __LINE__);
    return draws_;
}

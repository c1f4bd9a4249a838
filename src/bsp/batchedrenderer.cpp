#include "bsp/batchedrenderer.h"

#include <cstddef>
#include <iostream>

#include "renderer/glsl.h"
#include "renderer/texturemanager.h"

namespace {

const void* bufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

bool sameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

BatchedRenderer::~BatchedRenderer() { release(); }

bool BatchedRenderer::upload(const BspLevelData& data) {
    release();
    if (!glGenBuffers || !glBindBuffer || !glBufferData || !glDeleteBuffers || !glMultiDrawElements) return false;

    std::vector<uint32_t> indices;
    buildFaceIndices(data, indices, faceRanges_);

    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertexes.records.size() * sizeof(BspVertex)),
                 data.vertexes.records.data(), GL_STATIC_DRAW);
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
}

GLuint BatchedRenderer::lightmapOf(const BspFace& face, const BatchedDrawInputs& in) const {
    const std::vector<Texture*>& lightmaps = *in.lightmaps;
    const Texture* lightmap = face.lightmap >= 0 && static_cast<size_t>(face.lightmap) < lightmaps.size()
                                  ? lightmaps[face.lightmap]
                                  : in.whiteLightmap;
    return lightmap ? lightmap->id : 0;
}

void BatchedRenderer::resolve(int32_t material, const BatchedDrawInputs& in) {
    MaterialFrame& mf = materialFrames_[material];
    Material& m = *(*in.materials)[material];
    glShader* program = m.program;
    mf.frame = frame_;
    mf.programActive = program && glslAvailable && program->handle != 0 && program->linked;
    mf.readsPassCounters = false;
    mf.usesSlot = false;
    for (const Texture* texture : m.textures) mf.usesSlot = mf.usesSlot || texture == in.lightmapSlot;
    mf.firstUniform = static_cast<uint32_t>(uniforms_.size());
    // Without a program a material ignores its bindings; with one, a binding
    // the program does not take is disabled for good, as bind would do it.
    if (program) {
        for (UniformBinding& binding : m.uniforms) {
            if (!binding.enabled) continue;
            const GLint location = binding.value ? program->cachedUniformLocation(binding.name.c_str()) : -1;
            if (location == -1) {
                std::cerr << "Material: " << m.name << " Uniform disabled:" << binding.name << std::endl;
                binding.enabled = false;
                continue;
            }
            const bool counter = binding.value == in.manipX || binding.value == in.manipY;
            uniforms_.push_back({binding.kind, location, binding.value, counter});
            mf.readsPassCounters = mf.readsPassCounters || counter;
        }
    }
    mf.numUniforms = static_cast<uint32_t>(uniforms_.size()) - mf.firstUniform;
}

void BatchedRenderer::useProgram(GLuint program) {
    if (program == currentProgram_ || !glslAvailable) return;
    glUseProgram(program);
    checkGLError(__FILE__, __LINE__);
    currentProgram_ = program;
}

void BatchedRenderer::pushUniforms(int32_t material, bool passCountersOnly) {
    const MaterialFrame& mf = materialFrames_[material];
    for (uint32_t i = mf.firstUniform; i < mf.firstUniform + mf.numUniforms; ++i) {
        const BoundUniform& u = uniforms_[i];
        if (passCountersOnly && !u.passCounter) continue;
        switch (u.kind) {
            case UniformKind::Float:
                glUniform1f(u.location, *static_cast<const float*>(u.value));
                break;
            case UniformKind::Int:
                glUniform1i(u.location, *static_cast<const int32_t*>(u.value));
                break;
            case UniformKind::Texture:
                glUniform1i(u.location, static_cast<const Texture*>(u.value)->unit);
                break;
            case UniformKind::Vec3: {
                const float* v = static_cast<const float*>(u.value);
                glUniform3f(u.location, v[0], v[1], v[2]);
                break;
            }
            case UniformKind::Vec4: {
                const float* v = static_cast<const float*>(u.value);
                glUniform4f(u.location, v[0], v[1], v[2], v[3]);
                break;
            }
        }
    }
}

void BatchedRenderer::bindMaterial(int32_t material, const BatchedDrawInputs& in) {
    Material& m = *(*in.materials)[material];
    boundMaterial_ = material;
    boundUnits_.clear();
    for (Texture* texture : m.textures) {
        if (!in.textureManager) {
            boundUnits_.push_back(-1);
            continue;
        }
        // bindTexture answers 0 both for unit 0 and for "no unit free"; the
        // mask tells them apart.
        const uint32_t before = in.textureManager->unitMask;
        in.textureManager->bindTexture(texture);
        boundUnits_.push_back(in.textureManager->unitMask != before ? texture->unit : -1);
    }
    pushUniforms(material, false);

    if (m.light) {
        float params[13];
        for (int i = 0; i < 4; ++i) {
            params[i] = m.ambient[i];
            params[4 + i] = m.diffuse[i];
            params[8 + i] = m.specular[i];
        }
        params[12] = m.shininess;
        if (!lightParamsKnown_ || !sameFloats(params, lightParams_, 13)) {
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &m.shininess);
            for (int i = 0; i < 13; ++i) lightParams_[i] = params[i];
            lightParamsKnown_ = true;
        }
        if (!lightingKnown_ || !lightingOn_) {
            glEnable(GL_LIGHT0);
            glEnable(GL_LIGHTING);
        }
        lightingOn_ = true;
    } else {
        if (!lightingKnown_ || lightingOn_) {
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
        }
        lightingOn_ = false;
        if (!colourKnown_ || !sameFloats(m.diffuse, colour_, 4)) {
            glColor4fv(m.diffuse);
            for (int i = 0; i < 4; ++i) colour_[i] = m.diffuse[i];
            colourKnown_ = true;
        }
    }
    lightingKnown_ = true;
}

void BatchedRenderer::unbindMaterial(const BatchedDrawInputs& in) {
    const Material& m = *(*in.materials)[boundMaterial_];
    if (in.textureManager)
        for (Texture* texture : m.textures) in.textureManager->unbindTexture(texture);
    boundMaterial_ = -1;
}

void BatchedRenderer::rebindLightmap(GLuint lightmap, const BatchedDrawInputs& in) {
    in.lightmapSlot->id = lightmap;
    const Material& m = *(*in.materials)[boundMaterial_];
    size_t i = 0;
    for (const Texture* texture : m.textures) {
        const int32_t unit = boundUnits_[i++];
        if (texture != in.lightmapSlot || unit < 0) continue;
        glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, lightmap);
    }
}

void BatchedRenderer::drawRanges(const PassBatch& batch) {
    if (batch.numRanges == 0) return;
    const IndexRange* ranges = plan_.ranges.data() + batch.firstRange;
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

int32_t BatchedRenderer::draw(const FaceSchedule& schedule, const BatchedDrawInputs& in) {
    const std::vector<FacePass>& passes = schedule.passes;
    if (passes.empty() || !ready()) return 0;
    const std::vector<BspFace>& faces = in.data->faces.records;

    if (++frame_ == 0) frame_ = 1;
    if (materialFrames_.size() < in.materials->size()) materialFrames_.resize(in.materials->size());
    uniforms_.clear();

    // The program GL draws with is the material's own while it is active;
    // otherwise the one its predecessor's unbind left (0), or, before any
    // unbind, whatever was current when the frame began.
    GLint entryProgram = 0;
    if (glslAvailable) glGetIntegerv(GL_CURRENT_PROGRAM, &entryProgram);
    GLuint program = static_cast<GLuint>(entryProgram);
    states_.resize(passes.size());
    passRanges_.resize(passes.size());
    for (size_t i = 0; i < passes.size(); ++i) {
        const FacePass& pass = passes[i];
        const BspFace& face = faces[pass.face];
        const int32_t material = face.texture;
        if (materialFrames_[material].frame != frame_) resolve(material, in);
        const MaterialFrame& mf = materialFrames_[material];
        const Material& m = *(*in.materials)[material];
        if (mf.programActive) program = m.program->handle;
        PassState& state = states_[i];
        state.material = material;
        state.lightmap = mf.usesSlot ? lightmapOf(face, in) : 0;
        state.program = program;
        state.manipX = mf.readsPassCounters ? pass.manipX : 0;
        state.manipY = mf.readsPassCounters ? pass.manipY : 0;
        passRanges_[i] = faceRanges_[pass.face];
        if (m.program && glslAvailable) program = 0;
    }
    planBatches(states_, passRanges_, plan_);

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
    lightingKnown_ = false;
    colourKnown_ = false;
    lightParamsKnown_ = false;
    int32_t draws = 0;
    const PassState* previous = nullptr;
    for (const PassBatch& batch : plan_.batches) {
        const PassState& state = batch.state;
        const MaterialFrame& mf = materialFrames_[state.material];
        const bool countersChanged = mf.readsPassCounters && (!previous || previous->manipX != state.manipX ||
                                                             previous->manipY != state.manipY);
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
            if (state.lightmap != previous->lightmap) rebindLightmap(state.lightmap, in);
            if (countersChanged) pushUniforms(state.material, true);
        }
        drawRanges(batch);
        draws += batch.numRanges == 0 ? 0 : 1;
        previous = &state;
    }

    const Material& last = *(*in.materials)[boundMaterial_];
    const bool lastLight = last.light;
    unbindMaterial(in);
    if (lastLight) {
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
    }
    useProgram(program);
    in.lightmapSlot->id = lightmapOf(faces[passes.back().face], in);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return draws;
}

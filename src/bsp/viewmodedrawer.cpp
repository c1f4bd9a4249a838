/*
 * Draws the scheduled faces with small generated shaders in place of their materials. draw gathers
 * the faces that are not culled, keyOf gives each a cluster, colour source and texture, and
 * sorting by that key lets faces that agree share one glDrawElements call. Their index ranges are
 * copied back to back into a stream buffer, while the vertices come from the buffer the caller
 * passes in. In Fullbright mode imageOfTexture_ must be filled before keyOf runs. Afterwards
 * blending is on and the program, texture and buffers are unbound.
 */
#include "bsp/viewmodedrawer.h"

#include <algorithm>
#include <cstddef>

#include "bsp/leveldrawstate.h"
#include "renderer/gamematerial.h"
#include "renderer/glsl.h"
#include "renderer/levelmaterials.h"
#include "renderer/material.h"
#include "renderer/texturemanager.h"

namespace {

const char* const kVertexSource =
    "#version 120\n"
    "void main() {\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_BackColor = gl_Color;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// `source` as ColourSource: 0 the texture, 1 the vertex colour, 2 white.
const char* const kColourFunction =
    "#version 120\n"
    "uniform sampler2D image;\n"
    "uniform float source;\n"
    "vec3 colour(vec2 st) {\n"
    "    if (source < 0.5) return texture2D(image, st).rgb;\n"
    "    if (source < 1.5) return gl_Color.rgb;\n"
    "    return vec3(1.0);\n"
    "}\n";

// Each case supplies the main that follows the shared colour function, which must come first
// because it opens with #version. Texture coordinate set 0 addresses the material's image and set
// 1 the lightmap.
GeneratedProgram programText(ViewMode mode) {
    GeneratedProgram text;
    text.vertexSource = kVertexSource;
    text.fragmentSource = kColourFunction;
    switch (mode) {
        case ViewMode::Fullbright:
            text.fragmentSource += "void main() { gl_FragColor = vec4(colour(gl_TexCoord[0].st), 1.0); }\n";
            break;
        // Brightness 0 leaves half the tint and brightness 1 all of it, so clusters in darkness
        // can still be told apart.
        case ViewMode::Clusters:
            // Shaded by the light's brightness, not its colour, so that a
            // cluster keeps its hue under coloured light.
            text.fragmentSource +=
                "uniform vec3 tint;\n"
                "void main() {\n"
                "    float light = dot(colour(gl_TexCoord[1].st), vec3(0.299, 0.587, 0.114));\n"
                "    gl_FragColor = vec4(tint * (0.5 + 0.5 * light), 1.0);\n"
                "}\n";
            break;
        default:
            text.fragmentSource += "void main() { gl_FragColor = vec4(colour(gl_TexCoord[1].st), 1.0); }\n";
            break;
    }
    return text;
}

// An XML material's first texture that is not the level's lightmap, or a
// game shader's first image stage; 0 for none.
GLuint firstImageOf(int32_t texture, const ViewModeInputs& in) {
    const size_t t = static_cast<size_t>(texture);
    if (in.materials && t < in.materials->size() && (*in.materials)[t]) {
        for (const Texture* image : (*in.materials)[t]->textures)
            if (image && image != in.lightmapSlot) return image->id;
        // A material with no usable image ends the search; the game shader at the same index is
        // not tried.
        return 0;
    }
    if (in.surfaces && t < in.surfaces->size() && (*in.surfaces)[t] && (*in.surfaces)[t]->game) {
        const Texture* image = (*in.surfaces)[t]->game->firstImage();
        return image ? image->id : 0;
    }
    return 0;
}

}  // namespace

ColourSource faceLightSource(const BspFace& face, const LevelDrawResources& resources) {
    if (resources.hasLightmap(face.lightmap)) return ColourSource::Texture;
    return face.type == FACE_MESH ? ColourSource::VertexColour : ColourSource::White;
}

ViewModeDrawer::Keyed ViewModeDrawer::keyOf(ViewMode mode, int32_t face, const ViewModeInputs& in) const {
    const BspFace& record = in.data->faces.records[static_cast<size_t>(face)];
    Keyed key{0, 0, ColourSource::White, face};
    if (mode == ViewMode::Fullbright) {
        const size_t t = static_cast<size_t>(record.texture);
        // Texture 0 stands for no image, and the source follows from it, so such a face is drawn
        // white rather than sampling an unbound texture.
        key.texture = record.texture >= 0 && t < imageOfTexture_.size() ? imageOfTexture_[t] : 0;
        key.source = key.texture ? ColourSource::Texture : ColourSource::White;
        return key;
    }
    key.source = faceLightSource(record, in);
    if (key.source == ColourSource::Texture) {
        const Texture* lightmap = in.lightmapFor(record.lightmap);
        key.texture = lightmap ? lightmap->id : 0;
    }
    // Left at 0 in the other modes, so that clusters do not split groups that could share a draw
    // call.
    if (mode == ViewMode::Clusters && in.faceClusters && static_cast<size_t>(face) < in.faceClusters->size())
        key.cluster = (*in.faceClusters)[static_cast<size_t>(face)];
    return key;
}

int64_t ViewModeDrawer::draw(ViewMode mode, const FaceSchedule& schedule, const ViewModeInputs& in) {
    if (!viewModeOverridesMaterials(mode) || !glslAvailable || !in.vertexBuffer || !in.indices || !in.faceRanges ||
        schedule.entries.empty())
        return 0;
    glShader* program = programs_.program(programText(mode));
    if (!program) return 0;

    if (mode == ViewMode::Fullbright) {
        const size_t textures = in.materials ? in.materials->size() : 0;
        imageOfTexture_.assign(textures, 0);
        for (size_t t = 0; t < textures; ++t) imageOfTexture_[t] = firstImageOf(static_cast<int32_t>(t), in);
    }
    keyed_.clear();
    const std::vector<IndexRange>& ranges = *in.faceRanges;
    for (size_t e = 0; e < schedule.entries.size(); ++e) {
        const int32_t face = schedule.entries[e].face;
        // culled runs parallel to the schedule's entries, so it is indexed by e and not by the
        // face number.
        if (in.culled && e < in.culled->size() && (*in.culled)[e]) continue;
        // keyOf indexes the face records without a check of its own, so it relies on this one and
        // on there being a record for each range. A negative face becomes huge in the cast and is
        // skipped.
        if (static_cast<size_t>(face) >= ranges.size() || ranges[static_cast<size_t>(face)].count == 0) continue;
        keyed_.push_back(keyOf(mode, face, in));
    }
    // Must compare the same three fields as the grouping below, which looks only at the last group
    // and so needs equal keys to be adjacent.
    std::sort(keyed_.begin(), keyed_.end(), [](const Keyed& a, const Keyed& b) {
        if (a.cluster != b.cluster) return a.cluster < b.cluster;
        if (a.source != b.source) return a.source < b.source;
        return a.texture < b.texture;
    });
    stream_.clear();
    groups_.clear();
    const std::vector<uint32_t>& indices = *in.indices;
    for (const Keyed& k : keyed_) {
        const IndexRange& range = ranges[static_cast<size_t>(k.face)];
        const bool same = !groups_.empty() && groups_.back().key.cluster == k.cluster &&
                          groups_.back().key.source == k.source && groups_.back().key.texture == k.texture;
        // first and count are in indices. Faces of 6 and 3 indices with equal keys, then one of 6
        // with another key, give groups (0, 9) and (9, 6); the second is drawn from byte offset
        // 36.
        if (!same) groups_.push_back(Group{k, stream_.size(), 0});
        stream_.insert(stream_.end(), indices.begin() + range.first, indices.begin() + range.first + range.count);
        groups_.back().count += range.count;
    }
    // Reached with nothing to draw when every face was culled or empty; leaving here comes before
    // this method changes any GL state of its own.
    if (stream_.empty()) return 0;

    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    if (!streamBuffer_) glGenBuffers(1, &streamBuffer_);
    // An array pointer takes the buffer bound at the moment it is set, so this bind must come
    // first.
    glBindBuffer(GL_ARRAY_BUFFER, in.vertexBuffer);
    pointLevelArrays(nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(BspVertex), bufferOffset(offsetof(BspVertex, color)));
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamBuffer_);
    // The storage is given up and refilled each frame, so the driver never
    // waits for draws still reading the last one.
    const size_t bytes = stream_.size() * sizeof(uint32_t);
    // Grows to half as much again as is needed: 1000 bytes against a capacity of 800 makes it
    // 1500. It goes down only in release.
    if (bytes > streamCapacity_) streamCapacity_ = bytes + bytes / 2;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), stream_.data());

    glDisable(GL_BLEND);
    glUseProgram(program->handle);
    glActiveTexture(GL_TEXTURE0);
    const GLint image = program->cachedUniformLocation("image");
    const GLint source = program->cachedUniformLocation("source");
    // Stays -1 outside Clusters mode, so the loop's test skips the tint.
    const GLint tint = mode == ViewMode::Clusters ? program->cachedUniformLocation("tint") : -1;
    if (image >= 0) glUniform1i(image, 0);
    int64_t draws = 0;
    for (const Group& group : groups_) {
        glBindTexture(GL_TEXTURE_2D, group.key.texture);
        if (source >= 0) glUniform1f(source, static_cast<float>(group.key.source));
        if (tint >= 0) {
            const Rgb8 c = clusterColour(group.key.cluster);
            glUniform3f(tint, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(group.count), GL_UNSIGNED_INT,
                       bufferOffset(group.first * sizeof(uint32_t)));
        ++draws;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glEnable(GL_BLEND);
    glDisableClientState(GL_COLOR_ARRAY);
    // What a colour array leaves as the current colour is undefined; the
    // level's materials may inherit it.
    glColor4fv(colour);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    checkGLError(__FILE__, __LINE__);
    return draws;
}

// Needs the GL context to be current. Both fields are zeroed so that a later draw generates a new
// buffer and sizes it afresh.
void ViewModeDrawer::release() {
    programs_.keepOnly({});
    if (streamBuffer_) glDeleteBuffers(1, &streamBuffer_);
    streamBuffer_ = 0;
    streamCapacity_ = 0;
}

// The level's fast drawing layer. It draws the passes scheduleFacePasses
// decided with the GL state that bind / draw / unbind of each material would
// give them, but:
//  - vertices live in a buffer object uploaded once when the level loads, so
//    no vertex is copied per draw;
//  - sortable passes (opaque, depth-tested: passbatches.h) are gathered by
//    state between the passes whose place in the order can show, their
//    triangles copied into one streaming index buffer, so that each state is
//    one draw however far apart its faces lie in the level;
//  - every other pass is drawn where the schedule puts it, consecutive ones
//    of equal state in one draw; with `designOrder` every pass is;
//  - a pass without triangles (culled, or a face with none) is not bound
//    unless it ends the frame; what its material would have left for later
//    ones to inherit (the current colour, the lighting material) is given to
//    GL where a draw needs it;
//  - state that consecutive batches share is not set again: a material stays
//    bound while only its lightmap or its pass counters change;
//  - uniforms are pushed by the locations the material resolved once;
//  - GL errors are looked at once per frame.
// Binding goes through the material's own steps (Material::resolve,
// bindTextures, pushUniforms, setFixedFunction...), so the batched and the
// straightforward path bind a material the one same way.
// What a viewer reads stays as the straightforward path gives it: the same
// faces and passes, the same "Uniform disabled" lines once each and in the
// same order (materials are resolved in the schedule's order), and the same
// GL state afterwards (programs, units, lighting, current colour and
// material, the lightmap slot's id): the frame's last pass is always drawn
// last.
//
// Order: upload when the level loads (context current) -> draw once per frame
// from the level's render, which sets the polygon, cull, blend and
// client-array state around it -> release while the context is current.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "bsp/facepasses.h"
#include "bsp/leveldata.h"
#include "bsp/leveldrawresources.h"
#include "bsp/passbatches.h"
#include "bsp/patches.h"
#include "math/box3.h"
#include "renderer/material.h"

class TextureManager;
struct Texture;

// What a frame draws with; the level's, not owned.
struct BatchedDrawInputs : LevelDrawResources {
    TextureManager* textureManager = nullptr;
    int32_t* manipX = nullptr;  // written while passes are drawn, as shaders see them
    int32_t* manipY = nullptr;
    // Per schedule entry, non-zero: its face cannot show, so its passes draw
    // no triangle and, unless they end the frame, are not even bound. Null
    // or shorter than the schedule: the rest are drawn.
    const std::vector<uint8_t>* culled = nullptr;
    // Per face, the box around what it draws, for drawing sortable passes
    // nearest first; null: in the schedule's order.
    const std::vector<Box3>* bounds = nullptr;
    // The caller draws with the depth test keeping the nearer fragment
    // (GL_LESS or GL_LEQUAL), depth writes on and front faces filled: opaque
    // passes may then be gathered in any order. False: every pass in the
    // schedule's order.
    bool sortOpaque = false;
};

class BatchedRenderer {
public:
    // Passes drawn at most per flush of the stream: a longer frame (a
    // "project" face of many divisions) is gathered and drawn a part at a
    // time, so memory does not grow with the number of passes.
    static constexpr size_t kPassesPerFlush = 16384;
    explicit BatchedRenderer(size_t passesPerFlush = kPassesPerFlush);
    ~BatchedRenderer();
    BatchedRenderer(const BatchedRenderer&) = delete;
    BatchedRenderer& operator=(const BatchedRenderer&) = delete;

    // Uploads the vertices, the patches' tessellated vertices after them,
    // and keeps, per face that may be drawn (polygons, meshes, tessellated
    // patches), its triangles as absolute indices. False (nothing held)
    // where the driver has no buffer objects.
    bool upload(const BspLevelData& data, const TessellatedPatches& patches);
    // Uploads `count` vertices again from `vertices`, starting at vertex
    // `first` of the buffer (the patches' vertices follow the level's); for
    // faces that moved. Ranges outside the buffer are not uploaded.
    void updateVertices(size_t first, const BspVertex* vertices, size_t count);
    // Deletes the buffers; safe to repeat.
    void release();
    bool ready() const { return vertexBuffer_ != 0; }
    // The uploaded vertices, and per face its triangles as absolute indices,
    // for other drawing layers of the same level.
    GLuint vertexBuffer() const { return vertexBuffer_; }
    const std::vector<uint32_t>& levelIndices() const { return indices_; }
    const std::vector<IndexRange>& faceRanges() const { return faceRanges_; }

    // Draws the passes of the schedule; the client arrays for vertices,
    // normals and both texture-coordinate sets must be enabled. Returns the
    // number of draw calls made.
    int64_t draw(const FaceSchedule& schedule, const BatchedDrawInputs& in);
    // Milliseconds the last draw spent deciding (materials looked at, passes
    // gathered), not counting GL calls.
    double gatherMsLastFrame() const { return gatherMs_; }
    // Passes the last draw gathered as sortable.
    int64_t sortedLastFrame() const { return sorted_; }

    // The capacity of the per-frame scratch, in elements, for tests that
    // check it stays bounded.
    size_t scratchCapacity() const { return gatherer_.capacity(); }

private:
    // What the current frame needs to know of a material, found at its first
    // pass.
    struct MaterialFrame {
        uint32_t frame = 0;  // frame number it was looked at in; 0: never
        bool programActive = false;
        bool readsPassCounters = false;
        bool usesSlot = false;
        bool lit = false;       // sets the lighting material, inherits the colour
        bool sortable = false;  // opaque, keeps depth and placement, not transparent
    };

    void lookAt(int32_t material, const BatchedDrawInputs& in);
    GLuint lightmapOf(const BspFace& face, const BatchedDrawInputs& in) const;
    void bindMaterial(int32_t material, const BatchedDrawInputs& in);
    void unbindMaterial(const BatchedDrawInputs& in);
    void rebindLightmap(GLuint lightmap, const BatchedDrawInputs& in);
    void pushPassCounters(int32_t material, const BatchedDrawInputs& in);
    void useProgram(GLuint program);
    // Gives GL the colour or lighting material the batch inherits, where the
    // passes drawn before it in this frame left another.
    void restoreInherited(const PassState& state, const BatchedDrawInputs& in);
    // Draws what the gatherer holds and empties it.
    void flush(const BatchedDrawInputs& in);

    size_t passesPerFlush_;
    GLuint vertexBuffer_ = 0;
    size_t vertexCount_ = 0;  // held by vertexBuffer_
    GLuint streamBuffer_ = 0;
    size_t streamCapacity_ = 0;  // bytes the stream buffer holds
    std::vector<uint32_t> indices_;       // the level's triangles, absolute
    std::vector<IndexRange> faceRanges_;  // per face, into indices_; empty for faces never drawn

    // Per-frame scratch, kept so that its storage is reused.
    uint32_t frame_ = 0;
    std::vector<MaterialFrame> materialFrames_;  // per BSP texture
    PassGatherer gatherer_;
    size_t heldPasses_ = 0;

    // What GL holds while a frame is drawn.
    int32_t boundMaterial_ = -1;
    GLuint currentProgram_ = 0;
    FixedFunctionCache fixedFunction_;
    // Whose colour and lighting material GL holds (BSP texture; -1: the
    // frame's entry values, kept below).
    int32_t heldColourFrom_ = -1;
    int32_t heldParamsFrom_ = -1;
    GLfloat entryColour_[4] = {};
    GLfloat entryParams_[2][13] = {};  // front, back: ambient, diffuse, specular, shininess
    bool havePrevious_ = false;  // previous_ is the state of the last batch drawn
    PassState previous_;
    int64_t draws_ = 0;
    int64_t sorted_ = 0;
    double gatherMs_ = 0;
};

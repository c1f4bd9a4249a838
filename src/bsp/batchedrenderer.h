// The level's fast drawing layer. It draws the passes scheduleFacePasses
// decided, in their order wherever order can show, each with the GL state
// that bind / draw / unbind of its material would give it, but:
//  - vertices and absolute indices live in buffer objects uploaded once when
//    the level loads, so no vertex is copied per draw;
//  - consecutive passes with equal state are one draw, and with footprints a
//    pass may join an earlier draw of its state past passes it shares no
//    pixel with (passbatches.h);
//  - a pass without triangles (culled, or a face with none) is not bound
//    unless it ends the frame, so equal passes around it share a draw; what
//    its material would have left for later ones to inherit (the current
//    colour, the lighting material) is given to GL where a draw needs it;
//  - state that consecutive batches share is not set again: a material stays
//    bound while only its lightmap or its pass counters change;
//  - uniforms are pushed by the locations the material resolved once;
//  - the plan of a frame's first chunk is kept and drawn again while its
//    passes, their ranges and the footprints' generation stay the same (a
//    camera standing still), so a still view is not planned anew each frame;
//    the second frame of a still view plans it once more, deeper, drawing
//    nearer opaque passes first where that provably changes no pixel
//    (kStillPlan);
//  - passes are planned and drawn a bounded chunk at a time, the passes of a
//    "project" face produced from its schedule entry as they are needed, so
//    memory does not grow with the number of passes; nothing is allocated
//    per frame once its vectors have grown.
// Binding goes through the material's own steps (Material::resolve,
// bindTextures, pushUniforms, setFixedFunction...), so the batched and the
// straightforward path bind a material the one same way.
// What a viewer sees and reads stays as the straightforward path gives it:
// the same faces and passes in the same order, the same "Uniform disabled"
// lines once each and in the same order, and the same GL state afterwards
// (programs, units, lighting, current colour and material, the lightmap
// slot's id).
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
#include "bsp/passbatches.h"
#include "bsp/patches.h"
#include "renderer/material.h"

class TextureManager;
struct Texture;

// What a frame draws with; the level's, not owned.
struct BatchedDrawInputs {
    const BspLevelData* data = nullptr;
    const std::vector<Material*>* materials = nullptr;  // per BSP texture
    const std::vector<Texture*>* lightmaps = nullptr;
    const Texture* whiteLightmap = nullptr;  // for faces without a lightmap of their own
    Texture* lightmapSlot = nullptr;         // re-pointed at each face's lightmap
    TextureManager* textureManager = nullptr;
    int32_t* manipX = nullptr;  // written while passes are drawn, as shaders see them
    int32_t* manipY = nullptr;
    // Per schedule entry, non-zero: its face lies outside the view frustum,
    // so its passes draw no triangle and, unless they end the frame, are not
    // even bound. Null or shorter than the schedule: the rest are drawn.
    const std::vector<uint8_t>* culled = nullptr;
    // Per schedule entry, where its face can touch pixels, or null: passes
    // stay in the schedule's order. With them, a pass of a material whose
    // program keeps the standard transform and writes only its own pixels
    // may be drawn with an earlier batch of its state, past passes it shares
    // no pixel with (passbatches.h); the frame's last face never moves.
    // Asked by schedule entry.
    PassFootprints* footprints = nullptr;
};

class BatchedRenderer {
public:
    // Passes planned at once; a longer frame is planned and drawn in chunks
    // of this many, which at most splits a batch into two draws.
    static constexpr size_t kPassesPerChunk = 4096;
    explicit BatchedRenderer(size_t passesPerChunk = kPassesPerChunk);
    ~BatchedRenderer();
    BatchedRenderer(const BatchedRenderer&) = delete;
    BatchedRenderer& operator=(const BatchedRenderer&) = delete;

    // Uploads the vertices, the patches' tessellated vertices after them,
    // and, per face that may be drawn (polygons, meshes, tessellated
    // patches), its triangles as absolute indices. False (nothing held) where
    // the driver has no buffer objects.
    bool upload(const BspLevelData& data, const TessellatedPatches& patches);
    // Deletes the buffers; safe to repeat.
    void release();
    bool ready() const { return vertexBuffer_ != 0; }

    // Draws the passes of the schedule; the client arrays for vertices,
    // normals and both texture-coordinate sets must be enabled. Returns the
    // number of draw calls made (glDrawElements or glMultiDrawElements).
    int64_t draw(const FaceSchedule& schedule, const BatchedDrawInputs& in);
    // Chunks the last draw planned anew, rather than drawing the kept plan.
    int64_t plansLastFrame() const { return plans_; }
    // Passes the last draw drew before passes they hide (BatchPlan::drawnInFront).
    int64_t drawnInFrontLastFrame() const { return drawnInFront_; }

    // The capacity of the per-frame scratch, in elements, for tests that
    // check it stays bounded.
    size_t scratchCapacity() const;

private:
    // What the current frame needs to know of a material, found at its first
    // pass.
    struct MaterialFrame {
        uint32_t frame = 0;  // frame number it was looked at in; 0: never
        bool programActive = false;
        bool readsPassCounters = false;
        bool usesSlot = false;
        bool keepsPlacement = false;  // its passes may be culled and moved by their face's box
        bool lit = false;             // sets the lighting material, inherits the colour
        bool hides = false;           // its fragments hide what lies behind (Material::opaqueOutput)
        bool keepsDepth = false;      // its fragments keep their rasterised depth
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
    // Plans the passes gathered in states_ / passRanges_, draws them and
    // empties both.
    void drawChunk(const BatchedDrawInputs& in);
    void drawRanges(const BatchPlan& plan, const PassBatch& batch);

    size_t passesPerChunk_;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    std::vector<IndexRange> faceRanges_;  // per face; empty for faces never drawn

    // Per-frame scratch, kept so that its storage is reused.
    uint32_t frame_ = 0;
    std::vector<MaterialFrame> materialFrames_;  // per BSP texture
    std::vector<PassState> states_;              // the chunk's passes
    std::vector<IndexRange> passRanges_;
    // The chunk's footprints for planning, by pass: the schedule entry's,
    // or `anywhere` for a pass that must stay where it is.
    class ChunkFootprints : public PassFootprints {
    public:
        static constexpr uint32_t kFixed = UINT32_MAX;
        const ScreenRect& rect(uint32_t pass) override;
        int32_t shape(uint32_t pass) override;
        const ScreenShapes* shapes() const override { return entries ? entries->shapes() : nullptr; }
        uint64_t generation() const override { return entries ? entries->generation() : 0; }
        bool inFront(uint32_t a, uint32_t b) override;
        // Per pass: kHides, its fragments hide what lies behind them;
        // kKeepsDepth, its fragments keep their rasterised depth.
        static constexpr uint8_t kHides = 1;
        static constexpr uint8_t kKeepsDepth = 2;
        PassFootprints* entries = nullptr;  // null: passes stay in order
        std::vector<uint32_t> entryOf;      // per pass, its entry or kFixed
        std::vector<uint8_t> depthFlags;
    private:
        uint32_t entry(uint32_t pass) const {
            return pass < entryOf.size() && entries ? entryOf[pass] : kFixed;
        }
        ScreenRect anywhere_;
    };
    ChunkFootprints chunkFootprints_;
    BatchPlan plan_;
    // The plan of the first chunk of the latest frame planned with
    // footprints of a non-zero generation, and what it was made from.
    BatchPlan keptPlan_;
    bool planKept_ = false;
    bool keptPlanStill_ = false;  // the kept plan was made with kStillPlan
    uint32_t chunk_ = 0;  // chunks planned in this frame
    uint64_t plannedGeneration_ = 0;
    std::vector<PassState> plannedStates_;
    std::vector<IndexRange> plannedRanges_;
    std::vector<uint32_t> plannedEntryOf_;
    std::vector<uint8_t> plannedDepthFlags_;
    std::vector<GLsizei> counts_;
    std::vector<const void*> offsets_;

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
    int64_t plans_ = 0;
    int64_t drawnInFront_ = 0;
};

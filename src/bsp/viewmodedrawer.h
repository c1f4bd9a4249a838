// Draws a level's scheduled faces in a view mode of their own (lightmap,
// fullbright, clusters: renderer/viewmode.h) instead of with their
// materials: the same faces the level would draw from the view point, the
// same frustum culling, brush entities and items included, each with one
// small program of the mode's. A level maker sees the level's light, its
// images or its clusters, nothing else.
//
// What a face shows:
//   lightmap    its lightmap as stored (brightened at load); a face without
//               one its vertex colour when it is a mesh (as the game lights
//               meshes), white otherwise
//   fullbright  its material's first image: an XML material's first texture
//               that is not the lightmap, a game shader's first image stage;
//               white when it has none
//   clusters    its cluster's colour (clusterColour; faces of no cluster
//               grey), shaded by its light: colour x (1/2 + 1/2 luminance),
//               so the shapes stay readable and a white-lit face shows the
//               colour exactly
// Faces draw opaque and as stored: no blending, deformation, sprites or
// fog, once each however many passes their material has. The client arrays
// and the polygon, cull and blend state are the level's (leveldrawstate.h);
// blending is switched off for the draws and back on after them.
//
// Faces are gathered by what they draw with (program inputs: texture,
// source, colour) into one streaming index buffer, one draw per group, in
// any order: every face writes depth and is opaque.
//
// Order: draw once per frame in a view mode (GL context current; programs
// are made at the first draw) -> release while the context is current.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "bsp/facepasses.h"
#include "bsp/leveldrawresources.h"
#include "bsp/passbatches.h"
#include "renderer/gameprograms.h"
#include "renderer/viewmode.h"

// What a frame in a view mode draws with; the level's, not owned.
struct ViewModeInputs : LevelDrawResources {
    GLuint vertexBuffer = 0;
    const std::vector<uint32_t>* indices = nullptr;       // the level's triangles, absolute
    const std::vector<IndexRange>* faceRanges = nullptr;  // per face, into indices
    const std::vector<int32_t>* faceClusters = nullptr;   // per face (facepasses.h)
    const std::vector<uint8_t>* culled = nullptr;         // per schedule entry; non-zero: not drawn
};

// Where a face's colour comes from: a texture (its lightmap, or its image in
// fullbright), its vertices' colours, or plain white.
enum class ColourSource : uint8_t { Texture, VertexColour, White };

// The light a face is shown with: its lightmap when the index names one, a
// mesh's vertex colour, white for the rest.
ColourSource faceLightSource(const BspFace& face, const LevelDrawResources& resources);

class ViewModeDrawer {
public:
    ViewModeDrawer() = default;
    ~ViewModeDrawer() { release(); }
    ViewModeDrawer(const ViewModeDrawer&) = delete;
    ViewModeDrawer& operator=(const ViewModeDrawer&) = delete;

    // Draws the schedule's faces in the mode (one that overrides materials);
    // returns the draw calls made. Leaves no program current and unit 0
    // active with no texture bound.
    int64_t draw(ViewMode mode, const FaceSchedule& schedule, const ViewModeInputs& in);
    // Deletes the programs and the stream; safe to repeat.
    void release();

private:
    struct Keyed {
        int32_t cluster;
        GLuint texture;
        ColourSource source;
        int32_t face;
    };
    // The face's group in the mode: what its draw binds and sets.
    Keyed keyOf(ViewMode mode, int32_t face, const ViewModeInputs& in) const;

    GameProgramCache programs_{nullptr};  // owns its programs
    GLuint streamBuffer_ = 0;
    size_t streamCapacity_ = 0;  // bytes
    // Per-frame scratch, kept for its storage.
    std::vector<Keyed> keyed_;
    std::vector<uint32_t> stream_;
    struct Group {
        Keyed key;
        size_t first = 0, count = 0;  // in stream_
    };
    std::vector<Group> groups_;
    std::vector<GLuint> imageOfTexture_;  // per BSP texture, this frame
};

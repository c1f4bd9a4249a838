// The faces a level draws with the game's shaders (gamematerial.h), in the
// game's order: by the shader's sort value, then by shader, lightmap and fog,
// so that each run of equal state is one draw per pass. Where that order
// holds a stretch of order-free shaders (passesOrderFree: the sky and most
// opaque walls), the stretch is drawn nearest first instead, its runs by
// their nearest face and each run's faces nearest first: fragments behind
// those already drawn then fail the depth test before they are shaded, and
// the sky, the farthest, is shaded only where it shows. They are drawn
// between the opaque faces of XML scripts and the see-through ones.
//
// Deciding the order is plain (orderGameFaces); GameFaceRenderer issues the
// GL calls, from the batched renderer's vertex buffer and its per-face
// triangles, with its own streaming index buffer, and puts back every piece
// of GL state it changes (blending and its functions, depth function and
// writes, culling, polygon offset and modes, the colour array switch, the
// current colour, the buffer bindings, the active texture units), but the
// client arrays' pointers, which it leaves pointed into the level's vertex
// buffer as the level's other drawing does.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "bsp/fogvolumes.h"
#include "bsp/leveldata.h"
#include "bsp/leveldrawresources.h"
#include "bsp/passbatches.h"
#include "gameshaders/gameshader.h"
#include "math/box3.h"
#include "math/math3d.h"

class GameMaterial;
class Material;
struct Texture;

// One face to draw and what decides its place.
struct GameFaceDraw {
    float sort = 0;
    int32_t material = 0;  // an index standing for the GameMaterial
    int32_t lightmap = -1;
    int32_t fog = -1;
    int32_t face = 0;
    // The material's passes may meet others' in any order (all faces of a
    // material alike), and the squared distance from the eye to the face.
    bool orderFree = false;
    float distance = 0;
};

// Sorts by sort value, material, lightmap, fog, then face; then draws each
// stretch of consecutive order-free runs nearest first (above). `scratch`
// is reused from frame to frame.
void orderGameFaces(std::vector<GameFaceDraw>& draws, std::vector<GameFaceDraw>& scratch);

// Equal state: drawn together.
inline bool sameGameState(const GameFaceDraw& a, const GameFaceDraw& b) {
    return a.sort == b.sort && a.material == b.material && a.lightmap == b.lightmap && a.fog == b.fog;
}

// The level's draw resources (game faces' surfaces among them), and what
// only the game faces use.
struct GameFaceInputs : LevelDrawResources {
    const std::vector<FogVolume>* fogs = nullptr;
    GLuint vertexBuffer = 0;
    // SpriteVertex records (spritequads.h) parallel to the vertex buffer's,
    // for shaders that turn quads toward the eye; 0 when no face needs them.
    GLuint spriteBuffer = 0;
    const std::vector<uint32_t>* indices = nullptr;     // the level's triangles, absolute
    const std::vector<IndexRange>* faceRanges = nullptr;  // per face, into indices
    float time = 0;
    bool multipass = false;
    bool wireframe = false;
    // Per face, the box around what it draws, and the eye: order-free
    // stretches are drawn nearest first. Null: in the game's order alone.
    const std::vector<Box3>* bounds = nullptr;
    Vec3 viewPoint{0.0f, 0.0f, 0.0f};
};

class GameFaceRenderer {
public:
    GameFaceRenderer() = default;
    ~GameFaceRenderer();
    GameFaceRenderer(const GameFaceRenderer&) = delete;
    GameFaceRenderer& operator=(const GameFaceRenderer&) = delete;

    // Draws the faces (each once; culled ones left out by the caller).
    // Returns the number of draw calls.
    int64_t draw(const std::vector<int32_t>& faces, const GameFaceInputs& in);
    void release();
    // Draws per pass the last frame made, for statistics.
    int64_t passesLastFrame() const { return passes_; }
    // Entries of its table of game materials by id: as many as the largest
    // id drawn, which the level materials hand out again after reloads.
    size_t tableSize() const { return materialOf_.size(); }

private:
    GLuint streamBuffer_ = 0;
    size_t streamCapacity_ = 0;
    std::vector<GameFaceDraw> draws_;
    std::vector<GameFaceDraw> ordered_;
    std::vector<GameMaterial*> materialOf_;  // by GameFaceDraw::material
    std::vector<uint32_t> stream_;
    std::vector<IndexRange> groups_;
    int64_t passes_ = 0;
};

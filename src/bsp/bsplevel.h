// The loaded Quake III level and its per-frame drawing. load reads the file
// once (validated, see lumps.h), turns every lightmap into a texture, gives
// every BSP texture the material of its script with the level's "lightmap"
// sampler, prepares the face bitset and uploads the vertices and indices into
// buffer objects (patches tessellated once, patches.h); render asks scheduleFacePasses (facepasses.h) what to draw
// from a view point and draws it, in the state leveldrawstate.h sets and
// restores around it, on one of two paths: the batched renderer
// (batchedrenderer.h, the default), or the straightforward one, which binds
// and unbinds the material around one glDrawElements per pass with
// client-side vertex arrays straight from the vertex records. Both give the
// same image and the same log lines. Passes whose face lies wholly outside
// the view frustum are not sent to GL on either path (cullByFrustum). In a
// view mode that replaces the materials (options.viewMode), the same faces
// are drawn by the view mode's drawer (viewmodedrawer.h) instead.
//
// Order: construct (no GL) -> load once, with the GL context current and both
// managers initialised -> render every frame (matrices set by the caller; no
// matrix is changed here). A level that never loaded draws nothing.
//
// The level uses the texture and material managers it is given and the live
// draw settings (wireframe, divisions, the "manip_x"/"manip_y" counters)
// through pointers; it never reaches for the application's global state.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bsp/batchedrenderer.h"
#include "bsp/brushentities.h"
#include "bsp/facebounds.h"
#include "bsp/facepasses.h"
#include "bsp/gamefaces.h"
#include "bsp/leveldata.h"
#include "bsp/patches.h"
#include "bsp/viewmodedrawer.h"
#include "math/box3.h"
#include "math/frustum.h"
#include "math/math3d.h"
#include "renderer/materialreload.h"
#include "renderer/viewmode.h"

class LevelMaterials;
struct LevelSurface;
class Material;
class MaterialManager;
class TextureManager;
struct Texture;

// The live values render reads and writes; owned by the caller and alive as
// long as the level. A null pointer stands for a value of the level's own
// (wireframe off, no divisions).
struct LevelDrawSettings {
    const bool* wireframe = nullptr;     // front faces drawn as lines
    const int32_t* divisions = nullptr;  // passes per axis of "project" faces
    int32_t* manipX = nullptr;           // written: the pass indices of those
    int32_t* manipY = nullptr;           //   faces, as their shaders see them
    // Meshes and tessellated patches drawn too; off unless given.
    const bool* curvedSurfaces = nullptr;
};

// What the last render drew, for benchmarks and tests.
struct LevelFrameStats {
    int32_t faces = 0;      // distinct faces drawn
    int64_t passes = 0;     // passes scheduled, each drawn on its own by the straightforward path
    int64_t triangles = 0;  // summed over all passes
    int64_t draws = 0;      // GL draw calls made
    // Passes, and their triangles, not sent to GL because their face lies
    // wholly outside the view frustum.
    int64_t culled = 0;
    int64_t culledTriangles = 0;
    // Passes the batched path gathered by state, out of the schedule's order
    // (passbatches.h).
    int64_t sorted = 0;
    // Milliseconds of the CPU's own work: the visibility walk, culling and
    // gathering, not the GL calls.
    double cpuMs = 0;
    // The leaves whose faces were walked, and the cluster visibility was
    // taken from (-1: every leaf).
    int32_t leaves = 0;
    int32_t viewCluster = -1;
};

// The order the batched path draws opaque passes in.
enum class LevelDrawOrder {
    // Opaque passes gathered by state between the passes whose order can
    // show: frames equal the design order's except where faces overlap at
    // exactly one depth.
    Sorted,
    Design,  // every pass in the schedule's order
};

enum class LevelDrawPath {
    Batched,    // the default: buffer objects, batches of equal state
    Reference,  // bind, glDrawElements from client arrays, unbind, per pass
};

// How a level is drawn and which materials it makes: set before load or
// between frames, and carried whole into the level that replaces it on
// reload (loadSuccessor), so a setting added here is kept across a reload
// with nothing more to do.
struct LevelOptions {
    // A texture without a script gets a level material (levelmaterials.h)
    // instead of the bare default material. Read by load.
    bool levelMaterials = false;
    // The straightforward path also stands in where the driver has no buffer
    // objects.
    LevelDrawPath drawPath = LevelDrawPath::Batched;
    // Passes whose face lies wholly outside the view frustum (taken from GL's
    // projection and modelview matrices when the schedule is drawn) are not
    // sent to GL; everything else about them, the material's binding
    // included, happens as if they were, so frames, log lines and the state
    // left behind do not change. Off: every pass is drawn (for measuring).
    bool cullByFrustum = true;
    // Sorted assumes the caller draws with the depth test keeping the
    // nearer fragment (GL_LESS or GL_LEQUAL) and depth writes on, as the
    // viewer's fixed state has it; wireframe frames are always drawn in the
    // design order.
    LevelDrawOrder drawOrder = LevelDrawOrder::Sorted;
    // Sorted passes are drawn nearest first (by their faces' boxes), so
    // that fewer fragments are shaded only to be covered. Off: by state
    // alone (for measuring).
    bool nearestFirst = true;
    // Faces drawn with the game's shaders take one draw per stage, as the
    // game draws them, instead of folding the stages into one pass where
    // the blending allows (for comparison).
    bool multipass = false;
    // The shader clock the game shaders read, in seconds; the caller's, alive
    // as long as the level. Null: 0. Brush entities move on it too.
    const float* shaderTime = nullptr;
    // The brush entities (brushentities.h) drawn where they stand, with the
    // line "Brush entities: ..." at load. Read by load.
    bool brushEntities = false;
    // What the faces are drawn as (renderer/viewmode.h): with their
    // materials in normal and overdraw (whose counting is the frame's,
    // client/frame.h), with the mode's own program (viewmodedrawer.h) in the
    // others. The same faces either way.
    ViewMode viewMode = ViewMode::Normal;
    // A visible set locked: the leaves and brush entities drawn are those
    // seen from `lockedAt`, wherever the view point is; culling, the order
    // of drawing and everything else still follow the view point.
    bool visibilityLocked = false;
    Vec3 lockedAt;
};

// What one BSP texture draws with: the material of its XML script, or,
// without one, the game's shaders (a level surface, levelmaterials.h); or
// neither, and it is not drawn. Never both.
struct TextureDrawing {
    Material* script = nullptr;      // the material manager's, or the store's own
    LevelSurface* game = nullptr;    // the level materials'
};

// What the level's materials are made with and rest on. A successor takes it
// over whole from the level it replaces (loadSuccessor): the materials
// already loaded keep drawing, pointing at the same lightmap slot.
struct LevelMaterialStore {
    // Named "lightmap" in every level material; drawing points its id at the
    // lightmap of the face in hand. Not known to the texture manager.
    std::unique_ptr<Texture> lightmapSlot;
    // The default materials of scripts that could not be read: the material
    // manager did not take them.
    std::vector<std::unique_ptr<Material>> ownedMaterials;
    // Made at load when levelMaterials is set; kept for reloading images.
    std::unique_ptr<LevelMaterials> levelMaterialMaker;
    // What every BSP texture name loaded so far, by this level or the levels
    // it succeeded, draws with (neither: not drawn), so a reload loads only
    // what is new.
    std::map<std::string, TextureDrawing> drawingByName;
};

class BspLevel {
public:
    // Both managers must be initialised before load and outlive the level.
    BspLevel(TextureManager* textureManager, MaterialManager* materialManager,
             const LevelDrawSettings& settings);
    // Frees its buffers (the GL context must be current), its material store
    // unless a successor took it, and so the lightmap slot and the materials
    // whose scripts could not be read; everything else belongs to the
    // managers. Materials of the level still hold the slot: destroy the level
    // after the material manager's destroy, or never bind them again.
    ~BspLevel();
    BspLevel(const BspLevel&) = delete;
    BspLevel& operator=(const BspLevel&) = delete;

    // False, after the "Could not find BSP file!" box, when the file cannot
    // be opened or is not a regular file; false after a one-line message when
    // reading it fails part way (the level stays as it was); true otherwise,
    // however damaged the file (the damage is reported and dropped).
    bool load(const std::string& path);
    // The same with the file's bytes already read (whole): everything after
    // the read, lines included, is as above. The bytes are freed as soon as
    // the lumps are copied out of them, before the images arrive.
    bool load(const std::string& path, std::vector<uint8_t>&& bytes);

    // A new level drawn with this one's managers, draw settings and options,
    // loaded from path for reloading a level in place. It refuses a file
    // that is damaged or no level file at all (half written by a level
    // compiler, say), and then, as when the file cannot be read, returns null
    // after the loader's lines with this level untouched. Otherwise it has
    // taken over this level's material store (a texture it names again draws
    // with the same Material, nothing reloaded), so this level must not draw
    // again: release its lightmap textures and delete it.
    std::unique_ptr<BspLevel> loadSuccessor(const std::string& path);
    // Deletes the lightmap textures (and the white one) through the texture
    // manager, which would otherwise keep them until its shutdown; for a level
    // that is being replaced. Needs the GL context.
    void releaseLightmapTextures();

    int32_t findLeaf(const Vec3& point) const;
    // After materials were reloaded in place: what the level derived from
    // them when it loaded (which faces are transparent or "project" faces)
    // is derived again.
    void refreshMaterialFacts() { computeFaceFacts(); }
    // The level materials (see levelmaterials.h) follow the game's .shader
    // files, read again (lines on log), and their images, decoded again;
    // counted per material: reloaded (replaced), or failed (kept as it
    // was). The sprite quads and fog volumes are made again from the
    // shaders as they now are. Nothing without level materials.
    ReloadCounts reloadLevelMaterialImages(std::ostream& log);
    // The images and .shader files those level materials were made from
    // (search-path names).
    std::vector<std::string> levelMaterialSources() const;
    // What made the materials of textures without a script; null when none
    // did (levelMaterials off).
    const LevelMaterials* levelMaterialMaker() const { return store_.levelMaterialMaker.get(); }
    LevelMaterials* levelMaterialMaker() { return store_.levelMaterialMaker.get(); }
    // The lightmap slot, the materials the level owns and what else its
    // materials rest on.
    const LevelMaterialStore& materialStore() const { return store_; }
    // schedulePasses, then drawSchedule.
    void render(Vec3 viewPoint);
    // Fills `schedule` with what is drawn from the view point.
    void schedulePasses(const Vec3& viewPoint);
    // Draws `schedule` as it stands, on drawPath, in the level's draw state,
    // and leaves the pass counters as its end says. A benchmark may reorder
    // the entries between the two steps.
    void drawSchedule();
    const BatchedRenderer& batchedRenderer() const { return batched_; }
    const GameFaceRenderer& gameFaceRenderer() const { return gameFaces_; }
    // This level's records, materials, lightmaps and lightmap slot, which
    // both the batched path and the game faces draw with.
    LevelDrawResources drawResources();
    // What the batched path draws with: the draw resources, its texture
    // manager and pass counters.
    BatchedDrawInputs batchedDrawInputs();
    // The triangles one pass of the face draws (0 for faces never drawn).
    int64_t faceTriangles(int32_t face) const;

    BspLevelData data;
    // One per BSP texture, the material of its XML script: null for
    // "noshader" and for textures drawn with the game's shaders. The
    // material manager's, except the unreadable-script defaults of the
    // level's material store.
    std::vector<Material*> textureMaterials;
    // One per BSP texture drawn with the game's shaders (level materials),
    // null for the others. The level materials'.
    std::vector<LevelSurface*> textureSurfaces;
    std::vector<Texture*> lightmapTextures;  // the texture manager's
    // 1 x 1 white, for faces without a lightmap of their own (vertex-lit
    // faces, indices beyond the lightmaps). The texture manager's; created
    // only when such a face exists.
    Texture* whiteLightmap = nullptr;
    std::vector<uint32_t> drawnFaces;  // one bit per face, cleared every frame
    int32_t drawnFacesWords = 0;
    std::vector<uint8_t> faceFacts;  // FaceFact masks, one per face
    // The patches' triangles, made once at load; undamaged patches only.
    TessellatedPatches patches;
    // Per face, the box around what it draws (facebounds.h).
    std::vector<Box3> bounds;
    // Per fog of the level (its Effects lump), the volume faces inside it are
    // fogged by; invalid where the fog's brush or shader cannot be used.
    std::vector<FogVolume> fogs;

    // The brush entities placed at load (empty unless options.brushEntities).
    BrushEntities brushes;
    // The items drawn with the game's models, and those none of whose models
    // could be read (they keep their F4 box only).
    int32_t itemsDrawn = 0;
    int32_t itemsWithoutModel = 0;

    FaceSchedule schedule;  // the last frame's, reused
    LevelFrameStats lastFrame;
    // Read by load and by every frame; a successor is made with the same.
    LevelOptions options;
    // Set before load: a damaged file is refused (false, the level as it
    // was) rather than drawn with its damage dropped.
    bool rejectDamaged = false;

private:
    void clear();
    void createLightmapTextures(const std::string& path, Lump<BspLightmap>& lightmaps);
    // Starts decoding the images loadMaterials will draw with.
    void prefetchLevelImages(const Lump<BspTexture>& textures);
    void loadMaterials(const Lump<BspTexture>& textures);
    void computeFaceFacts();
    // What a face's texture index draws with, null where it is out of range
    // or draws otherwise.
    Material* scriptOf(int32_t texture) const;
    LevelSurface* surfaceOf(int32_t texture) const;
    // Marks in culled_ the entries whose face lies outside the frustum GL's
    // matrices give; empties it when culling is off.
    void cullSchedule();
    // Draws the passes of one face; `culled`: bind and unbind only.
    void drawFace(const ScheduledFace& entry, bool culled);
    // Draws the schedule's passes of materials from XML scripts (all of them
    // when the level has no game faces), with their culling marks.
    void drawScriptPasses(const FaceSchedule& part, const std::vector<uint8_t>& culled);
    // Splits the schedule around the faces drawn with game shaders and draws
    // the three parts in order.
    void drawWithGameFaces();
    // Draws the schedule in a view mode of its own (options.viewMode).
    void drawInViewMode();

    TextureManager* textureManager_;    // not owned
    MaterialManager* materialManager_;  // not owned
    // As the caller gave them, for a successor: it must not point at this
    // level's own values, which go with this level.
    LevelDrawSettings givenSettings_;
    LevelDrawSettings settings_;  // the given ones, null ones pointed at the level's own
    bool ownWireframe_ = false;
    int32_t ownDivisions_ = 0;
    int32_t ownManipX_ = 0;
    int32_t ownManipY_ = 0;
    bool ownCurvedSurfaces_ = false;
    BatchedRenderer batched_;
    GameFaceRenderer gameFaces_;
    ViewModeDrawer viewModes_;
    // Per face, its cluster (faceClusters), made at the first frame drawn
    // in the clusters mode.
    std::vector<int32_t> faceClusters_;
    // Made at load, and after the game shaders are reloaded, when one of
    // them turns quads toward the eye.
    GLuint spriteBuffer_ = 0;
    void uploadSpriteQuads();
    // The fog volumes of the level's fogs whose brush and fog shader are
    // sound; at load and after the game shaders are reloaded.
    void makeFogs();
    bool hasGameFaces_ = false;
    // Brush entities: their models read, the ones at rest moved once into
    // place (before the patches are tessellated from their vertices), the
    // moving ones remembered with their vertices as stored.
    void placeBrushEntities(const BspFileBytes& file, Lump<BspTexture>& textures);
    // The items' models appended to the level as vertex-lit meshes of their
    // own textures (after the file's), turning about their origins, lit by
    // the light grid.
    void placeItems(const EntityText& text, Lump<BspTexture>& textures);
    // The moving ones' patches, once tessellated.
    void keepMovingPatches();
    // Moves the moving ones to where the clock has them: vertices, boxes and
    // the buffer object; nothing when the clock has not changed.
    void moveBrushEntities();
    struct MovingBrush {
        BrushEntity placement;           // how it moves
        // An item's light from the grid, applied per vertex to the turned
        // normals; `lit` false: the vertices' colours stay.
        bool lit = false;
        Vec3 ambient, directed, direction;
        std::vector<int32_t> faces;
        std::vector<uint32_t> vertices;  // the level's vertices it moves, claimed by no other
        std::vector<BspVertex> rest;     // those vertices as stored
        std::vector<std::pair<uint32_t, uint32_t>> patchRanges;  // first, count in patches.vertices
        std::vector<BspVertex> patchRest;
        std::vector<Box3> restBounds;  // per face of `faces`, at rest
    };
    std::vector<MovingBrush> movingBrushes_;
    std::vector<int32_t> brushFaces_;  // every placed brush entity's and item's faces
    // Per brush entity or item, its faces in brushFaces_ and the clusters its
    // box reaches: drawn when one of them is visible from the view's
    // cluster (always when it has none: a mover, or a box the tree places
    // nowhere).
    struct EntityFaces {
        size_t first = 0, count = 0;
        std::vector<int32_t> clusters;
    };
    std::vector<EntityFaces> entityFaces_;
    std::vector<int32_t> visibleBrushFaces_;  // scratch of schedulePasses
    // Adds the faces brushFaces_ gained since `first` as one entity's, whose
    // box is mins..maxs (null: always drawn).
    void addEntityFaces(size_t first, const float* mins, const float* maxs);
    float brushTime_ = 0;
    // The file's own counts, for the lines that report them.
    int32_t fileFaces_ = 0;
    size_t fileTextures_ = 0;
    bool brushesPlaced_ = false;  // moved at least once
    // Scratch of drawWithGameFaces, kept for its storage.
    FaceSchedule opaquePart_, laterPart_;
    std::vector<uint8_t> opaqueCulled_, laterCulled_;
    std::vector<int32_t> gameFaceList_;
    // Per schedule entry, the last frame's: 0, or why its passes are not
    // sent to GL.
    static constexpr uint8_t kOutside = 1;
    std::vector<uint8_t> culled_;
    LevelMaterialStore store_;
    // Until load, the level whose material store it takes over.
    BspLevel* predecessor_ = nullptr;
};

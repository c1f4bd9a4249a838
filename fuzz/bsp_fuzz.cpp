// Reads arbitrary bytes as a level file with the loader's own reading and
// validation (readLevelFile), then runs what the viewer runs on the records
// without GL: the brush entities the entity text and Models lump give
// (readBrushEntities, brushPlacement), the index building of the batched upload (buildFaceIndices),
// the face selection of every frame (scheduleFacePasses) from several view
// points, and the gathering of those passes into draws (PassGatherer),
// opaque ones by state between the barriers the others make. Traps end the
// run where one of them breaks a promise of its header: an index outside its
// array, a face drawn twice in a frame, a triangle lost, a pass across a
// barrier. The light grid of lump 15 is read as a level gives it (over
// model 0's box, with the worldspawn "gridsize") and over a row of exactly
// its cells, and sampled inside and outside: a grid is invalid exactly when
// it printed its line, and a sample's colours lie in 0..1 with a unit
// direction.
//
// What a face's material would decide comes from its texture record: the
// low three bits of surfaceFlags are its FaceFact mask, so the fuzzer picks
// materials, transparency and "project" faces itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/brushentities.h"
#include "bsp/entities.h"
#include "bsp/facebounds.h"
#include "bsp/facepasses.h"
#include "bsp/fogvolumes.h"
#include "bsp/leveldata.h"
#include "bsp/lightgrid.h"
#include "bsp/passbatches.h"
#include "math/box3.h"
#include "math/math3d.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

template <typename T>
void requireSettled(const Lump<T>& lump) {
    require(lump.num >= 0 && static_cast<size_t>(lump.num) == lump.records.size());
}

struct Loaded {
    BspLevelData data;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
};

// The validated records keep the promises the per-frame code relies on.
void checkValidated(Loaded& l) {
    const BspLevelData& d = l.data;
    requireSettled(l.textures);
    requireSettled(d.planes);
    requireSettled(d.nodes);
    requireSettled(d.leafs);
    requireSettled(d.leaffaces);
    requireSettled(d.vertexes);
    requireSettled(d.meshverts);
    requireSettled(d.faces);
    requireSettled(l.lightmaps);
    requireSettled(d.fogs);
    requireSettled(d.brushes);
    requireSettled(d.brushSides);
    require(static_cast<int64_t>(d.visibility.numVectors()) * d.visibility.bytesPerVector() ==
            static_cast<int64_t>(d.visibility.bits.size()));
    require(d.nodes.num == 0 || d.leafs.num > 0);
    for (const BspTexture& t : l.textures.records) require(std::memchr(t.name, 0, sizeof t.name) != nullptr);
    for (const BspFace& face : d.faces.records) {
        require(face.texture >= -1 && face.texture < l.textures.num);
        require(face.lightmap < l.lightmaps.num);
        const int32_t fog = faceFog(d, face);
        require(fog == -1 || (fog >= 0 && fog < d.fogs.num));
    }
    for (const BspBrushSide& side : d.brushSides.records) require(side.plane >= -1 && side.plane < d.planes.num);
    for (const BspEffect& fog : d.fogs.records) require(fog.brush >= -1 && fog.brush < d.brushes.num);
    for (int32_t fog = 0; fog < d.fogs.num; ++fog) {
        FogVolume volume;
        fogVolume(d, fog, volume);
        require(volume.planeCount >= 0 && volume.planeCount <= kMaxFogPlanes);
    }
    BspLevelRecords again = levelRecords(l.data, l.textures, l.lightmaps);
    require(validateLevel(again) == 0);
}

// Every polygon's triangles, and nothing else, as absolute indices of
// existing vertices, one range after the other in face order.
void checkFaceIndices(const BspLevelData& d, const TessellatedPatches& patches,
                      const std::vector<uint32_t>& indices, const std::vector<IndexRange>& ranges) {
    require(ranges.size() == d.faces.records.size());
    uint64_t next = 0;
    for (size_t f = 0; f < ranges.size(); ++f) {
        const BspFace& face = d.faces.records[f];
        const IndexRange& range = ranges[f];
        if (face.type == FACE_PATCH) {
            const int32_t s = f < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
            const uint32_t expected = s < 0 ? 0 : static_cast<uint32_t>(patches.surfaces[s].indexCount);
            require(range.count == expected);
            if (range.count == 0) continue;
            require(range.first == next);
            next += range.count;
            require(next <= indices.size());
            for (uint32_t k = 0; k < range.count; ++k)
                require(indices[range.first + k] < d.vertexes.records.size() + patches.vertices.size());
            continue;
        }
        if (face.type != FACE_POLYGON && face.type != FACE_MESH) {
            require(range.count == 0);
            continue;
        }
        // Validation left only polygons and meshes whose meshverts stay
        // inside their vertices, so none may lose its triangles here.
        require(range.count == static_cast<uint32_t>(face.numMeshverts / 3 * 3));
        if (range.count == 0) continue;
        require(range.first == next);
        next += range.count;
        require(next <= indices.size());
        for (uint32_t k = 0; k < range.count; ++k) {
            const uint32_t index = indices[range.first + k];
            require(index < d.vertexes.records.size());
            require(static_cast<int64_t>(index) ==
                    static_cast<int64_t>(face.firstVertex) + d.meshverts.records[face.firstMeshvert + k]);
        }
    }
    require(next == indices.size());
}

// One frame's schedule: only drawable faces, each once, its passes together,
// a "project" face divisions x divisions times with its grid cells in order,
// transparent faces after every opaque one.
// Whether the schedule may draw the face at all.
bool drawableKind(const BspLevelData& d, const std::vector<uint8_t>& facts, int32_t face, bool curved) {
    return (facts[face] & FACE_HAS_MATERIAL) &&
           (d.faces.records[face].type == FACE_POLYGON || (curved && (facts[face] & FACE_CURVED)));
}

void checkSchedule(const BspLevelData& d, const std::vector<uint8_t>& facts, const PassCounters& counters,
                   bool curved, const FaceSchedule& s, std::vector<FacePass>& passes) {
    // The passes as drawing produces them from the entries.
    passes.clear();
    forEachPass(s, [&](const FacePass& pass) { passes.push_back(pass); });
    require(static_cast<int64_t>(passes.size()) == s.passes);
    require(s.entries.size() == static_cast<size_t>(s.faces));
    const size_t numFaces = d.faces.records.size();
    require(s.viewLeaf < static_cast<int32_t>(d.leafs.records.size()));
    if (!d.nodes.records.empty()) require(s.viewLeaf >= 0);
    std::vector<uint8_t> seen(numFaces, 0);
    int32_t faces = 0;
    bool transparentMet = false;
    // The counters other passes carry: a "project" face's grid leaves both
    // at divisions; with no grid to draw it still resets manipX to 0.
    const int32_t n = counters.divisions;
    int32_t manipX = counters.manipX, manipY = counters.manipY;
    for (size_t i = 0; i < passes.size();) {
        const int32_t face = passes[i].face;
        require(face >= 0 && static_cast<size_t>(face) < numFaces);
        require(!seen[face]);
        seen[face] = 1;
        ++faces;
        const uint8_t f = facts[face];
        require(drawableKind(d, facts, face, curved));
        if (f & FACE_TRANSPARENT) transparentMet = true;
        else require(!transparentMet);
        if (f & FACE_PROJECT) {
            require(n > 0 && passes.size() - i >= static_cast<size_t>(n) * n);
            for (int32_t x = 0; x < n; ++x)
                for (int32_t y = 0; y < n; ++y, ++i)
                    require(passes[i].face == face && passes[i].manipX == x && passes[i].manipY == y);
            manipX = manipY = n;
            continue;
        }
        const FacePass& pass = passes[i++];
        if (n <= 0 && pass.manipX == 0) manipX = 0;  // an undrawn "project" face came before
        require(pass.manipX == manipX && pass.manipY == manipY);
    }
    require(s.faces == faces);
    if (n > 0) {
        require(s.end.manipX == manipX && s.end.manipY == manipY);
    } else {
        require(s.end.manipY == counters.manipY && (s.end.manipX == manipX || s.end.manipX == 0));
    }

    // Without visibility every leaf counts: every drawable face a leaf lists
    // is drawn.
    if (s.viewCluster >= 0) return;
    for (const BspLeaf& leaf : d.leafs.records) {
        for (int32_t j = 0; j < leaf.numLeafFaces; ++j) {
            const int32_t face = d.leaffaces.records[leaf.firstLeafFace + j];
            const bool drawable =
                drawableKind(d, facts, face, curved) && (!(facts[face] & FACE_PROJECT) || counters.divisions > 0);
            require(seen[face] == drawable);
        }
    }
}

// Gathers the frame's passes, drawn in parts every `flushEvery` passes (0:
// at the end) as the renderer does when its stream fills. Each pass draws
// up to six indices carrying its own number, so the stream shows who was
// drawn where: every index of every pass exactly once, with its pass's
// state, and every barrier after all passes before it and before all after.
void checkGathered(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges,
                   const std::vector<uint8_t>& sortable, size_t flushEvery, PassGatherer& gatherer,
                   std::vector<uint32_t>& tagged, std::vector<IndexRange>& taggedRanges,
                   std::vector<int64_t>& drawnAt, std::vector<uint32_t>& seen) {
    const size_t n = states.size();
    tagged.clear();
    taggedRanges.clear();
    for (size_t p = 0; p < n; ++p) {
        const uint32_t count = ranges[p].count < 6 ? ranges[p].count : 6;
        taggedRanges.push_back({static_cast<uint32_t>(tagged.size()), count});
        tagged.insert(tagged.end(), count, static_cast<uint32_t>(p));
    }
    drawnAt.assign(n, -1);
    seen.assign(n, 0);
    int64_t position = 0;
    gatherer.begin(&tagged);
    const auto drawPart = [&] {
        gatherer.finish();
        const std::vector<uint32_t>& stream = gatherer.stream();
        for (const DrawBatch& b : gatherer.batches()) {
            require(static_cast<uint64_t>(b.first) + b.count <= stream.size());
            for (uint32_t k = 0; k < b.count; ++k) {
                const uint32_t pass = stream[b.first + k];
                require(pass < n && states[pass] == b.state);
                if (seen[pass]++ == 0) drawnAt[pass] = position++;
            }
        }
        gatherer.drawn();
    };
    for (size_t p = 0; p < n; ++p) {
        gatherer.add(states[p], taggedRanges[p], sortable[p] != 0);
        if (flushEvery > 0 && (p + 1) % flushEvery == 0) drawPart();
    }
    drawPart();
    for (size_t p = 0; p < n; ++p) require(seen[p] == taggedRanges[p].count);
    // A barrier lies after the latest drawn pass before it and before the
    // earliest drawn pass after it.
    int64_t latest = -1;
    for (size_t p = 0; p < n; ++p) {
        if (drawnAt[p] < 0) continue;
        if (!sortable[p]) require(drawnAt[p] > latest);
        if (drawnAt[p] > latest) latest = drawnAt[p];
    }
    int64_t earliest = INT64_MAX;
    for (size_t p = n; p-- > 0;) {
        if (drawnAt[p] < 0) continue;
        if (!sortable[p]) require(drawnAt[p] < earliest);
        if (drawnAt[p] < earliest) earliest = drawnAt[p];
    }
}

bool unitRange(const Vec3& c) {
    return c.x >= 0.0f && c.x <= 1.0f && c.y >= 0.0f && c.y <= 1.0f && c.z >= 0.0f && c.z <= 1.0f;
}

// A grid keeps the promises of its header, and so does every sample of it.
void checkGrid(const LightGrid& grid, const std::string& log, const Box3& world, const uint8_t* data, size_t size) {
    require(grid.valid == log.empty());
    if (!grid.valid) {
        require(std::count(log.begin(), log.end(), '\n') == 1 && grid.cells.empty());
        return;
    }
    int64_t cells = 1;
    for (int32_t count : grid.counts) {
        require(count >= 1);
        cells *= count;
        require(cells <= kMaxLightGridCells);
    }
    require(grid.cells.size() == static_cast<size_t>(cells) * 8);
    const float inf = std::numeric_limits<float>::infinity();
    const Vec3& o = grid.origin;
    const Vec3 end(o.x + grid.cellSize.x * static_cast<float>(grid.counts[0]),
                   o.y + grid.cellSize.y * static_cast<float>(grid.counts[1]),
                   o.z + grid.cellSize.z * static_cast<float>(grid.counts[2]));
    std::vector<Vec3> points = {o,
                                end,
                                Vec3((o.x + end.x) / 2, (o.y + end.y) / 2, (o.z + end.z) / 2),
                                Vec3(world.lo[0], world.lo[1], world.lo[2]),
                                Vec3(world.hi[0], world.hi[1], world.hi[2]),
                                Vec3(-inf, inf, std::numeric_limits<float>::quiet_NaN())};
    // Points the input picks, anywhere.
    for (size_t at = 0; at + 12 <= size && points.size() < 10; at += 97) {
        float xyz[3];
        std::memcpy(xyz, data + at, sizeof xyz);
        points.push_back(Vec3(xyz[0], xyz[1], xyz[2]));
    }
    for (const Vec3& point : points) {
        Vec3 ambient, directed, direction;
        if (!sampleLightGrid(grid, point, ambient, directed, direction)) continue;
        require(unitRange(ambient) && unitRange(directed));
        const float length = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
        require(std::fabs(length - 1.0f) < 1e-4f);
        const Vec3 light = gridLight(ambient, directed, direction, direction);
        require(std::isfinite(light.x) && light.x >= ambient.x && light.x <= ambient.x + directed.x + 1e-5f);
    }
}

// The grid as the level reads it: model 0's box (the Models lump's first
// record, mins then maxs) and the worldspawn gridsize. Then the same bytes
// over a row of as many cells as they fill, so every input reaches sampling.
void checkLightGrid(const BspFileBytes& file, const BspLevelData& d, const uint8_t* data, size_t size) {
    Lump<uint8_t> models;
    readLump(file, LUMP_MODELS, models, LumpDamage::Silent);
    Box3 world;
    if (models.records.size() >= 24) {
        float box[6];
        std::memcpy(box, models.records.data(), sizeof box);
        world.add(box);
        world.add(box + 3);
    }
    Lump<char> entities;
    readLump(file, LUMP_ENTITIES, entities, LumpDamage::Silent);
    const EntityText read = readEntities(entityText(entities));
    Vec3 gridSize;
    bool given = false;
    for (const Entity& entity : read.entities) {
        if (entity.classname() != "worldspawn") continue;
        given = entityVec3(entity, "gridsize", gridSize);
        break;
    }
    const std::vector<uint8_t>& lump = d.lightGrid.records;
    std::ostringstream log;
    checkGrid(readLightGrid(lump, world, given ? &gridSize : nullptr, log), log.str(), world, data, size);

    const size_t cells = lump.size() / 8;
    if (cells == 0 || cells > static_cast<size_t>(kMaxLightGridCells)) return;
    Box3 row;
    const float lo[3] = {0, 0, 0}, hi[3] = {64.0f * static_cast<float>(cells - 1), 0, 0};
    row.add(lo);
    row.add(hi);
    std::ostringstream rowLog;
    const LightGrid grid = readLightGrid(lump, row, nullptr, rowLog);
    require(grid.valid == (lump.size() % 8 == 0));
    checkGrid(grid, rowLog.str(), row, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader and the validator report every damaged input on stdout.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fputs("bsp_fuzz: the log lines stay on stdout\n", stderr);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Loaded l;
    readLevelFile(BspFileBytes{data, size}, l.data, l.textures, l.lightmaps);
    checkValidated(l);
    const BspLevelData& d = l.data;
    checkLightGrid(BspFileBytes{data, size}, d, data, size);

    std::vector<uint8_t> facts(d.faces.records.size(), 0);
    for (size_t f = 0; f < facts.size(); ++f) {
        const int32_t t = d.faces.records[f].texture;
        if (t >= 0) facts[f] = static_cast<uint8_t>(l.textures.records[t].surfaceFlags & 7);
    }

    std::vector<uint32_t> indices;
    std::vector<IndexRange> faceRanges;
    const TessellatedPatches patches = tessellatePatches(d.faces.records, d.vertexes.records);
    // Meshes and patches that tessellated are the curved surfaces, as the
    // level marks them.
    for (size_t f = 0; f < facts.size(); ++f) {
        const BspFace& face = d.faces.records[f];
        if (face.type == FACE_MESH || (face.type == FACE_PATCH && patches.surfaceOfFace[f] >= 0))
            facts[f] = static_cast<uint8_t>(facts[f] | FACE_CURVED);
    }
    buildFaceIndices(d, patches, indices, faceRanges);
    checkFaceIndices(d, patches, indices, faceRanges);

    // The brush entities the entity text and the Models lump give: models
    // and face ranges inside the level, each model once, placements finite
    // at any time of a session; their faces join every frame's schedule.
    Lump<BspModel> models;
    readLump(BspFileBytes{data, size}, LUMP_MODELS, models, LumpDamage::Silent);
    Lump<char> entityLump;
    readLump(BspFileBytes{data, size}, LUMP_ENTITIES, entityLump, LumpDamage::Silent);
    std::ostringstream brushLog;
    const BrushEntities brushes = readBrushEntities(readEntities(entityText(entityLump)), models.records,
                                                    static_cast<int32_t>(d.faces.records.size()), brushLog);
    std::vector<int32_t> brushFaces;
    std::vector<uint8_t> modelTaken(models.records.size(), 0);
    for (const BrushEntity& brush : brushes.entities) {
        require(brush.model >= 1 && static_cast<size_t>(brush.model) < models.records.size());
        require(!modelTaken[brush.model]);
        modelTaken[brush.model] = 1;
        const BspModel& model = models.records[brush.model];
        require(model.firstFace >= 0 && model.numFaces >= 0 &&
                static_cast<int64_t>(model.firstFace) + model.numFaces <= static_cast<int64_t>(d.faces.records.size()));
        for (int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) brushFaces.push_back(f);
        for (const float t : {0.0f, 1.5f, 86400.0f}) {
            const BrushPlacement placement = brushPlacement(brush, t);
            for (const float m : placement.rotation) require(std::isfinite(m));
            require(std::isfinite(placement.translation.x) && std::isfinite(placement.translation.y) &&
                    std::isfinite(placement.translation.z));
        }
    }

    // Views from fixed points, the first vertices and the first leaves'
    // corners; divisions from -1 to 3 by the input's length.
    std::vector<Vec3> views = {Vec3(0, 0, 0), Vec3(1e4f, -1e4f, 64), Vec3(-512, 512, -8)};
    for (size_t v = 0; v < d.vertexes.records.size() && v < 4; ++v) {
        const float* p = d.vertexes.records[v].position;
        views.push_back(Vec3(p[0], p[1], p[2]));
    }
    for (size_t i = 0; i < d.leafs.records.size() && i < 8; ++i) {
        const int32_t* m = d.leafs.records[i].mins;
        views.push_back(Vec3(static_cast<float>(m[0]) + 1, static_cast<float>(m[1]) + 1, static_cast<float>(m[2]) + 1));
    }
    PassCounters counters;
    counters.divisions = static_cast<int32_t>(size % 5) - 1;
    counters.manipX = 7;
    counters.manipY = -3;

    std::vector<uint32_t> drawnFaces;
    FaceSchedule schedule;
    std::vector<PassState> states;
    std::vector<IndexRange> passRanges;
    std::vector<uint8_t> sortable;
    std::vector<FacePass> passes;
    PassGatherer gatherer;
    std::vector<uint32_t> tagged, seen;
    std::vector<IndexRange> taggedRanges;
    std::vector<int64_t> drawnAt;
    // Curved surfaces on for every other input length.
    const bool curved = (size & 1) != 0;
    for (const Vec3& view : views) {
        scheduleFacePasses(d, facts, view, counters, drawnFaces, schedule, curved, &brushFaces);
        checkSchedule(d, facts, counters, curved, schedule, passes);

        states.clear();
        passRanges.clear();
        sortable.clear();
        for (size_t e = 0; e < schedule.entries.size(); ++e) {
            const ScheduledFace& entry = schedule.entries[e];
            const BspFace& face = d.faces.records[entry.face];
            // Opaque faces sortable; "project" grids, transparent faces and
            // the frame's last face barriers.
            const bool isSortable = !(facts[entry.face] & FACE_TRANSPARENT) && entry.grid <= 0 &&
                                    e + 1 < schedule.entries.size();
            for (int64_t k = 0; k < passCount(entry); ++k) {
                const FacePass pass = passAt(entry, k);
                PassState state;
                state.material = face.texture;
                state.lightmap = static_cast<uint32_t>(face.lightmap + 1);
                state.manipX = pass.manipX;
                state.manipY = pass.manipY;
                states.push_back(state);
                passRanges.push_back(faceRanges[entry.face]);
                sortable.push_back(isSortable ? 1 : 0);
            }
        }
        require(states.size() == passes.size());
        checkGathered(states, passRanges, sortable, 0, gatherer, tagged, taggedRanges, drawnAt, seen);
        checkGathered(states, passRanges, sortable, 1 + size % 13, gatherer, tagged, taggedRanges, drawnAt, seen);

    }
    return 0;
}

// Reads arbitrary bytes as a level file with the loader's own reading and
// validation (readLevelFile), then runs what the viewer runs on the records
// without GL: the index building of the batched upload (buildFaceIndices),
// the face selection of every frame (scheduleFacePasses) from several view
// points, and the batch plan of those passes (planBatches), in order and with
// passes drawn with earlier batches by their faces' screen footprints
// (LevelFootprints). Traps end the run
// where one of them breaks a promise of its header: an index outside its
// array, a face drawn twice in a frame, a pass the rules do not allow.
//
// What a face's material would decide comes from its texture record: the
// low three bits of surfaceFlags are its FaceFact mask, so the fuzzer picks
// materials, transparency and "project" faces itself.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bsp/facebounds.h"
#include "bsp/facepasses.h"
#include "bsp/leveldata.h"
#include "bsp/levelfootprints.h"
#include "bsp/passbatches.h"
#include "math/box3.h"
#include "math/math3d.h"
#include "math/screenrect.h"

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
    require(static_cast<int64_t>(d.visibility.numVectors()) * d.visibility.bytesPerVector() ==
            static_cast<int64_t>(d.visibility.bits.size()));
    require(d.nodes.num == 0 || d.leafs.num > 0);
    for (const BspTexture& t : l.textures.records) require(std::memchr(t.name, 0, sizeof t.name) != nullptr);
    for (const BspFace& face : d.faces.records) {
        require(face.texture >= -1 && face.texture < l.textures.num);
        require(face.lightmap < l.lightmaps.num);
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

// The indices a batch's ranges draw, each range inside the index buffer.
uint64_t trianglesDrawn(const PassBatch& batch, const BatchPlan& plan, const std::vector<uint32_t>& indices) {
    uint64_t drawn = 0;
    for (uint32_t r = batch.firstRange; r < batch.firstRange + batch.numRanges; ++r) {
        const IndexRange& range = plan.ranges[r];
        require(range.count > 0 && static_cast<uint64_t>(range.first) + range.count <= indices.size());
        drawn += range.count;
    }
    return drawn;
}

// The batch plan of a frame: every pass in order, each batch's ranges
// drawing exactly the triangles of its passes.
void checkPlan(const std::vector<FacePass>& passes, const std::vector<PassState>& states, const std::vector<IndexRange>& ranges,
               const std::vector<uint32_t>& indices, const BatchPlan& plan) {
    uint32_t pass = 0;
    for (const PassBatch& batch : plan.batches) {
        require(batch.firstPass == pass && batch.numPasses > 0);
        require(static_cast<uint64_t>(batch.firstRange) + batch.numRanges <= plan.ranges.size());
        uint64_t wanted = 0;
        for (uint32_t p = batch.firstPass; p < batch.firstPass + batch.numPasses; ++p) {
            require(p < states.size() && states[p] == batch.state);
            wanted += ranges[p].count;
        }
        require(trianglesDrawn(batch, plan, indices) == wanted);
        pass += batch.numPasses;
    }
    require(pass == passes.size());
}

// Footprints by pass, from the level's footprints by schedule entry.
class PassesOfEntries : public PassFootprints {
public:
    PassesOfEntries(LevelFootprints& level, const std::vector<uint32_t>& entryOf) : level_(level), entryOf_(entryOf) {}
    const ScreenRect& rect(uint32_t pass) override {
        require(pass < entryOf_.size());
        return level_.rect(entryOf_[pass]);
    }
    int32_t shape(uint32_t pass) override {
        require(pass < entryOf_.size());
        return level_.shape(entryOf_[pass]);
    }
    const ScreenShapes* shapes() const override { return level_.shapes(); }
    // As if every pass hid what lies behind it, so that depths are asked.
    bool inFront(uint32_t a, uint32_t b) override {
        require(a < entryOf_.size() && b < entryOf_.size());
        return level_.inFront(entryOf_[a], entryOf_[b]);
    }

private:
    LevelFootprints& level_;
    const std::vector<uint32_t>& entryOf_;
};

// A plan whose passes may have joined earlier batches: every pass drawn
// once, in order within its batch, with its batch's state; the batch's
// ranges drawing exactly its passes' triangles; and, for short frames, no
// two passes that may share a pixel drawn out of order unless the one drawn
// first hides the other.
void checkReorderedPlan(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges,
                        const std::vector<uint32_t>& indices, const BatchPlan& plan, PassFootprints& footprints) {
    std::vector<uint32_t> drawnAt(states.size(), UINT32_MAX);
    uint32_t position = 0;
    for (const PassBatch& batch : plan.batches) {
        require(batch.numPasses > 0 && batch.firstPass < states.size());
        require(static_cast<uint64_t>(batch.firstRange) + batch.numRanges <= plan.ranges.size());
        uint64_t wanted = 0;
        uint32_t count = 0, previous = 0;
        for (uint32_t p = batch.firstPass; p != UINT32_MAX; p = plan.nextInBatch[p]) {
            require(p < states.size() && states[p] == batch.state && drawnAt[p] == UINT32_MAX);
            require(count == 0 || p > previous);
            drawnAt[p] = position++;
            wanted += ranges[p].count;
            previous = p;
            ++count;
        }
        require(count == batch.numPasses);
        require(trianglesDrawn(batch, plan, indices) == wanted);
    }
    require(position == states.size());
    if (states.size() > 96) return;
    for (uint32_t i = 0; i < states.size(); ++i) {
        for (uint32_t j = i + 1; j < states.size(); ++j) {
            if (drawnAt[i] < drawnAt[j]) continue;
            // Swapped: allowed only for passes that cannot share a pixel,
            // or where the later one hides the earlier.
            require(ranges[i].count > 0 && ranges[j].count > 0);
            const ScreenRect a = footprints.rect(i), b = footprints.rect(j);
            if (!rectsMayOverlap(a, b) || footprints.inFront(j, i)) continue;
            const ScreenShapes* shapes = footprints.shapes();
            const int32_t sa = footprints.shape(i), sb = footprints.shape(j);
            require(shapes && sa >= 0 && sb >= 0 &&
                    !shapesMayShareAPixel(*shapes, sa, sb, states[i].program == states[j].program));
        }
    }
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
    BatchPlan plan;
    std::vector<FacePass> passes;
    std::vector<uint32_t> entryOf;
    const std::vector<Box3> bounds = faceBounds(d, patches);
    const FacePoints points = facePoints(d, patches);
    const std::vector<uint8_t> culled;  // nothing culled: every face is asked about
    LevelFootprints footprints;
    // Curved surfaces on for every other input length.
    const bool curved = (size & 1) != 0;
    for (const Vec3& view : views) {
        scheduleFacePasses(d, facts, view, counters, drawnFaces, schedule, curved);
        checkSchedule(d, facts, counters, curved, schedule, passes);

        states.clear();
        passRanges.clear();
        for (const FacePass& pass : passes) {
            PassState state;
            state.material = d.faces.records[pass.face].texture;
            state.lightmap = static_cast<uint32_t>(d.faces.records[pass.face].lightmap + 1);
            state.manipX = pass.manipX;
            state.manipY = pass.manipY;
            states.push_back(state);
            passRanges.push_back(faceRanges[pass.face]);
        }
        planBatches(states, passRanges, plan);
        checkPlan(passes, states, passRanges, indices, plan);

        // Looking along +x from the view point, then with passes drawn with
        // earlier batches where their footprints allow.
        entryOf.clear();
        for (size_t e = 0; e < schedule.entries.size(); ++e)
            for (int64_t k = 0; k < passCount(schedule.entries[e]); ++k) entryOf.push_back(static_cast<uint32_t>(e));
        require(entryOf.size() == passes.size());
        Matrix4 camera = rotationZ(static_cast<float>(size % 7));
        camera.col[3] = Vec4(view.x, view.y, view.z, 1);
        FootprintView footprintView;
        footprintView.clip = perspectiveMatrix(90, 4.0 / 3.0, 4, 8192) * rigidInverse(camera);
        footprintView.viewport[2] = 800;
        footprintView.viewport[3] = 600;
        footprintView.shapes = true;
        footprintView.subpixelBits = 8;
        footprintView.depths = true;
        footprintView.depthBits = 24;
        footprints.begin(footprintView, schedule, culled, bounds, points);
        PassesOfEntries byPass(footprints, entryOf);
        planBatches(states, passRanges, plan, &byPass);
        checkReorderedPlan(states, passRanges, indices, plan, byPass);
        planBatches(states, passRanges, plan, &byPass, kStillPlan);
        checkReorderedPlan(states, passRanges, indices, plan, byPass);
    }
    return 0;
}

// The bundled level "basin": the committed files are exactly what the
// generator makes; the level reads and validates without losing anything;
// its tree, clusters and visibility hide the second hall from the main hall;
// its portal file joins the tree's clusters and bounds them with solid;
// and every face is wound so that the viewer's culling keeps the side that
// faces into a room. Also the generator's reusable pieces: wall holes and
// lightmap packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../support/levellumps.h"
#include "bsp/lumps.h"
#include "bsp/portalfile.h"
#include "levelgen/basin.h"
#include "levelgen/boxes.h"
#include "levelgen/lightmappacker.h"
#include "math/math3d.h"

namespace {

std::vector<uint8_t> readBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector rather than an error, so callers test for
    // emptiness to notice a missing file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::string nameOf(const BspTexture& t) {
    // The name may fill its array with no terminator, so the length is bounded by the array's
    // size.
    return std::string(t.name, strnlen(t.name, sizeof t.name));
}

TEST(BasinFiles, CommittedFilesAreWhatTheGeneratorMakes) {
    for (const GeneratedFile& f : basinFiles()) {
        SCOPED_TRACE(f.path);
        const std::vector<uint8_t> committed =
            readBytes(std::string(TRV_SOURCE_DIR) + "/" + f.path);
        // The assertion ends the test at the first missing or empty file; a stale one is reported
        // and the loop goes on to the next.
        ASSERT_FALSE(committed.empty()) << "missing; run basingen from the build's tools folder";
        EXPECT_TRUE(committed == f.bytes) << "stale; run basingen from the build's tools folder";
    }
}

// The level is loaded once for the whole suite and shared through static pointers. The tests just
// read it, so they can run in any order or alone.
class BasinLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes_ = new std::vector<uint8_t>(
            readBytes(std::string(TRV_SOURCE_DIR) + "/data/maps/basin.bsp"));
        l_ = new Loaded;
        const BspFileBytes file{bytes_->data(), bytes_->size()};
        // read fills the lumps before records() hands them to validateLevel. Both outcomes are
        // stored rather than asserted here, so that one test can report them. The raw bytes are
        // kept because that test also looks at the file's header.
        l_->allRead = l_->read(file);
        BspLevelRecords records = l_->records();
        l_->changed = validateLevel(records);
    }
    static void TearDownTestSuite() {
        delete l_;
        delete bytes_;
    }

    struct Loaded : LevelLumps {
        bool allRead = false;
        // Starts at -1 so that a level that was not validated cannot pass for one with 0 changes.
        int changed = -1;
    };

    // The tree walk the renderer makes: a point on a plane goes behind it.
    static int leafAt(float x, float y, float z) {
        // Indexes from 0 up are nodes, with the root at 0. A negative child is a leaf stored as
        // its complement, so -1 is leaf 0 and -3 is leaf 2, and the walk ends as soon as one is
        // reached.
        int index = 0;
        while (index >= 0) {
            const BspNode& node = l_->nodes[index];
            const BspPlane& p = l_->planes[node.plane];
            const float d = p.normal[0] * x + p.normal[1] * y + p.normal[2] * z - p.dist;
            index = d > 0 ? node.front : node.back;
        }
        return ~index;
    }
    static int clusterAt(const int p[3]) {
        const int leaf =
            leafAt(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
        return l_->leafs[leaf].cluster;
    }
    static bool visible(int from, int to) {
        // Each cluster has a row of bytesPerVector bytes with the lowest bit first: cluster 10 is
        // bit 2 of byte 1 in the row of from. Both numbers must be valid clusters, as a negative
        // one would index outside the table.
        const int bytes = l_->visibility.bytesPerVector();
        return (l_->visibility.bits[static_cast<size_t>(from) * bytes + to / 8] >> (to % 8)) & 1;
    }
    static int textureIndex(const std::string& name) {
        for (int i = 0; i < l_->textures.num; ++i) {
            if (nameOf(l_->textures[i]) == name) return i;
        }
        // Callers compare the result with the faces' texture numbers and expect at least one
        // match, so a missing texture shows up as a failed count.
        return -1;
    }

    static std::vector<uint8_t>* bytes_;
    static Loaded* l_;
};

std::vector<uint8_t>* BasinLevel::bytes_ = nullptr;
BasinLevel::Loaded* BasinLevel::l_ = nullptr;

TEST_F(BasinLevel, ReadsAndValidatesWithNothingDropped) {
    EXPECT_TRUE(l_->allRead);
    EXPECT_EQ(l_->changed, 0);
    EXPECT_EQ(std::memcmp(bytes_->data(), "IBSP", 4), 0);
    int32_t version = 0;
    // Copied out byte by byte, so the buffer needs no particular alignment for a 32-bit read.
    std::memcpy(&version, bytes_->data() + 4, 4);
    EXPECT_EQ(version, 46);
}

TEST_F(BasinLevel, HasTheTexturesLightmapsAndEntitiesTheViewerExpects) {
    std::vector<std::string> names;
    for (const BspTexture& t : l_->textures.records) names.push_back(nameOf(t));
    const std::vector<std::string> expected = {"textures/basin/wall",
                                               "textures/basin/floor",
                                               "textures/basin/ceiling",
                                               "textures/basin/pooltile",
                                               "textures/basin/water",
                                               "textures/basin/project",
                                               "noshader"};
    // The whole list is compared, so the order of the textures and the absence of extra ones are
    // checked as well.
    EXPECT_EQ(names, expected);
    // Each texture leads to its script: data/scripts/ + the name's last part.
    for (const std::string& n : names) {
        if (n == "noshader") continue;
        // Takes what follows the last slash: textures/basin/wall leads to data/scripts/wall.xml.
        const std::string script =
            std::string(TRV_SOURCE_DIR) + "/data/scripts/" + n.substr(n.rfind('/') + 1) + ".xml";
        EXPECT_FALSE(readBytes(script).empty()) << script;
    }

    EXPECT_GE(l_->lightmaps.num, 1);
    const std::string entities(l_->entities.records.begin(), l_->entities.records.end());
    // The quotes are part of the search text, so "light" does not match a longer class name that
    // begins the same way.
    for (const char* key :
         {"\"classname\" \"worldspawn\"", "\"classname\" \"info_player_deathmatch\"", "\"origin\"",
          "\"angle\"", "\"classname\" \"light\""}) {
        EXPECT_NE(entities.find(key), std::string::npos) << key;
    }
}

TEST_F(BasinLevel, FacesAreLitPolygonsWithinReach) {
    const int noshader = textureIndex("noshader"), project = textureIndex("textures/basin/project");
    int projectFaces = 0, skipped = 0;
    for (const BspFace& f : l_->faces.records) {
        EXPECT_EQ(f.type, FACE_POLYGON);
        // Mesh vertices come in threes, one triangle each; the winding test further down steps
        // through them on that basis.
        EXPECT_EQ(f.numMeshverts % 3, 0);
        projectFaces += f.texture == project;
        // These faces are left out of the lightmap checks, but counted so that the test fails if
        // the level has none.
        if (f.texture == noshader) {
            ++skipped;
            continue;
        }
        ASSERT_GE(f.lightmap, 0);
        ASSERT_LT(f.lightmap, l_->lightmaps.num);
        // Lightmap coordinates stay inside the face's own rectangle.
        for (int v = 0; v < f.numVertices; ++v) {
            const BspVertex& vx = l_->vertexes[f.firstVertex + v];
            for (int k = 0; k < 2; ++k) {
                // Coordinates are fractions of a page, so multiplying by its size gives luxels.
                // Touching the border is refused too: a rectangle from 10 with size 5 must hold
                // values strictly between 10 and 15, which keeps a vertex off the neighbouring
                // face's edge.
                const float luxel = vx.lightmapCoord[k] * kLightmapSize;
                EXPECT_GT(luxel, static_cast<float>(f.lightmapStart[k]));
                EXPECT_LT(luxel, static_cast<float>(f.lightmapStart[k] + f.lightmapSize[k]));
            }
        }
    }
    EXPECT_EQ(projectFaces, 1);
    EXPECT_GE(skipped, 1);

    // The camera starts at the origin; the far plane is 2048 away.
    for (const BspVertex& v : l_->vertexes.records) {
        const float* p = v.position;
        EXPECT_LT(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2048.0f);
    }
}

TEST_F(BasinLevel, LightmapsShowLightAndShade) {
    // Stored at 1/2.5 of the intended light: the loader brightens them.
    int darkest = 255, brightest = 0;
    // Just the rectangles that faces own are scanned. Unused parts of a page would otherwise count
    // as shade and could satisfy the dark limit by themselves.
    for (const BspFace& f : l_->faces.records) {
        if (f.lightmap < 0) continue;
        const BspLightmap& page = l_->lightmaps[f.lightmap];
        for (int y = 0; y < f.lightmapSize[1]; ++y) {
            for (int x = 0; x < f.lightmapSize[0]; ++x) {
                const uint8_t* px = page.rgb + 3 * ((f.lightmapStart[1] + y) * kLightmapSize +
                                                    f.lightmapStart[0] + x);
                // The strongest channel stands for the luxel, so it counts as dark only when red,
                // green and blue are all low.
                const int level = std::max({px[0], px[1], px[2]});
                darkest = std::min(darkest, level);
                brightest = std::max(brightest, level);
            }
        }
    }
    EXPECT_LT(darkest, 20);    // shade: under 50 once brightened
    EXPECT_GT(brightest, 80);  // light: over 200 once brightened
}

TEST_F(BasinLevel, TheMainHallCannotSeeTheSecondHall) {
    const int hall = clusterAt(kBasinMainHallPoint);
    const int second = clusterAt(kBasinSecondHallPoint);
    // Solid space has a negative cluster. These checks must stop the test, because visible() uses
    // the numbers as indexes.
    ASSERT_GE(hall, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(hall, second);
    ASSERT_GE(l_->visibility.numVectors(), 4);
    EXPECT_TRUE(visible(hall, hall));
    EXPECT_TRUE(visible(second, second));
    // Each direction has its own bit in the table, so one being clear does not prove the other.
    EXPECT_FALSE(visible(hall, second));
    EXPECT_FALSE(visible(second, hall));
    // Something else (the corridor) is seen from each hall.
    int seenFromHall = 0;
    for (int c = 0; c < l_->visibility.numVectors(); ++c) seenFromHall += visible(hall, c);
    // The hall sees itself, which accounts for one; a second shows that the table is not simply
    // hiding everything.
    EXPECT_GE(seenFromHall, 2);

    // Below the floor is solid.
    EXPECT_LT(l_->leafs[leafAt(0, 0, -1000)].cluster, 0);
}

// Each portal's two clusters lie on its two sides in the level's own tree,
// clusters[1] where its normal points; each solid face has its cluster in
// front and solid behind. The doorway the level marks with a face is the
// hint.
TEST_F(BasinLevel, ThePortalFileJoinsTheTreesClusters) {
    const std::vector<uint8_t> bytes = readBytes(std::string(TRV_SOURCE_DIR) + "/data/maps/basin.prt");
    const PortalFile f = readPortalFile(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(f.valid) << f.problem;
    EXPECT_EQ(portalFileDamage(f), "");
    EXPECT_EQ(portalFileSummary(f), "Portal file: 3 portals, 4 clusters");
    // With equal counts, the cluster numbers in the portal file can be compared directly with
    // those in the leaves.
    EXPECT_EQ(f.clusterCount, l_->visibility.numVectors());
    // The centre of a winding and the cluster a few units off it along its normal.
    const auto clusterBeside = [&](int32_t first, int32_t count, float along) {
        // The normal is the cross product of the edges from the first point to the next two, so
        // those three must not lie on one line. For (0,0,0), (1,0,0), (0,1,0) it is +Z. It is then
        // scaled to the length of along, whose sign picks the side to probe.
        const Vec3* p = &f.points[static_cast<size_t>(first)];
        const Vec3 a(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z);
        const Vec3 b(p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z);
        Vec3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        n = n * (along / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
        Vec3 c;
        // The mean of the points lies inside a convex winding, so the probe starts from within the
        // opening and not from its edge.
        for (int32_t i = 0; i < count; ++i) c = Vec3(c.x + p[i].x / count, c.y + p[i].y / count, c.z + p[i].z / count);
        return l_->leafs[leafAt(c.x + n.x, c.y + n.y, c.z + n.z)].cluster;
    };
    int hints = 0;
    for (const Portal& p : f.portals) {
        EXPECT_EQ(clusterBeside(p.firstPoint, p.numPoints, -4.0f), p.clusters[0]);
        EXPECT_EQ(clusterBeside(p.firstPoint, p.numPoints, 4.0f), p.clusters[1]);
        if (!p.hint) continue;
        ++hints;
        const int hall = clusterAt(kBasinMainHallPoint);
        EXPECT_TRUE(p.clusters[0] == hall || p.clusters[1] == hall);
        // The marked doorway lies wholly in the plane y = 448, compared exactly.
        for (int32_t i = 0; i < p.numPoints; ++i) EXPECT_EQ(f.points[static_cast<size_t>(p.firstPoint + i)].y, 448.0f);
    }
    // Without this count the checks on the marked portal would pass unnoticed if no portal were
    // marked.
    EXPECT_EQ(hints, 1);
    ASSERT_FALSE(f.faces.empty());
    for (const PortalFace& face : f.faces) {
        EXPECT_EQ(clusterBeside(face.firstPoint, face.numPoints, 4.0f), face.cluster);
        EXPECT_LT(clusterBeside(face.firstPoint, face.numPoints, -4.0f), 0);
    }
}

TEST_F(BasinLevel, LeavesListTheFacesAroundThem) {
    const int noshader = textureIndex("noshader");
    // Counts for each face how many leaf entries name it. Every face must be named at least once,
    // or a walk over the leaves would not come upon it.
    std::vector<int> listedBy(l_->faces.records.size(), 0);
    bool solidLeaf = false;
    for (const BspLeaf& leaf : l_->leafs.records) {
        solidLeaf |= leaf.cluster < 0;
        if (leaf.cluster < 0) {
            EXPECT_EQ(leaf.numLeafFaces, 0);
        }
        for (int j = 0; j < leaf.numLeafFaces; ++j) {
            ++listedBy[l_->leaffaces[leaf.firstLeafFace + j]];
        }
    }
    EXPECT_TRUE(solidLeaf);
    int shared = 0;
    for (size_t f = 0; f < listedBy.size(); ++f) {
        EXPECT_GE(listedBy[f], 1) << "face " << f;
        // Looks for a textured face listed at least twice, so that the level exercises faces
        // reached through more than one leaf entry.
        shared += listedBy[f] >= 2 && l_->faces.records[f].texture != noshader;
    }
    EXPECT_GE(shared, 1);

    // The "project" panel is in view from the start.
    const int project = textureIndex("textures/basin/project");
    const int start = clusterAt(kBasinMainHallPoint);
    bool panelSeen = false;
    for (const BspLeaf& leaf : l_->leafs.records) {
        // The solid check has to come first: visible() must not be given a negative cluster.
        if (leaf.cluster < 0 || !visible(start, leaf.cluster)) continue;
        for (int j = 0; j < leaf.numLeafFaces; ++j) {
            panelSeen |= l_->faces[l_->leaffaces[leaf.firstLeafFace + j]].texture == project;
        }
    }
    EXPECT_TRUE(panelSeen);
}

// at() takes the column first and the row second, so this sums the matrix's columns weighted by
// the vector. Since w is carried through, the caller still has to divide by it.
Vec4 transform(const Matrix4& m, const Vec4& v) {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = 0.0f;
        for (int c = 0; c < 4; ++c) out[r] += m.at(c, r) * in[c];
    }
    return Vec4(out[0], out[1], out[2], out[3]);
}

// The viewer's fixed projection (70 degrees, 4/3, 1 to 2048) and its base
// modelview, which turns camera (x, y, z) into eye (y, z, -x).
Matrix4 viewerProjection() {
    // f is the cotangent of half the view angle. The rows below send eye z = -1 to depth -1 and z
    // = -2048 to depth 1, with w = -z.
    const float f = 1.0f / std::tan(35.0f * 3.14159265f / 180.0f), n = 1.0f, far = 2048.0f;
    return Matrix4(Vec4(f / (4.0f / 3.0f), 0, 0, 0), Vec4(0, f, 0, 0),
                   Vec4(0, 0, (far + n) / (n - far), -1), Vec4(0, 0, 2 * far * n / (n - far), 0));
}
// This matrix has determinant -1, so it mirrors the scene and reverses the winding on screen.
// Leaving it out of the product would turn every triangle of the facing test the other way.
const Matrix4 kBaseModelview(Vec4(0, 0, -1, 0), Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0),
                             Vec4(0, 0, 0, 1));

TEST_F(BasinLevel, EveryFaceIsFrontFacingFromTheRoomItFaces) {
    const Matrix4 projection = viewerProjection();
    for (size_t fi = 0; fi < l_->faces.records.size(); ++fi) {
        SCOPED_TRACE("face " + std::to_string(fi));
        const BspFace& f = l_->faces.records[fi];
        const Vec3 n(f.normal[0], f.normal[1], f.normal[2]);
        Vec3 centre;
        for (int v = 0; v < f.numVertices; ++v) {
            const BspVertex& vx = l_->vertexes[f.firstVertex + v];
            // Each vertex repeats its face's normal bit for bit, so a rounding difference would
            // fail here.
            EXPECT_EQ(std::memcmp(vx.normal, f.normal, sizeof f.normal), 0);
            centre.x += vx.position[0] / f.numVertices;
            centre.y += vx.position[1] / f.numVertices;
            centre.z += vx.position[2] / f.numVertices;
        }
        // The normal points into empty space.
        const int inFront = leafAt(centre.x + 8 * n.x, centre.y + 8 * n.y, centre.z + 8 * n.z);
        // The probe sits 8 units out along the normal; a negative cluster there would mean that
        // the face looks into solid.
        EXPECT_GE(l_->leafs[inFront].cluster, 0);

        // A camera in front of the face, looking at it: forward, right and
        // up as the columns of a proper rotation.
        const Vec3 fwd(-n.x, -n.y, -n.z);
        // Floors and ceilings look along Z, so they need another up vector to avoid a zero cross
        // product. Nothing is normalised afterwards: the axes form a rotation when up is
        // perpendicular to the normal, as it is for axis-aligned faces.
        const Vec3 up = std::fabs(n.z) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
        const Vec3 right(up.y * fwd.z - up.z * fwd.y, up.z * fwd.x - up.x * fwd.z,
                         up.x * fwd.y - up.y * fwd.x);
        const Vec3 eye(centre.x + 64 * n.x, centre.y + 64 * n.y, centre.z + 64 * n.z);
        const Matrix4 camera(Vec4(fwd.x, fwd.y, fwd.z, 0), Vec4(right.x, right.y, right.z, 0),
                             Vec4(up.x, up.y, up.z, 0), Vec4(eye.x, eye.y, eye.z, 1));
        // Read from right to left: world to camera, camera to eye axes, eye to clip space. The
        // camera matrix places the camera in the world, hence its inverse.
        const Matrix4 toClip = projection * kBaseModelview * rigidInverse(camera);

        for (int t = 0; t < f.numMeshverts; t += 3) {
            float x[3], y[3];
            for (int k = 0; k < 3; ++k) {
                const BspVertex& vx =
                    l_->vertexes[f.firstVertex + l_->meshverts[f.firstMeshvert + t + k]];
                const Vec4 c =
                    transform(toClip, Vec4(vx.position[0], vx.position[1], vx.position[2], 1));
                // A vertex behind the camera would change sign in the division and make the area
                // test below meaningless, so the test stops here.
                ASSERT_GT(c.w, 0.0f);
                x[k] = c.x / c.w;
                y[k] = c.y / c.w;
            }
            // Counter-clockwise on screen is GL's default front face.
            EXPECT_GT((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]), 0.0f)
                << "triangle " << t / 3;
        }
    }
}

IntRect square(int u0, int v0, int u1, int v1) {
    IntRect r;
    r.lo[0] = u0;
    r.lo[1] = v0;
    r.hi[0] = u1;
    r.hi[1] = v1;
    return r;
}

long long area(const IntRect& r) {
    // The cast comes before the product, so the multiplication is done in the wider type.
    return static_cast<long long>(r.hi[0] - r.lo[0]) * (r.hi[1] - r.lo[1]);
}

bool intersect(const IntRect& a, const IntRect& b) {
    // Strict comparisons let rectangles share an edge: 20..50 and 50..80 do not intersect.
    return a.lo[0] < b.hi[0] && b.lo[0] < a.hi[0] && a.lo[1] < b.hi[1] && b.lo[1] < a.hi[1];
}

TEST(LevelGenerator, WallsWithHolesCoverExactlyWhatTheHolesLeave) {
    const IntRect wall = square(0, 0, 100, 50);
    const std::vector<std::vector<IntRect>> cases = {
        {},
        {square(40, 0, 60, 30)},                           // a door at the floor
        {square(10, 10, 30, 20), square(60, 20, 90, 40)},  // two windows
        {square(-20, -20, 120, 70)},                       // hole larger than the wall
        {square(20, 10, 50, 40), square(50, 10, 80, 40)},  // two holes side by side
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::vector<IntRect> pieces = subtractRects(wall, cases[i]);
        // Pieces that stay inside the wall, miss the holes and do not overlap can still leave
        // gaps. The area sum rules that out, so together the checks prove an exact cover.
        long long covered = 0;
        for (size_t a = 0; a < pieces.size(); ++a) {
            covered += area(pieces[a]);
            for (const IntRect& h : cases[i]) EXPECT_FALSE(intersect(pieces[a], h));
            for (size_t b = a + 1; b < pieces.size(); ++b)
                EXPECT_FALSE(intersect(pieces[a], pieces[b]));
            for (int k = 0; k < 2; ++k) {
                EXPECT_GE(pieces[a].lo[k], wall.lo[k]);
                EXPECT_LE(pieces[a].hi[k], wall.hi[k]);
            }
        }
        long long holes = 0;
        for (const IntRect& h : cases[i]) {
            IntRect clipped = h;
            for (int k = 0; k < 2; ++k) {
                // Only the part of a hole within the wall counts. The oversized hole is cut to the
                // full 5000 units, which leaves nothing to cover. Hole areas are simply added, so
                // the holes of a case must not overlap each other.
                clipped.lo[k] = std::max(h.lo[k], wall.lo[k]);
                clipped.hi[k] = std::min(h.hi[k], wall.hi[k]);
            }
            holes += area(clipped);
        }
        EXPECT_EQ(covered + holes, area(wall));
    }
    // Merged into as few pieces as the holes allow: a door leaves three.
    EXPECT_EQ(subtractRects(wall, {square(40, 0, 60, 30)}).size(), 3u);
}

TEST(LevelGenerator, LightmapPackingKeepsRectanglesApartAndInsidePages) {
    struct Case {
        std::vector<LightmapSize> sizes;
        int maxPages;
    };
    // The first case fills a page exactly. In the last, 200 rectangles of 260 luxels need at least
    // 4 pages of 16384, so the limit of 5 allows one page of waste.
    const std::vector<Case> cases = {
        {{{128, 128}}, 1},
        {{{33, 21}, {9, 9}, {65, 3}, {128, 2}, {17, 40}}, 1},
        {std::vector<LightmapSize>(200, {20, 13}), 5},  // 52 000 luxels: several pages
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::vector<LightmapSize>& sizes = cases[i].sizes;
        int pages = 0;
        const std::vector<LightmapPlacement> placed = packLightmaps(sizes, 128, pages);
        // Placements are matched to sizes by index, so a different count has to end the test
        // before the loops.
        ASSERT_EQ(placed.size(), sizes.size());
        EXPECT_LE(pages, cases[i].maxPages);
        for (size_t a = 0; a < placed.size(); ++a) {
            const LightmapSize& s = sizes[a];
            EXPECT_GE(placed[a].page, 0);
            EXPECT_LT(placed[a].page, pages);
            EXPECT_GE(placed[a].x, 0);
            EXPECT_GE(placed[a].y, 0);
            EXPECT_LE(placed[a].x + s.width, 128);
            EXPECT_LE(placed[a].y + s.height, 128);
            for (size_t b = a + 1; b < placed.size(); ++b) {
                // Rectangles on different pages may have the same coordinates; just those sharing
                // a page must stay apart.
                if (placed[a].page != placed[b].page) continue;
                EXPECT_FALSE(intersect(
                    square(placed[a].x, placed[a].y, placed[a].x + s.width, placed[a].y + s.height),
                    square(placed[b].x, placed[b].y, placed[b].x + sizes[b].width,
                           placed[b].y + sizes[b].height)));
            }
        }
    }
}

}  // namespace

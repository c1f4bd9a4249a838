/*
 * Turns a LevelDesc into the lumps of a BSP file held in a BspWriter. Flat surfaces and curves
 * first get lightmap sizes, which are packed into pages together; only then can vertices take
 * lightmap coordinates and luxels be lit into the pages. Faces are written surfaces first and
 * curves after, and the leaf face lists rely on that numbering. The BSP tree is built from the
 * rooms, each non-solid leaf receives the faces that touch it, and the visibility of the clusters
 * comes last.
 */
#include "levelgen/levelbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "levelgen/bsptree.h"
#include "levelgen/lighting.h"
#include "levelgen/lightmappacker.h"
#include "levelgen/surfaces.h"
#include "levelgen/visibility.h"

namespace {

// Where a face's lightmap lies and how its luxels map onto the face.
struct FaceLightmap {
    int count[2] = {0, 0};         // luxels along u and v
    float step[2] = {0.0f, 0.0f};  // world units between luxel centres
    LightmapPlacement place;
};

// Texture axes: floors and ceilings take x and y, walls their horizontal
// axis and z, so textures stand upright on every wall.
void textureAxes(int axis, int& s, int& t) {
    s = axis == 0 ? 1 : 0;
    t = axis == 2 ? 1 : 2;
}

// The world position of one corner: cu and cv choose the low (0) or high (1) end along the
// rectangle's two axes, and the third coordinate is the plane's.
void corner(const IntRect& rect, int cu, int cv, float p[3]) {
    p[rect.axis] = static_cast<float>(rect.at);
    p[uAxis(rect.axis)] = static_cast<float>(cu ? rect.hi[0] : rect.lo[0]);
    p[vAxis(rect.axis)] = static_cast<float>(cv ? rect.hi[1] : rect.lo[1]);
}

FaceLightmap lightmapLayout(const IntRect& rect, int luxelSize) {
    FaceLightmap lm;
    for (int k = 0; k < 2; ++k) {
        const int length = rect.hi[k] - rect.lo[k];
        // Rounds up, so luxels are never further apart than luxelSize unless the page size caps
        // the count. A length of 100 with 16-unit luxels gives 7 spans, 8 luxels and a step of
        // about 14.3.
        const int spans = std::min((length + luxelSize - 1) / luxelSize, kLightmapSize - 1);
        // One luxel more than spans, since both ends carry one; even the shortest side gets two,
        // which keeps the division below from being by zero.
        lm.count[k] = std::max(spans, 1) + 1;
        lm.step[k] = static_cast<float>(length) / static_cast<float>(lm.count[k] - 1);
    }
    return lm;
}

BspVertex makeVertex(const Surface& s, const TextureDesc& tex, const FaceLightmap* lm, int cu,
                     int cv) {
    BspVertex v{};
    corner(s.rect, cu, cv, v.position);
    int sa, ta;
    textureAxes(s.rect.axis, sa, ta);
    // A fitted texture is stretched once over the rectangle, with its top row at the high end of
    // the t axis. The rectangle must have a length along both axes, or this divides by zero.
    if (s.fitted) {
        float lo[3], hi[3];
        corner(s.rect, 0, 0, lo);
        corner(s.rect, 1, 1, hi);
        v.texCoord[0] = (v.position[sa] - lo[sa]) / (hi[sa] - lo[sa]);
        v.texCoord[1] = (hi[ta] - v.position[ta]) / (hi[ta] - lo[ta]);
    } else {
        // Taken from world coordinates, so the pattern runs on across the edge between two faces.
        // The second coordinate is negated because images run downwards while z runs up.
        v.texCoord[0] = v.position[sa] / static_cast<float>(tex.repeat);
        v.texCoord[1] = -v.position[ta] / static_cast<float>(tex.repeat);
    }
    if (lm) {
        // Face corners land on the centres of the outer luxels, so filtering
        // never reaches into a neighbouring face's rectangle.
        const int along[2] = {cu, cv};
        const int origin[2] = {lm->place.x, lm->place.y};
        for (int k = 0; k < 2; ++k) {
            // With the rectangle at x = 10 and 9 luxels across, the two corners get 10.5 and 18.5.
            const float luxel = static_cast<float>(origin[k]) + 0.5f +
                                static_cast<float>(along[k] * (lm->count[k] - 1));
            v.lightmapCoord[k] = luxel / static_cast<float>(kLightmapSize);
        }
    }
    v.normal[s.rect.axis] = static_cast<float>(s.facing);
    for (uint8_t& c : v.color) c = 255;
    return v;
}

uint8_t storedLight(float intended) {
    // Stored values are divided by kLightmapBrightening, so an intended level equal to that
    // constant is stored as 255 and anything brighter is cut off there. Adding 0.5 rounds to
    // nearest.
    const float scaled = intended * 255.0f / kLightmapBrightening;
    return static_cast<uint8_t>(std::min(std::max(scaled + 0.5f, 0.0f), 255.0f));
}

// Lights each luxel of a flat face into its page, which has to be the one named by lm.place.
void lightFace(const Surface& s, const FaceLightmap& lm, const LightingScene& wholeScene,
               BspLightmap& page) {
    float normal[3] = {0.0f, 0.0f, 0.0f};
    normal[s.rect.axis] = static_cast<float>(s.facing);
    const int u = uAxis(s.rect.axis), v = vAxis(s.rect.axis);
    // Every luxel lies one unit off the surface, within the rectangle.
    float lo[3], hi[3];
    lo[s.rect.axis] = hi[s.rect.axis] = static_cast<float>(s.rect.at + s.facing);
    lo[u] = static_cast<float>(s.rect.lo[0]);
    hi[u] = static_cast<float>(s.rect.hi[0]);
    lo[v] = static_cast<float>(s.rect.lo[1]);
    hi[v] = static_cast<float>(s.rect.hi[1]);
    // Narrowed once per face to what matters near this box, so that lightPoint need not go through
    // the whole level for each luxel. The box has to contain every sample point below.
    const LightingScene scene = sceneNear(wholeScene, lo, hi);
    for (int j = 0; j < lm.count[1]; ++j) {
        for (int i = 0; i < lm.count[0]; ++i) {
            float p[3];
            // One unit off the surface, on the side it is seen from.
            p[s.rect.axis] = static_cast<float>(s.rect.at + s.facing);
            // Rounding in i * step could carry the last luxel just past the edge and out of the
            // box given to sceneNear, hence the limit.
            p[u] = std::min(static_cast<float>(s.rect.lo[0]) + static_cast<float>(i) * lm.step[0],
                            static_cast<float>(s.rect.hi[0]));
            p[v] = std::min(static_cast<float>(s.rect.lo[1]) + static_cast<float>(j) * lm.step[1],
                            static_cast<float>(s.rect.hi[1]));
            float rgb[3];
            lightPoint(scene, p, normal, rgb);
            // A page is a block of rows kLightmapSize luxels long, three bytes per luxel.
            uint8_t* px = page.rgb + 3 * ((lm.place.y + j) * kLightmapSize + (lm.place.x + i));
            for (int c = 0; c < 3; ++c) px[c] = storedLight(rgb[c]);
        }
    }
}

std::string formatEntities(const LevelDesc& desc) {
    std::string text = "{\n\"classname\" \"worldspawn\"\n\"message\" \"" + desc.message + "\"\n}\n";
    char line[160];
    std::snprintf(line, sizeof line,
                  "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"%d %d %d\"\n"
                  "\"angle\" \"%d\"\n}\n",
                  desc.spawnOrigin[0], desc.spawnOrigin[1], desc.spawnOrigin[2], desc.spawnAngle);
    text += line;
    for (const PointLight& l : desc.lights) {
        // Colours are written relative to their strongest channel: 0.5, 0.25, 0 becomes 1.000
        // 0.500 0.000. The small floor keeps a black light from dividing by zero.
        const float peak = std::max({l.color[0], l.color[1], l.color[2], 1e-6f});
        std::snprintf(line, sizeof line,
                      "{\n\"classname\" \"light\"\n\"origin\" \"%g %g %g\"\n\"light\" \"%g\"\n"
                      "\"_color\" \"%.3f %.3f %.3f\"\n}\n",
                      l.origin[0], l.origin[1], l.origin[2], l.radius, l.color[0] / peak,
                      l.color[1] / peak, l.color[2] / peak);
        text += line;
    }
    return text;
}

// The box around the control points, which also contains the curve, as a Bezier patch stays within
// the hull of its points. A curve without points gives a box at the origin.
void curveBounds(const Curve& c, float lo[3], float hi[3]) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = hi[k] = c.points.empty() ? 0.0f : c.points[static_cast<size_t>(k)];
    }
    for (size_t i = 0; i + 2 < c.points.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c.points[i + static_cast<size_t>(k)]);
            hi[k] = std::max(hi[k], c.points[i + static_cast<size_t>(k)]);
        }
    }
}

// The unit normal at control point (i, j), across the neighbouring control
// points along both grid directions; `sign` turns all of them one way.
void curveNormal(const Curve& c, int i, int j, float sign, float out[3]) {
    const auto at = [&](int x, int y, int k) {
        return c.points[static_cast<size_t>(3 * (y * c.width + x) + k)];
    };
    float du[3], dv[3];
    for (int k = 0; k < 3; ++k) {
        // At the border the missing neighbour is replaced by the point itself, which leaves a
        // one-sided difference.
        du[k] = at(std::min(i + 1, c.width - 1), j, k) - at(std::max(i - 1, 0), j, k);
        dv[k] = at(i, std::min(j + 1, c.height - 1), k) - at(i, std::max(j - 1, 0), k);
    }
    float n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Where neighbouring points coincide the cross product has no length, and the normal stays
    // zero instead of becoming NaN.
    for (int k = 0; k < 3; ++k) out[k] = length > 0.0f ? sign * n[k] / length : 0.0f;
}

// +1 when the grid's own normals point towards `seenFrom` on the whole (a
// convex curve has points whose normal looks away from any one point).
float curveFacing(const Curve& c) {
    float towards = 0.0f;
    for (int j = 0; j < c.height; ++j) {
        for (int i = 0; i < c.width; ++i) {
            float n[3];
            curveNormal(c, i, j, 1.0f, n);
            for (int k = 0; k < 3; ++k) {
                // Points vote by how far their normal leads towards seenFrom. On a column of
                // radius 64 in a 1024-unit room, the side point at i = 0 gives -64 but the middle
                // one +448, so the sum is positive and the normals stay. The canopy's unturned
                // normals point up, its sum is negative, and they are turned down.
                towards += n[k] * (c.seenFrom[k] - c.points[static_cast<size_t>(3 * (j * c.width + i) + k)]);
            }
        }
    }
    return towards < 0.0f ? -1.0f : 1.0f;
}

// A patch face for the curve, its control points appended to the vertices
// and, when lit, its luxels (one per control point) lit into the page.
BspFace curveFace(const Curve& c, const LightmapPlacement* place, const LightingScene& wholeScene, BspWriter& out) {
    BspFace face{};
    face.texture = c.texture;
    face.effect = -1;
    face.type = FACE_PATCH;
    face.firstVertex = static_cast<int32_t>(out.vertexes.size());
    face.numVertices = c.width * c.height;
    // Patches have no triangles of their own here: numMeshverts stays 0 and this only marks the
    // current end of the list.
    face.firstMeshvert = static_cast<int32_t>(out.meshverts.size());
    face.lightmap = place ? place->page : -1;
    face.patchSize[0] = c.width;
    face.patchSize[1] = c.height;
    LightingScene scene;
    if (place) {
        face.lightmapStart[0] = place->x;
        face.lightmapStart[1] = place->y;
        face.lightmapSize[0] = c.width;
        face.lightmapSize[1] = c.height;
        float lo[3], hi[3];
        curveBounds(c, lo, hi);
        // Samples are taken one unit along the normal, so the box grows by a unit to hold them.
        for (int k = 0; k < 3; ++k) {
            lo[k] -= 1.0f;
            hi[k] += 1.0f;
        }
        scene = sceneNear(wholeScene, lo, hi);
    }
    const float sign = curveFacing(c);
    for (int j = 0; j < c.height; ++j) {
        for (int i = 0; i < c.width; ++i) {
            BspVertex v{};
            for (int k = 0; k < 3; ++k) v.position[k] = c.points[static_cast<size_t>(3 * (j * c.width + i) + k)];
            // Stretches the texture once over the grid, which therefore needs at least two points
            // each way.
            v.texCoord[0] = static_cast<float>(i) / static_cast<float>(c.width - 1);
            v.texCoord[1] = static_cast<float>(j) / static_cast<float>(c.height - 1);
            curveNormal(c, i, j, sign, v.normal);
            for (uint8_t& b : v.color) b = 255;
            if (place) {
                // Control point i, j sits on the centre of luxel i, j, the same luxel that is lit
                // below.
                v.lightmapCoord[0] = (static_cast<float>(place->x + i) + 0.5f) / static_cast<float>(kLightmapSize);
                v.lightmapCoord[1] = (static_cast<float>(place->y + j) + 0.5f) / static_cast<float>(kLightmapSize);
                float p[3], rgb[3];
                for (int k = 0; k < 3; ++k) p[k] = v.position[k] + v.normal[k];
                lightPoint(scene, p, v.normal, rgb);
                uint8_t* px = out.lightmaps[static_cast<size_t>(place->page)].rgb +
                              3 * ((place->y + j) * kLightmapSize + (place->x + i));
                for (int k = 0; k < 3; ++k) px[k] = storedLight(rgb[k]);
            }
            out.vertexes.push_back(v);
        }
    }
    return face;
}

// The non-solid leaves whose regions share a volume with the curve's box
// (widened by a unit, so a curve lying in a plane still has one).
std::vector<int> leavesAroundCurve(const BspTree& tree, const Curve& c) {
    float lo[3], hi[3];
    curveBounds(c, lo, hi);
    IntBox box;
    for (int k = 0; k < 3; ++k) {
        // Rounded outwards before widening: a curve flat at z = 0 gets a box from -1 to 1.
        box.lo[k] = static_cast<int>(std::floor(lo[k])) - 1;
        box.hi[k] = static_cast<int>(std::ceil(hi[k])) + 1;
    }
    std::vector<int> out;
    for (size_t l = 0; l < tree.leafs.size(); ++l) {
        if (tree.leafs[l].cluster >= 0 && volumesOverlap(box, tree.leafBoxes[l])) out.push_back(static_cast<int>(l));
    }
    return out;
}

IntBox levelBounds(const LevelDesc& desc) {
    // Starts from a real room, since a zero box would pull the origin into the bounds of a level
    // that lies elsewhere.
    IntBox b = desc.rooms.empty() ? IntBox{} : desc.rooms[0].box;
    for (const Room& r : desc.rooms) {
        for (int i = 0; i < 3; ++i) {
            b.lo[i] = std::min(b.lo[i], r.box.lo[i]);
            b.hi[i] = std::max(b.hi[i], r.box.hi[i]);
        }
    }
    // The margin leaves space outside the rooms, which the tree turns into solid leaves.
    for (int i = 0; i < 3; ++i) {
        b.lo[i] -= desc.params.margin;
        b.hi[i] += desc.params.margin;
    }
    return b;
}

}  // namespace

BspWriter buildLevel(const LevelDesc& desc) {
    BspWriter out;
    out.entities = formatEntities(desc);
    for (const TextureDesc& t : desc.textures)
        out.textures.push_back(BspWriter::makeTexture(t.name));

    const std::vector<Surface> surfaces = levelSurfaces(desc);
    std::vector<FaceLightmap> layouts(surfaces.size());
    std::vector<bool> lit(surfaces.size());
    std::vector<LightmapSize> sizes;
    std::vector<size_t> sizeOwner;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        // Surfaces textured "noshader" take no room in the lightmaps, but still become faces and
        // are listed in leaves.
        lit[i] = desc.textures[surfaces[i].texture].name != "noshader";
        if (!lit[i]) continue;
        layouts[i] = lightmapLayout(surfaces[i].rect, desc.params.luxelSize);
        sizes.push_back({layouts[i].count[0], layouts[i].count[1]});
        // sizes skips unlit surfaces, so this records which surface each entry belongs to.
        sizeOwner.push_back(i);
    }
    // Curves after all surfaces, so levels without curves pack as before.
    const size_t firstCurveSize = sizes.size();
    // Position among the curve entries of sizes, or -1 for a curve without a lightmap.
    std::vector<int> curveSize(desc.curves.size(), -1);
    for (size_t i = 0; i < desc.curves.size(); ++i) {
        const Curve& c = desc.curves[i];
        if (desc.textures[c.texture].name == "noshader") continue;
        curveSize[i] = static_cast<int>(sizes.size() - firstCurveSize);
        sizes.push_back({c.width, c.height});
    }
    int pages = 0;
    // Placements are read back by the index of their size: surfaces first, then curves from
    // firstCurveSize on.
    const std::vector<LightmapPlacement> placed = packLightmaps(sizes, kLightmapSize, pages);
    for (size_t k = 0; k < sizeOwner.size(); ++k) layouts[sizeOwner[k]].place = placed[k];
    // The pages must exist before any face is lit, as lighting writes straight into them.
    out.lightmaps.assign(static_cast<size_t>(pages), BspLightmap{});

    // Light spreads through the space of the rooms and corridors, so their boxes go in along with
    // the lights.
    LightingScene scene;
    scene.lights = desc.lights;
    for (const Room& r : desc.rooms) scene.space.push_back(r.box);
    for (int c = 0; c < 3; ++c) scene.ambient[c] = desc.params.ambient[c];

    for (size_t i = 0; i < surfaces.size(); ++i) {
        const Surface& s = surfaces[i];
        // The pointer stays good because layouts no longer changes size; a null one marks an unlit
        // face.
        const FaceLightmap* lm = lit[i] ? &layouts[i] : nullptr;
        BspFace face{};
        face.texture = s.texture;
        face.effect = -1;
        face.type = FACE_POLYGON;
        face.firstVertex = static_cast<int32_t>(out.vertexes.size());
        face.numVertices = 4;
        face.firstMeshvert = static_cast<int32_t>(out.meshverts.size());
        face.numMeshverts = 6;
        face.lightmap = lm ? lm->place.page : -1;
        face.normal[s.rect.axis] = static_cast<float>(s.facing);

        // Corners (u, v) clockwise as seen from the facing side. u x v
        // points along +axis, so (0,0) (1,0) (1,1) (0,1) has its right-handed
        // normal along +axis: away from a viewer below the plane.
        static const int kSeenFromBelow[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        static const int kSeenFromAbove[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const auto& order = s.facing > 0 ? kSeenFromAbove : kSeenFromBelow;
        for (const auto& c : order) {
            out.vertexes.push_back(makeVertex(s, desc.textures[s.texture], lm, c[0], c[1]));
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2. The indices count from the
        // face's firstVertex, so they are the same for every face.
        for (int32_t m : {0, 1, 2, 0, 2, 3}) out.meshverts.push_back(m);

        if (lm) {
            face.lightmapStart[0] = lm->place.x;
            face.lightmapStart[1] = lm->place.y;
            face.lightmapSize[0] = lm->count[0];
            face.lightmapSize[1] = lm->count[1];
            // Origin and vectors together give the place of a luxel on the face: the origin plus i
            // times the first vector plus j times the second.
            corner(s.rect, 0, 0, face.lightmapOrigin);
            face.lightmapVecs[0][uAxis(s.rect.axis)] = lm->step[0];
            face.lightmapVecs[1][vAxis(s.rect.axis)] = lm->step[1];
            lightFace(s, *lm, scene, out.lightmaps[static_cast<size_t>(lm->place.page)]);
        }
        out.faces.push_back(face);
    }
    // Curve i becomes face surfaces.size() + i, the number the leaf lists use further down.
    for (size_t i = 0; i < desc.curves.size(); ++i) {
        const LightmapPlacement* place =
            curveSize[i] >= 0 ? &placed[firstCurveSize + static_cast<size_t>(curveSize[i])] : nullptr;
        out.faces.push_back(curveFace(desc.curves[i], place, scene, out));
    }

    BspTree tree = buildBspTree(desc.rooms, levelBounds(desc), desc.params.maxLeafSize);
    std::vector<std::vector<int32_t>> leafFaces(tree.leafs.size());
    // Only non-solid leaves are returned, so the lists of solid ones stay empty. A face crossing
    // several leaves is listed in each of them.
    for (size_t f = 0; f < surfaces.size(); ++f) {
        for (int leaf : leavesTouching(tree, surfaces[f].rect)) {
            leafFaces[static_cast<size_t>(leaf)].push_back(static_cast<int32_t>(f));
        }
    }
    for (size_t i = 0; i < desc.curves.size(); ++i) {
        for (int leaf : leavesAroundCurve(tree, desc.curves[i])) {
            leafFaces[static_cast<size_t>(leaf)].push_back(static_cast<int32_t>(surfaces.size() + i));
        }
    }
    for (size_t l = 0; l < tree.leafs.size(); ++l) {
        // The lists are laid end to end, each leaf keeping its start and length: lists of 3, 0 and
        // 2 faces start at 0, 3 and 3.
        tree.leafs[l].firstLeafFace = static_cast<int32_t>(out.leaffaces.size());
        tree.leafs[l].numLeafFaces = static_cast<int32_t>(leafFaces[l].size());
        out.leaffaces.insert(out.leaffaces.end(), leafFaces[l].begin(), leafFaces[l].end());
    }
    // Moved out only now, because the loops above still read and fill in the tree's leaves.
    out.planes = std::move(tree.planes);
    out.nodes = std::move(tree.nodes);
    out.leafs = std::move(tree.leafs);

    // Worked out from the same rooms as the tree, whose leaves carry the rooms' cluster numbers,
    // so both speak of the same clusters.
    const ClusterVisibility vis = clusterVisibility(desc.rooms, desc.params.visHops);
    out.visHeader = {vis.numClusters, vis.bytesPerVector};
    out.visBits = vis.bits;
    return out;
}

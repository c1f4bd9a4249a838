// The level's two drawing paths — the batched renderer, in its sorted order
// and in the design's, and the straightforward bind / glDrawElements /
// unbind per pass — each with and without culling by the view frustum, give
// the same frames, read back with glReadPixels and compared byte for byte,
// the same GL and level state after a frame, and the same log lines. No two
// faces of these levels overlap in one plane, so gathering opaque passes by
// state may change no pixel.
//
// The fixture level is built to make order and state visible: an "opaque"
// material that writes alpha 0.6 over coplanar faces drawn before it (so any
// reordering would show), two transparent materials overlapping each other,
// "project" faces at 2 and 3 divisions whose passes each keep one grid cell,
// several lightmaps and vertex-lit faces, a face listed by two leaves, a
// fixed-function material, a lit one whose shader shows the current colour
// and material it inherits, faces with a dangling index and with none, runs
// of contiguous and scattered faces of one material, three clusters, and a
// curved surface (a patch of two pieces) and a mesh, drawn only while curved
// surfaces are on.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/bspwriter.h"
#include "capture.h"
#include "client/fixedglstate.h"
#include "fixturelevel.h"
#include "gltestcontext.h"
#include "levelrig.h"
#include "renderer/material.h"
#include "scratchworkingdir.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[][2] = {
    {"data/scripts/lit.xml",
     "<material name='lit' light='false' transparent='false'><shader>"
     "<vertex source='shaders/plain.vert'/><fragment source='shaders/lit.frag'/></shader></material>"},
    {"data/scripts/tint.xml",
     "<material name='tint' light='false' transparent='false'><shader>"
     "<vertex source='shaders/plain.vert'/><fragment source='shaders/tint.frag'/></shader>"
     "<color diffuse='0.3'/></material>"},
    {"data/scripts/project.xml",
     "<material name='project' light='false' transparent='false'><shader>"
     "<vertex source='shaders/plain.vert'/><fragment source='shaders/project.frag'/></shader></material>"},
    {"data/scripts/glass.xml",
     "<material name='glass' light='false' transparent='true'><shader>"
     "<vertex source='shaders/plain.vert'/><fragment source='shaders/glass.frag'/></shader></material>"},
    {"data/scripts/smoke.xml",
     "<material name='smoke' light='false' transparent='true'><shader>"
     "<vertex source='shaders/plain.vert'/><fragment source='shaders/smoke.frag'/></shader></material>"},
    {"data/scripts/plain.xml",
     "<material name='plain' light='false' transparent='false'>"
     "<texture source='images/check.tga' name='base'/><color diffuse='0.5'/></material>"},
    {"data/scripts/shiny.xml",
     "<material name='shiny' light='true' transparent='false'><shader>"
     "<vertex source='shaders/plain.vert'/><fragment source='shaders/shiny.frag'/></shader>"
     "<color ambient='0.4' diffuse='0.9' specular='0.2' shininess='5'/></material>"},
    {"shaders/plain.vert",
     "#version 110\nvoid main() {\n  gl_TexCoord[0] = gl_MultiTexCoord0;\n  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
     "  gl_FrontColor = gl_Color;\n  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n}\n"},
    {"shaders/lit.frag",
     "#version 110\nuniform sampler2D lightmap;\n"
     "void main() { gl_FragColor = vec4(texture2D(lightmap, gl_TexCoord[1].st).rgb, 1.0); }\n"},
    {"shaders/tint.frag",
     "#version 110\nuniform float time;\nuniform int frame;\nuniform vec3 campos;\n"
     "uniform float refraction;\nuniform float turbulence;\n"
     "void main() {\n  gl_FragColor = vec4(fract(time * 0.37), fract(float(frame) * 0.13),\n"
     "    fract(refraction + 0.5 * turbulence + 0.001 * campos.y), 0.6);\n}\n"},
    {"shaders/project.frag",
     "#version 110\nuniform sampler2D lightmap;\nuniform int divs;\nuniform int manip_x;\nuniform int manip_y;\n"
     "void main() {\n  float n = float(divs);\n  vec2 cell = floor(clamp(gl_TexCoord[0].st, 0.0, 0.999) * n);\n"
     "  if (cell != vec2(float(manip_x), float(manip_y))) discard;\n"
     "  float index = (float(manip_x) * n + float(manip_y) + 1.0) / (n * n);\n"
     "  gl_FragColor = vec4(index, texture2D(lightmap, gl_TexCoord[1].st).g, 1.0 - index, 1.0);\n}\n"},
    {"shaders/glass.frag",
     "#version 110\nuniform sampler2D lightmap;\n"
     "void main() { gl_FragColor = vec4(texture2D(lightmap, gl_TexCoord[1].st).rgb * 0.5 + 0.3, 0.45); }\n"},
    {"shaders/smoke.frag", "#version 110\nvoid main() { gl_FragColor = vec4(0.2, 0.9, 0.4, 0.35); }\n"},
    {"shaders/shiny.frag",
     "#version 110\nvoid main() {\n"
     "  gl_FragColor = vec4(0.5 * gl_Color.rgb + 0.5 * gl_FrontMaterial.diffuse.rgb, 0.8);\n}\n"},
};

// 4 x 4 checks, uncompressed 24-bit TGA with its origin at the top.
std::vector<char> checkImage() {
    std::vector<char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20};
    for (int i = 0; i < 16; ++i) {
        const bool light = ((i / 4) + i) % 2 == 0;
        tga.push_back(static_cast<char>(light ? 220 : 40));
        tga.push_back(static_cast<char>(light ? 200 : 90));
        tga.push_back(static_cast<char>(light ? 60 : 160));
    }
    return tga;
}

BspLightmap rampLightmap(int r, int g, int b) {
    BspLightmap lightmap;
    for (int y = 0; y < kLightmapSize; ++y)
        for (int x = 0; x < kLightmapSize; ++x) {
            uint8_t* p = lightmap.rgb + 3 * (y * kLightmapSize + x);
            p[0] = static_cast<uint8_t>((r + x) % 100);
            p[1] = static_cast<uint8_t>((g + y) % 100);
            p[2] = static_cast<uint8_t>((b + x / 2 + y / 2) % 100);
        }
    return lightmap;
}

// The rectangle origin + (0..1) u + (0..1) v, seen from the side that u x v
// points away from (the base modelview is a mirror), with surface
// coordinates 0..1 across it and lightmap coordinates in part of the page.
// `indices` 6 gives two triangles; 7 adds a dangling index; 0 none.
int32_t addRect(BspWriter& w, const Vec3& origin, const Vec3& u, const Vec3& v, int32_t texture,
                int32_t lightmap, int indices) {
    const int32_t first = static_cast<int32_t>(w.vertexes.size());
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vec3 n(u.z * v.y - u.y * v.z, u.x * v.z - u.z * v.x, u.y * v.x - u.x * v.y);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (const auto& c : corners) {
        BspVertex vx = {};
        vx.position[0] = origin.x + c[0] * u.x + c[1] * v.x;
        vx.position[1] = origin.y + c[0] * u.y + c[1] * v.y;
        vx.position[2] = origin.z + c[0] * u.z + c[1] * v.z;
        vx.texCoord[0] = c[0];
        vx.texCoord[1] = c[1];
        vx.lightmapCoord[0] = 0.1f + 0.3f * c[0];
        vx.lightmapCoord[1] = 0.2f + 0.4f * c[1];
        vx.normal[0] = n.x / length;
        vx.normal[1] = n.y / length;
        vx.normal[2] = n.z / length;
        w.vertexes.push_back(vx);
    }
    BspFace f = {};
    f.texture = texture;
    f.type = FACE_POLYGON;
    f.firstVertex = first;
    f.numVertices = 4;
    f.firstMeshvert = static_cast<int32_t>(w.meshverts.size());
    f.numMeshverts = indices;
    f.lightmap = lightmap;
    const int32_t order[7] = {0, 1, 2, 0, 2, 3, 1};
    for (int i = 0; i < indices; ++i) w.meshverts.push_back(order[i]);
    w.faces.push_back(f);
    return static_cast<int32_t>(w.faces.size()) - 1;
}

// At x, seen from smaller x, spanning y0..y1 and z0..z1.
int32_t addQuad(BspWriter& w, float x, float y0, float y1, float z0, float z1, int32_t texture,
                int32_t lightmap, int indices = 6) {
    return addRect(w, Vec3(x, y0, z0), Vec3(0, y1 - y0, 0), Vec3(0, 0, z1 - z0), texture, lightmap, indices);
}

// At y, seen from larger y, spanning x0..x1 and z0..z1.
int32_t addQuadFacingY(BspWriter& w, float y, float x0, float x1, float z0, float z1, int32_t texture,
                       int32_t lightmap) {
    return addRect(w, Vec3(x0, y, z0), Vec3(x1 - x0, 0, 0), Vec3(0, 0, z1 - z0), texture, lightmap, 6);
}

// A patch of 5 x 3 control points (two pieces sharing an edge) at x = 185,
// spanning y 15..55 and z -88..-45, bulging towards the viewer at smaller x.
int32_t addPatch(BspWriter& w, int32_t texture, int32_t lightmap) {
    const int32_t first = static_cast<int32_t>(w.vertexes.size());
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            BspVertex vx = {};
            const float u = col / 4.0f, v = row / 2.0f;
            vx.position[0] = 185.0f - (col % 2 == 1 ? 12.0f : 0.0f) - (row == 1 ? 6.0f : 0.0f);
            vx.position[1] = 15.0f + 40.0f * u;
            vx.position[2] = -88.0f + 43.0f * v;
            vx.texCoord[0] = u;
            vx.texCoord[1] = v;
            vx.lightmapCoord[0] = 0.2f + 0.5f * u;
            vx.lightmapCoord[1] = 0.1f + 0.6f * v;
            vx.normal[0] = -1.0f;
            w.vertexes.push_back(vx);
        }
    }
    BspFace f = {};
    f.texture = texture;
    f.type = FACE_PATCH;
    f.firstVertex = first;
    f.numVertices = 15;
    f.lightmap = lightmap;
    f.patchSize[0] = 5;
    f.patchSize[1] = 3;
    w.faces.push_back(f);
    return static_cast<int32_t>(w.faces.size()) - 1;
}

// World points on the curved surface and on the mesh that nothing nearer
// covers, seen from the origin looking along +x.
const Vec3 kOnPatch(180, 50, -80);
const Vec3 kOnMesh(188, 110, -85);

enum Tex { Lit, LitAgain, Tint, Project, Glass, Smoke, Plain, Shiny, NoShader };

BspWriter fixtureLevel() {
    BspWriter w;
    w.entities = "{ \"classname\" \"worldspawn\" }";
    w.textures = {BspWriter::makeTexture("textures/a/lit"),   BspWriter::makeTexture("textures/b/lit"),
                  BspWriter::makeTexture("textures/fx/tint"),  BspWriter::makeTexture("textures/fx/project"),
                  BspWriter::makeTexture("textures/fx/glass"), BspWriter::makeTexture("textures/fx/smoke"),
                  BspWriter::makeTexture("textures/a/plain"),  BspWriter::makeTexture("textures/a/shiny"),
                  BspWriter::makeTexture("noshader")};
    w.lightmaps = {rampLightmap(10, 40, 70), rampLightmap(60, 5, 30), rampLightmap(90, 70, 0)};

    // Seen from the origin: a wall of lit faces, a tinted square over part of
    // it in the same plane, a nearer lit strip, the project panels, glass
    // and smoke in front of everything.
    const int32_t a = addQuad(w, 200, -140, 0, -90, 0, Lit, 0);
    const int32_t b = addQuad(w, 200, 0, 140, -90, 0, Lit, 0);  // contiguous with a
    // Above them, split where they meet: a face whose edge ran past their
    // shared corner would meet them in a T, where rounding may give a pixel
    // on the line to both, and the order of two faces in one plane decides
    // it.
    const int32_t c = addQuad(w, 200, -140, 0, 0, 90, Lit, 1, 7);
    const int32_t c2 = addQuad(w, 200, 0, 140, 0, 90, Lit, 1);
    const int32_t d = addQuad(w, 200, -60, 60, -40, 40, Tint, 0);
    const int32_t e = addQuad(w, 150, -40, 40, -70, -40, Lit, 0);
    const int32_t f = addQuad(w, 180, -120, -20, 20, 80, Project, 2);
    const int32_t g = addQuad(w, 180, 20, 120, 20, 80, Project, -1);
    const int32_t h = addQuad(w, 190, 60, 130, -80, -20, LitAgain, -1);
    const int32_t i = addQuad(w, 120, -100, 100, -25, 15, Glass, 1);
    const int32_t j = addQuad(w, 120, -30, 140, -5, 45, Smoke, 0);
    const int32_t k = addQuad(w, 170, -130, -60, -80, -20, Plain, 2);
    const int32_t l = addQuad(w, 170, -55, 10, -85, -50, Shiny, 0);
    const int32_t m = addQuad(w, 160, -20, 20, 50, 70, Lit, 2, 0);
    const int32_t n = addQuad(w, 175, 100, 140, 40, 85, NoShader, 0);
    const int32_t o = addQuad(w, 165, 70, 110, 30, 60, Shiny, -1);
    const int32_t p = addQuad(w, 500, -200, 200, -100, 100, Lit, 1);  // behind x = 300
    const int32_t curve = addPatch(w, Lit, 1);
    const int32_t mesh = addQuad(w, 188, 90, 130, -89, -81, Tint, 0);
    w.faces[mesh].type = FACE_MESH;
    // Seen from y = 600 looking along -y: three overlapping faces, nearer
    // ones later.
    const int32_t q = static_cast<int32_t>(w.faces.size());
    for (int s = 0; s < 3; ++s) {
        const float step = static_cast<float>(s);
        addQuadFacingY(w, 400 + 10 * step, 120 + 50 * step, 260 + 50 * step, -40 + 10 * step, 40 + 10 * step,
                       s == 1 ? Tint : Lit, s);
    }

    // Node 0 splits at x = 300 (leaf 2 beyond it), node 1 at y = 300 (leaf 1
    // beyond it). Cluster 0 sees 0 and 1, 1 sees everything, 2 sees 1 and 2.
    w.planes = {{{1, 0, 0}, 300}, {{0, 1, 0}, 300}};
    w.nodes = {{0, -3, 1, {0, 0, 0}, {0, 0, 0}}, {1, -2, -1, {0, 0, 0}, {0, 0, 0}}};
    const std::vector<std::vector<int32_t>> leafFaces = {
        {a, b, c, c2, d, f, i, curve, e, m, mesh, g},
        {b, h, k, l, j, o, n, g, q, q + 1, q + 2, i},
        {p, c, c2},
    };
    for (size_t leaf = 0; leaf < leafFaces.size(); ++leaf) {
        BspLeaf record = {};
        record.cluster = static_cast<int32_t>(leaf);
        record.firstLeafFace = static_cast<int32_t>(w.leaffaces.size());
        record.numLeafFaces = static_cast<int32_t>(leafFaces[leaf].size());
        w.leaffaces.insert(w.leaffaces.end(), leafFaces[leaf].begin(), leafFaces[leaf].end());
        w.leafs.push_back(record);
    }
    w.visHeader = {3, 1};
    w.visBits.assign(3, 0);
    for (const auto& seen : {std::pair<int, int>{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}})
        w.setVisible(seen.first, seen.second);
    return w;
}

// The fixture's textures, lightmaps and materials, without its faces.
BspWriter emptiedFixture() {
    BspWriter w = fixtureLevel();
    w.faces.clear();
    w.vertexes.clear();
    w.meshverts.clear();
    w.leaffaces.clear();
    w.leafs.clear();
    return w;
}

// All `faces` in one leaf of one cluster, which sees itself.
BspWriter oneLeafLevel(BspWriter& w, const std::vector<int32_t>& faces) {
    w.planes = {{{1, 0, 0}, 1000}};
    w.nodes = {{0, -1, -1, {0, 0, 0}, {0, 0, 0}}};
    BspLeaf leaf = {};
    leaf.cluster = 0;
    leaf.numLeafFaces = static_cast<int32_t>(faces.size());
    w.leaffaces = faces;
    w.leafs.push_back(leaf);
    w.visHeader = {1, 1};
    w.visBits.assign(1, 0);
    w.setVisible(0, 0);
    return w;
}

// A wall of 8 x 6 faces at x = 200, seen from smaller x, whose neighbours
// change material (with three programs between them, one of them writing
// alpha 0.6) and lightmap; every other row is shifted by half a face, so
// faces meet along shared edges, at corners and along parts of each other's
// edges. A gap shows a second wall further back, a tinted square lies over
// part of the wall in its plane, drawn after it, and a nearer face covers
// another part. One leaf lists them all, row by row, so consecutive faces
// rarely share a draw unless passes are drawn with earlier batches.
BspWriter mixedWallLevel() {
    BspWriter w = emptiedFixture();
    std::vector<int32_t> faces;
    const Tex kinds[3] = {Lit, Tint, Shiny};
    for (int r = 0; r < 6; ++r) {
        const float shift = r % 2 ? 20.0f : 0.0f;
        for (int c = 0; c < 8; ++c) {
            if (r == 2 && c == 3) continue;  // the gap
            const float y0 = -160.0f + 40.0f * static_cast<float>(c) + shift;
            const float z0 = -90.0f + 30.0f * static_cast<float>(r);
            faces.push_back(addQuad(w, 200, y0, y0 + 40, z0, z0 + 30, kinds[(r + c) % 3], c % 3 == 2 ? -1 : c % 3));
        }
    }
    for (int c = 0; c < 4; ++c)
        faces.push_back(addQuad(w, 260, -60.0f + 30.0f * static_cast<float>(c), -30.0f + 30.0f * static_cast<float>(c),
                                -40, 0, kinds[c % 3], c % 2));
    faces.push_back(addQuad(w, 200, 10, 70, -20, 40, Tint, 1));
    faces.push_back(addQuad(w, 150, -140, -100, -60, -20, Lit, 2));
    return oneLeafLevel(w, faces);
}

// Layers of faces one behind another, listed farthest first: "lit" faces
// write alpha 1 and hide what lies behind them, "tint" and "shiny" ones
// (alpha below 1) must never be drawn before a face they cover. A side
// face spans the depths of two layers; the last face, off to the side,
// never moves.
BspWriter depthStackLevel() {
    BspWriter w = emptiedFixture();
    std::vector<int32_t> faces;
    const Tex opaque[2] = {Lit, LitAgain};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float y0 = -120.0f + 60.0f * static_cast<float>(c), z0 = -90.0f + 45.0f * static_cast<float>(r);
            faces.push_back(addQuad(w, 320, y0, y0 + 60, z0, z0 + 45, opaque[(r + c) % 2], c % 3 == 2 ? -1 : c % 3));
        }
    faces.push_back(addQuad(w, 280, -90, 30, -60, 30, Tint, 0));
    for (int c = 0; c < 3; ++c) {
        const float y0 = -100.0f + 70.0f * static_cast<float>(c);
        faces.push_back(addQuad(w, 240, y0, y0 + 60, -50, 20, opaque[c % 2], c % 2));
    }
    faces.push_back(addQuadFacingY(w, 110, 240, 320, -60, 40, LitAgain, 2));
    faces.push_back(addQuadFacingY(w, -110, 240, 320, -60, 40, LitAgain, 2));
    faces.push_back(addQuad(w, 200, -30, 50, 0, 60, Shiny, -1));
    faces.push_back(addQuad(w, 160, -70, -10, -30, 30, Lit, 1));
    faces.push_back(addQuad(w, 330, 200, 240, 80, 100, Plain, 0));
    return oneLeafLevel(w, faces);
}

// An opaque face, a see-through one in front of it, then an opaque face of
// the same state behind the see-through one: gathered with the first before
// the see-through face, the last would show through it.
BspWriter seeThroughBetweenLevel() {
    BspWriter w = emptiedFixture();
    std::vector<int32_t> faces;
    faces.push_back(addQuad(w, 300, -120, 0, -60, 60, Lit, 0));
    faces.push_back(addQuad(w, 250, -60, 60, -40, 40, Tint, 1));
    faces.push_back(addQuad(w, 320, 0, 120, -60, 60, Lit, 0));
    faces.push_back(addQuad(w, 330, 200, 240, 80, 100, Plain, 0));
    return oneLeafLevel(w, faces);
}

// One loaded level with its own managers and live values, drawn as the
// viewer draws it.
class Viewer : public LevelRig {
public:
    explicit Viewer(const std::string& path) {
        live.time = 1.25f;
        live.refraction = 0.75f;
        live.turbulence = 0.5f;
        live.frame = 7;
        capture([&] { loaded = level->load(path); });
    }

    // What a frame leaves behind that the next one, or the viewer, can see.
    struct After {
        GLint program, activeUnit, clientUnit, arrayBuffer, elementBuffer;
        GLboolean lighting, light0;
        GLfloat colour[4], frontDiffuse[4], backAmbient[4];
        GLuint slotId;
        int32_t manipX, manipY;
        uint32_t unitMask;
        std::vector<int32_t> units;

        bool operator==(const After& o) const {
            return program == o.program && activeUnit == o.activeUnit && clientUnit == o.clientUnit &&
                   arrayBuffer == o.arrayBuffer && elementBuffer == o.elementBuffer && lighting == o.lighting &&
                   light0 == o.light0 && std::equal(colour, colour + 4, o.colour) &&
                   std::equal(frontDiffuse, frontDiffuse + 4, o.frontDiffuse) &&
                   std::equal(backAmbient, backAmbient + 4, o.backAmbient) && slotId == o.slotId &&
                   manipX == o.manipX && manipY == o.manipY && unitMask == o.unitMask && units == o.units;
        }
    };

    // Sets the viewer's matrices for a camera at `eye` looking along `yaw`
    // degrees; the caller pops the modelview.
    void pushCamera(const Vec3& eye, float yawDegrees) {
        live.camera = rotationZ(yawDegrees * 3.14159265f / 180.0f);
        live.camera.col[3] = Vec4(eye.x, eye.y, eye.z, 1);
        glViewport(0, 0, 800, 600);
        setFixedGLState();
        glPushMatrix();
        glMultMatrixf(rigidInverse(live.camera).data());
    }

    // Draws one frame from `eye`, looking along `yaw` degrees, and returns
    // the whole colour buffer.
    std::vector<uint8_t> draw(LevelDrawPath path, const Vec3& eye, float yawDegrees, bool cull = true,
                              LevelDrawOrder order = LevelDrawOrder::Sorted) {
        pushCamera(eye, yawDegrees);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        level->options.drawPath = path;
        level->options.cullByFrustum = cull;
        level->options.drawOrder = order;
        level->render(eye);
        glPopMatrix();
        glFinish();
        std::vector<uint8_t> pixels(800 * 600 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    After after() const {
        After a;
        glGetIntegerv(GL_CURRENT_PROGRAM, &a.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &a.activeUnit);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &a.clientUnit);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &a.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &a.elementBuffer);
        a.lighting = glIsEnabled(GL_LIGHTING);
        a.light0 = glIsEnabled(GL_LIGHT0);
        glGetFloatv(GL_CURRENT_COLOR, a.colour);
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, a.frontDiffuse);
        glGetMaterialfv(GL_BACK, GL_AMBIENT, a.backAmbient);
        const Texture* slot = level->materialStore().lightmapSlot.get();
        a.slotId = slot ? slot->id : 0;
        a.manipX = live.manipX;
        a.manipY = live.manipY;
        a.unitMask = textures.unitMask;
        for (const Texture* t : textures.textures) a.units.push_back(t->unit);
        return a;
    }

    // The window pixel (x, y) a world point lands on from that camera.
    std::pair<int, int> pixelOf(const Vec3& eye, float yawDegrees, const Vec3& world) {
        pushCamera(eye, yawDegrees);
        GLdouble model[16], projection[16], x, y, z;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glPopMatrix();
        gluProject(world.x, world.y, world.z, model, projection, viewport, &x, &y, &z);
        return {static_cast<int>(x), static_cast<int>(y)};
    }

    bool loaded = false;
};

uint32_t pixelAt(const std::vector<uint8_t>& pixels, std::pair<int, int> at) {
    const size_t i = 4 * (static_cast<size_t>(at.second) * 800 + static_cast<size_t>(at.first));
    return pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16;
}

// How many pixels differ, with the first one, for the failure message.
std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t count = 0, first = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        if (std::equal(a.begin() + i, a.begin() + i + 4, b.begin() + i)) continue;
        if (count++ == 0) first = i / 4;
    }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, first at (" + std::to_string(first % 800) + ", " +
           std::to_string(first / 800) + ")";
}

size_t distinctColours(const std::vector<uint8_t>& pixels) {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < pixels.size() && seen.size() < 64; i += 4 * 97) {
        const uint32_t c = pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16;
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return seen.size();
}

struct View {
    const char* what;
    Vec3 eye;
    float yaw;
    int32_t divisions;
    bool wireframe;
    bool curvedSurfaces = true;
};

// Frames drawn unculled reference, culled reference, culled batched,
// unculled batched, batched in the design's order, then culled batched and
// culled reference again from each view must all be equal, and so must the
// state each leaves: a frame that left GL otherwise than the unculled
// reference would show in the frame after it. Returns the passes culled over
// all views, and adds to `drawsSaved` the draws that gathering opaque passes
// by state saved and to `sorted` the passes gathered out of the schedule's
// order.
int64_t expectSameFrames(Viewer& viewer, const std::vector<View>& views, bool expectBatching,
                         int64_t* drawsSaved = nullptr, int64_t* sorted = nullptr) {
    int64_t culled = 0;
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        viewer.live.divisions = v.divisions;
        viewer.live.wireframe = v.wireframe;
        viewer.live.curvedSurfaces = v.curvedSurfaces;
        gltest::drainGLErrors();
        struct Drawn {
            const char* what;
            LevelDrawPath path;
            bool cull;
            LevelDrawOrder order;
            std::vector<uint8_t> pixels;
            Viewer::After after;
            LevelFrameStats stats;
        } drawn[] = {
            {"unculled reference", LevelDrawPath::Reference, false, LevelDrawOrder::Design, {}, {}, {}},
            {"culled reference", LevelDrawPath::Reference, true, LevelDrawOrder::Design, {}, {}, {}},
            {"culled batched", LevelDrawPath::Batched, true, LevelDrawOrder::Sorted, {}, {}, {}},
            {"unculled batched", LevelDrawPath::Batched, false, LevelDrawOrder::Sorted, {}, {}, {}},
            {"culled batched in the design's order", LevelDrawPath::Batched, true, LevelDrawOrder::Design, {}, {}, {}},
            {"culled batched again", LevelDrawPath::Batched, true, LevelDrawOrder::Sorted, {}, {}, {}},
            {"culled reference again", LevelDrawPath::Reference, true, LevelDrawOrder::Design, {}, {}, {}},
        };
        for (Drawn& d : drawn) {
            d.pixels = viewer.draw(d.path, v.eye, v.yaw, d.cull, d.order);
            d.after = viewer.after();
            d.stats = viewer.level->lastFrame;
        }
        EXPECT_EQ(gltest::drainGLErrors(), 0);

        const Drawn& reference = drawn[0];
        EXPECT_GT(distinctColours(reference.pixels), 3u) << "the view shows too little to compare";
        EXPECT_EQ(reference.stats.culled, 0);
        for (const Drawn& d : drawn) {
            SCOPED_TRACE(d.what);
            EXPECT_EQ(difference(reference.pixels, d.pixels), "");
            EXPECT_TRUE(reference.after == d.after);
            EXPECT_EQ(d.stats.faces, reference.stats.faces);
            EXPECT_EQ(d.stats.passes, reference.stats.passes);
            EXPECT_EQ(d.stats.triangles, reference.stats.triangles);
            EXPECT_EQ(d.stats.culled, d.cull ? drawn[1].stats.culled : 0);
        }
        // The culled reference leaves out at most the culled passes' draws.
        EXPECT_LE(drawn[1].stats.draws, reference.stats.draws);
        EXPECT_GE(drawn[1].stats.draws + drawn[1].stats.culled, reference.stats.draws);
        culled += drawn[1].stats.culled;
        if (sorted) *sorted += drawn[2].stats.sorted;
        // Wireframe frames keep the design's order: lines of neighbouring
        // faces meet at equal depths.
        if (v.wireframe) {
            EXPECT_EQ(drawn[2].stats.sorted, 0);
        }
        EXPECT_EQ(drawn[4].stats.sorted, 0);
        // Gathering only ever saves draws.
        EXPECT_LE(drawn[2].stats.draws, drawn[4].stats.draws);
        if (drawsSaved) *drawsSaved += drawn[4].stats.draws - drawn[2].stats.draws;
        if (expectBatching) {
            EXPECT_LT(drawn[3].stats.draws, reference.stats.draws);
        }
    }
    return culled;
}

class LevelPaths : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        scratch_ = std::make_unique<ScratchWorkingDir>("trv-paths");
        ASSERT_TRUE(scratch_->made());
        writeTextFiles(scratch_->path(), kFiles);
        fs::create_directories("images");
        const std::vector<char> tga = checkImage();
        std::ofstream("images/check.tga", std::ios::binary).write(tga.data(), static_cast<std::streamsize>(tga.size()));
        ASSERT_TRUE(fixtureLevel().writeFile("level.bsp"));
    }

    std::unique_ptr<ScratchWorkingDir> scratch_;
};

TEST_F(LevelPaths, FixtureFramesAreIdentical) {
    Viewer viewer("level.bsp");
    ASSERT_TRUE(viewer.loaded);
    // Only standard error is kept back (the "Uniform disabled" lines):
    // failures are reported on standard output.
    testing::internal::CaptureStderr();
    int64_t sorted = 0;
    const int64_t culled =
        expectSameFrames(viewer,
                         {
                             {"cluster 0, divisions 2", {0, 0, 0}, 0, 2, false},
                             {"cluster 0, divisions 3", {10, -20, 5}, 4, 3, false},
                             {"cluster 0, wireframe", {0, 0, 0}, 0, 2, true},
                             {"cluster 0, curved surfaces off", {0, 0, 0}, 0, 2, false, false},
                             {"cluster 1, looking back along -y", {250, 600, 0}, -90, 3, false},
                             {"cluster 2, every leaf it sees", {400, 0, 0}, 0, 2, false},
                             // The walls cross the near plane and the left
                             // and right planes; the nearer faces lie behind.
                             {"cluster 0, askew close to the wall", {180, 0, 0}, 45, 2, false},
                             {"cluster 0, askew, wireframe", {180, 0, 0}, -50, 3, true},
                             {"cluster 0, right up to the wall", {198.8f, -30, -10}, 10, 2, false},
                             {"cluster 1, along the faces' plane", {150, 405, 0}, 0, 2, false},
                         },
                         true, nullptr, &sorted);
    // Culling must have had something to leave out, and opaque passes were
    // gathered.
    EXPECT_GT(culled, 10);
    EXPECT_GT(sorted, 10);
    testing::internal::GetCapturedStderr();
}

TEST_F(LevelPaths, MixedWallFramesAreIdenticalWithOpaquePassesGathered) {
    ASSERT_TRUE(mixedWallLevel().writeFile("wall.bsp"));
    Viewer viewer("wall.bsp");
    ASSERT_TRUE(viewer.loaded);
    testing::internal::CaptureStderr();
    int64_t saved = 0, sorted = 0;
    expectSameFrames(viewer,
                     {
                         {"square on", {0, 0, 0}, 0, 2, false},
                         {"askew", {20, -60, 10}, 25, 2, false},
                         {"askew the other way, higher", {-40, 80, 45}, -30, 2, false},
                         {"far back", {-300, 10, -5}, 2, 2, false},
                         // Faces cross the near plane and the frustum's sides.
                         {"close up", {185, -20, 0}, 12, 2, false},
                         {"wireframe", {0, 0, 0}, 8, 2, true},
                     },
                     false, &saved, &sorted);
    testing::internal::GetCapturedStderr();
    // Every lit face is gathered, but "tint" and "shiny" faces (alpha below
    // 1) stand between any two of them, so no pass of one joins another's.
    EXPECT_GT(sorted, 40);
    EXPECT_EQ(saved, 0);
}

// Opaque layers with see-through faces between them: the see-through ones
// stay where the schedule puts them and no opaque pass crosses them.
TEST_F(LevelPaths, DepthStackFramesAreIdenticalWithSeeThroughFacesBetween) {
    ASSERT_TRUE(depthStackLevel().writeFile("stack.bsp"));
    Viewer viewer("stack.bsp");
    ASSERT_TRUE(viewer.loaded);
    testing::internal::CaptureStderr();
    int64_t sorted = 0;
    expectSameFrames(viewer,
                     {
                         {"square on", {0, 0, 0}, 0, 2, false},
                         {"askew", {40, -80, 20}, 20, 2, false},
                         {"from above", {60, 30, 90}, -10, 2, false},
                         // Corners beyond the window's sides.
                         {"close", {120, -40, 0}, 5, 2, false},
                         // The nearest face crosses the near plane.
                         {"across the near plane", {155, -40, 0}, 40, 2, false},
                         {"wireframe", {0, 0, 0}, 3, 2, true},
                     },
                     false, nullptr, &sorted);
    testing::internal::GetCapturedStderr();
    EXPECT_GT(sorted, 5);
}

TEST_F(LevelPaths, OpaquePassesNeverCrossASeeThroughPass) {
    ASSERT_TRUE(seeThroughBetweenLevel().writeFile("between.bsp"));
    Viewer viewer("between.bsp");
    ASSERT_TRUE(viewer.loaded);
    testing::internal::CaptureStderr();
    int64_t sorted = 0;
    expectSameFrames(viewer, {{"square on", {0, 0, 0}, 0, 2, false}, {"askew", {30, 40, -10}, -15, 2, false}}, false,
                     nullptr, &sorted);
    testing::internal::GetCapturedStderr();
    EXPECT_GT(sorted, 0);
}

TEST_F(LevelPaths, CurvedSurfacesAreDrawnWhereTheyStandOnlyWhileOn) {
    Viewer viewer("level.bsp");
    ASSERT_TRUE(viewer.loaded);
    testing::internal::CaptureStderr();
    const Vec3 eye(0, 0, 0);
    const std::pair<int, int> onPatch = viewer.pixelOf(eye, 0, kOnPatch);
    const std::pair<int, int> onMesh = viewer.pixelOf(eye, 0, kOnMesh);
    // Just past the patch's edge: the wall behind it either way.
    const std::pair<int, int> besidePatch = viewer.pixelOf(eye, 0, Vec3(180, 57, -80));
    std::vector<uint8_t> frames[3];
    int32_t faces[3];
    const bool curved[3] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        viewer.live.curvedSurfaces = curved[i];
        frames[i] = viewer.draw(LevelDrawPath::Batched, eye, 0);
        faces[i] = viewer.level->lastFrame.faces;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(faces[1], faces[0] + 2);
    EXPECT_NE(pixelAt(frames[1], onPatch), pixelAt(frames[0], onPatch));
    EXPECT_NE(pixelAt(frames[1], onMesh), pixelAt(frames[0], onMesh));
    EXPECT_EQ(pixelAt(frames[1], besidePatch), pixelAt(frames[0], besidePatch));
    // The patch shows its lightmap (page 1, lit material), the mesh its tint
    // (alpha 0.6 over the wall): neither is the wall's colour.
    EXPECT_EQ(difference(frames[0], frames[2]), "");
}

TEST_F(LevelPaths, UniformDisabledLinesAreTheSame) {
    // The first view looks away from everything, so every pass is culled:
    // materials still resolve where they are first met.
    const struct {
        LevelDrawPath path;
        bool cull;
    } ways[] = {{LevelDrawPath::Reference, false},
                {LevelDrawPath::Batched, false},
                {LevelDrawPath::Reference, true},
                {LevelDrawPath::Batched, true}};
    std::string lines[4];
    for (int i = 0; i < 4; ++i) {
        Viewer viewer("level.bsp");
        ASSERT_TRUE(viewer.loaded);
        viewer.live.curvedSurfaces = true;
        lines[i] = capture([&] {
                       viewer.draw(ways[i].path, Vec3(0, 0, 0), 180, ways[i].cull);
                       if (ways[i].cull) {
                           EXPECT_EQ(viewer.level->lastFrame.culled, viewer.level->lastFrame.passes);
                       }
                       for (const Vec3& eye : {Vec3(0, 0, 0), Vec3(250, 600, 0)})
                           viewer.draw(ways[i].path, eye, 0, ways[i].cull);
                   }).err;
    }
    EXPECT_NE(lines[0].find("Material: tint Uniform disabled:manip_x\n"), std::string::npos) << lines[0];
    for (int i = 1; i < 4; ++i) EXPECT_EQ(lines[i], lines[0]) << i;
}

TEST_F(LevelPaths, BundledLevelFramesAreIdentical) {
    fs::current_path(scratch_->previous());
    Viewer viewer("data/maps/basin.bsp");
    ASSERT_TRUE(viewer.loaded);
    testing::internal::CaptureStderr();
    expectSameFrames(viewer,
                     {
                         {"start, over the pool", {0, 0, 0}, 0, 2, false},
                         {"by the corridor door", {300, 250, 0}, 200, 3, false},
                         {"down at the water", {120, -150, -70}, 30, 2, false},
                         {"second hall", {832, 1024, 64}, 90, 2, false},
                     },
                     false);
    testing::internal::GetCapturedStderr();
}

}  // namespace

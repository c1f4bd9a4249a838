// What a generated level is made of before it has any BSP structure: rooms of
// empty space (everything outside them is solid), panels laid onto room sides,
// free-standing sheets, point lights, and the build parameters. buildLevel
// (levelbuilder.h) turns a description into the records of a BSP file.
//
// Curves are patches of Bezier pieces standing inside a room.
//
// Rooms must not overlap; rooms that touch face to face are open to each
// other where they touch (that is how doors, corridors and sunken pools are
// made). Every room side gets walls where it touches no other room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levelgen/boxes.h"

struct TextureDesc {
    std::string name;  // "noshader" faces get no lightmap and are not drawn
    int repeat = 128;  // world units per texture repeat on walls and floors
};

struct Room {
    IntBox box;
    int cluster = 0;      // rooms may share a cluster
    int texture[6] = {};  // per box side (see boxes.h), index into textures
    // Per side, >= 0: every other face cut from that side takes this texture
    // instead, so materials alternate face by face as on built levels.
    int altTexture[6] = {-1, -1, -1, -1, -1, -1};
    // Per side, when not empty: the faces cut from that side take these
    // textures in turn (in place of texture and altTexture).
    std::vector<int> cycle[6];
};

// A rectangle on one side of a room that carries its own texture, with
// surface texture coordinates running 0..1 across it instead of repeating.
struct Panel {
    int room = 0;
    int side = 0;
    int lo[2] = {0, 0};  // in the side's u, v axes (boxes.h)
    int hi[2] = {0, 0};
    int texture = 0;
};

// A one-sided rectangle standing in empty space (a water surface, a portal),
// seen from the side `facing` (+1 or -1) along its axis.
struct Sheet {
    IntRect rect;
    int facing = 1;
    int texture = 0;
};

// A curved surface (face type 2): width x height control points, both odd
// and at least 3, row after row; every 3 x 3 block at even indices is one
// bi-quadratic piece. It is seen from the side where `seenFrom` lies (its
// normals point there) and carries its texture once across (0..1).
struct Curve {
    int width = 3;
    int height = 3;
    std::vector<float> points;  // 3 floats per control point
    float seenFrom[3] = {0.0f, 0.0f, 0.0f};
    int texture = 0;
};

struct PointLight {
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float color[3] = {1.0f, 1.0f, 1.0f};  // intended brightness at the source
    float radius = 256.0f;                // distance at which it has halved
};

struct LevelParams {
    int luxelSize = 16;     // world units per lightmap pixel
    int maxFaceSize = 512;  // longer walls are cut into several faces
    int maxLeafSize = 768;  // longer rooms are cut into several leaves
    int visHops = 2;        // clusters this many openings away are visible
    int margin = 32;        // solid space kept around the rooms
    // > 1: lit faces are packed in this many interleaved runs (face i in run
    // i % n), so neighbouring faces land on different lightmap pages.
    int lightmapInterleave = 1;
    float ambient[3] = {0.08f, 0.08f, 0.09f};
};

struct LevelDesc {
    std::string message;  // the worldspawn's "message"
    std::vector<TextureDesc> textures;
    std::vector<Room> rooms;
    std::vector<Panel> panels;
    std::vector<Sheet> sheets;
    std::vector<Curve> curves;
    std::vector<PointLight> lights;
    int spawnOrigin[3] = {0, 0, 0};
    int spawnAngle = 0;  // degrees about +z, 0 looks along +x
    LevelParams params;
};

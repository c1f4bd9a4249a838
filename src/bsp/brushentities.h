// The level's brush entities: doors, platforms, buttons, decorations, bobbing
// and rotating things and trains, each drawing one model of the Models lump
// (model K for a "model" key of "*K") whose faces no leaf lists. Decided here
// without GL: which entities draw which model, and where each model stands
// on the viewer's clock; BspLevel moves the faces and draws them with the
// world's.
//
// Where each kind stands:
//   func_static, func_door, func_button, func_door_rotating, func_pendulum
//                   at rest where built (doors closed)
//   func_plat       at its lower place: "height" below where built, or its
//                   own height less "lip" (default 8) without one
//   func_bobbing    moved along Z (spawnflags 1: X, 2: Y) by
//                   height * sin(2 pi (t / speed + phase)); speed 4, height
//                   32, phase 0 by default
//   func_rotating   turned about Z (spawnflags 4: X, 8: Y) by speed * t
//                   degrees around its origin; speed 100 by default
//   func_train      its origin at its first path_corner (the entity whose
//                   "targetname" is the train's "target"); where built
//                   without one
//   anything else   where built (trigger brushes are nodraw: nothing shows)
// An "origin" key moves the model by it: the compiler stored its vertices
// relative to that point (the pivot of a rotating thing).
//
// Bad input never stops the level: a "model" key that names no model of the
// lump (*0, *9999, *-1, not a number), a model whose face range leaves the
// faces, or a second entity for a model already taken are skipped with one
// line each; a speed or height that is not finite, or so large that the
// clock's precision is gone, stands the mover still where it rests, with a
// line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bsp/entities.h"
#include "bsp/lumps.h"
#include "math/box3.h"
#include "math/math3d.h"

enum class BrushKind : uint8_t {
    Static,    // func_static and anything not listed below
    Door,      // func_door, func_door_rotating, func_button
    Platform,  // func_plat
    Bobbing,   // func_bobbing
    Rotating,  // func_rotating
    Train,     // func_train
};

struct BrushEntity {
    int32_t model = 0;  // 1 .. models - 1
    BrushKind kind = BrushKind::Static;
    std::string classname;
    // Where the model's stored vertices are moved to at rest: its "origin",
    // less a platform's drop, or a train's first corner.
    Vec3 offset;
    int32_t axis = 2;  // what a mover moves along or turns about: 0 X, 1 Y, 2 Z
    float speed = 0;   // bobbing: seconds a cycle; rotating: degrees a second
    float height = 0;  // bobbing: the amplitude
    float phase = 0;   // bobbing: a fraction of a cycle
    // False when the mover's numbers could not be used: it stands still.
    bool moves = false;
};

struct BrushEntities {
    std::vector<BrushEntity> entities;  // in the entity text's order
    int32_t doors = 0;
    int32_t platforms = 0;
    int32_t moving = 0;  // bobbing and rotating ones that move
};

// The brush entities of the entity text, with lines on log for what was
// skipped.
BrushEntities readBrushEntities(const EntityText& text, const std::vector<BspModel>& models,
                                int32_t faceCount, std::ostream& log);

// Where a model's stored vertex goes at time t (seconds): p' = rotation * p +
// translation, and a normal n' = rotation * n.
struct BrushPlacement {
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
    Vec3 translation;
    Vec3 apply(const Vec3& p) const;
    Vec3 turn(const Vec3& n) const;
};

BrushPlacement brushPlacement(const BrushEntity& entity, float t);

// The box around the box's eight corners placed: it holds every point of
// the box placed, the placement being a turn and a shift. An empty box, or
// one that is everywhere, stays as it is.
Box3 placedBox(const Box3& box, const BrushPlacement& placement);

// Whether the entity's placement changes with the clock.
inline bool brushMoves(const BrushEntity& entity) { return entity.moves; }

// "Brush entities: N drawn (D doors, P platforms, M moving)", N those with a
// face that draws (trigger brushes, all nodraw, are not counted).
std::string brushEntitiesLine(const BrushEntities& brushes, int32_t drawn);

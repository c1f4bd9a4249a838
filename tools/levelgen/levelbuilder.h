// Turns a level description into the records of a Quake III BSP file: faces
// with vertices, triangle lists and lightmap coordinates, lit lightmap pages,
// the BSP tree with its leaves and leaf face lists, the cluster visibility
// vectors, and the entity text.
//
// Faces are polygons (type 1) of two triangles, wound so that the viewer's
// default culling keeps them from the side they face: seen from that side
// they run clockwise, so their right-handed normal points away from the
// viewer, while the vertex and face normals point towards it.
//
// Curves become patch faces (type 2) after all polygons: their control
// points are the face's vertices, normals point towards `seenFrom`, and
// their lightmap has one luxel per control point, lit where that point is.
#pragma once

#include "bsp/bspwriter.h"
#include "levelgen/leveldesc.h"

// The loader brightens every lightmap by this factor, so lightmaps store the
// intended light divided by it.
constexpr float kLightmapBrightening = 2.5f;

BspWriter buildLevel(const LevelDesc& desc);

/*
 * Sets up the fixed-function GL state and client arrays for drawing BspVertex records, with
 * texture coordinates on unit 0 and lightmap coordinates on unit 1. Arrays are enabled in one
 * function and pointed in another, and a draw needs both done first.
 */
#include "bsp/leveldrawstate.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

#include "bsp/lumps.h"

void setLevelDrawState(bool wireframeFronts) {
    glPolygonMode(GL_BACK, GL_LINE);
    glPolygonMode(GL_FRONT, wireframeFronts ? GL_LINE : GL_FILL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Blending, culling and the polygon modes stay as they are; unit 0 ends up selected for both
// client arrays and texturing.
void restoreLevelDrawState() {
    glClientActiveTextureARB(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glActiveTextureARB(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// With a vertex buffer bound, base is a byte offset into it, null meaning its start. Each pointer
// call records the buffer bound at that moment, so bind first.
void pointLevelArrays(const void* base) {
    // Integer arithmetic: a buffer offset is no address to step from.
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const auto at = [start](size_t offset) { return reinterpret_cast<const void*>(start + offset); };
    const GLsizei stride = sizeof(BspVertex);
    glVertexPointer(3, GL_FLOAT, stride, at(offsetof(BspVertex, position)));
    glNormalPointer(GL_FLOAT, stride, at(offsetof(BspVertex, normal)));
    glClientActiveTextureARB(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, stride, at(offsetof(BspVertex, texCoord)));
    glClientActiveTextureARB(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, stride, at(offsetof(BspVertex, lightmapCoord)));
}

/*
 * Draws coloured lines and the lock's box over the level. drawOutlines passes the vertices from
 * the caller's vector straight to GL, position and colour interleaved, while the marker is left to
 * drawMarkerBoxes.
 */
#include "client/lensview.h"

#include <cmath>
#include <cstddef>

#include "client/entityview.h"
#include "renderer/flatcolour.h"

void drawOutlines(const std::vector<OutlineVertex>& vertices, GLenum primitive, float width) {
    if (vertices.size() < 2) return;
    const FlatColour flat(FlatDepth::Tested);
    glLineWidth(width);
    // Client memory: no buffer object may be bound for the pointers.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // A normal array left on by earlier drawing would be read by glDrawArrays as well, perhaps
    // past its end.
    glDisableClientState(GL_NORMAL_ARRAY);
    const GLsizei stride = sizeof(OutlineVertex);
    glVertexPointer(3, GL_FLOAT, stride, &vertices[0].at);
    glColorPointer(3, GL_UNSIGNED_BYTE, stride, &vertices[0].colour);
    glDrawArrays(primitive, 0, static_cast<GLsizei>(vertices.size()));
    glPopClientAttrib();
}

void drawLockMarker(const Vec3& lockedAt, const Vec3& camera) {
    const float dx = lockedAt.x - camera.x, dy = lockedAt.y - camera.y, dz = lockedAt.z - camera.z;
    // The limit is 4 * 8 = 32 units: an offset of (20, 20, 10) is 30 away and draws nothing, while
    // exactly 32 draws the box.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 4 * kLockMarkerHalfSize) return;
    MarkerBox box;
    box.origin = lockedAt;
    box.halfSize = kLockMarkerHalfSize;
    box.rgb[0] = kLockMarkerColour.r / 255.0f;
    box.rgb[1] = kLockMarkerColour.g / 255.0f;
    box.rgb[2] = kLockMarkerColour.b / 255.0f;
    drawMarkerBoxes({box});
}

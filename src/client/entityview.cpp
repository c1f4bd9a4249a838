/*
 * Draws entities as solid boxes coloured by kind, in immediate mode. Markers are first turned into
 * boxes, and drawMarkerBoxes also takes boxes from elsewhere with colours of their own.
 */
#include "client/entityview.h"

#include <GL/glew.h>

#include "renderer/flatcolour.h"

void entityColour(EntityKind kind, float rgb[3]) {
    static const float colours[4][3] = {
        {0.1f, 1.0f, 0.1f},  // player starts
        {1.0f, 0.9f, 0.1f},  // items
        {1.0f, 1.0f, 1.0f},  // lights
        {0.2f, 0.4f, 1.0f},  // other
    };
    // The mask keeps the index inside the four rows; a kind of 4 would wrap to row 0.
    const float* c = colours[static_cast<int>(kind) & 3];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

void drawEntityMarkers(const std::vector<EntityMarker>& markers) {
    std::vector<MarkerBox> boxes(markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        boxes[i].origin = markers[i].origin;
        entityColour(markers[i].kind, boxes[i].rgb);
    }
    drawMarkerBoxes(boxes);
}

void drawMarkerBoxes(const std::vector<MarkerBox>& boxes) {
    // With nothing to draw, no GL call is made here.
    if (boxes.empty()) return;
    const FlatColour flat(FlatDepth::Written);
    // Six faces of four corners.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    glBegin(GL_QUADS);
    for (const MarkerBox& box : boxes) {
        const float h = box.halfSize;
        for (int f = 0; f < 6; ++f) {
            // Darkens face by face, from 1.0 down to 0.4 for the sixth, so edges show without
            // lighting.
            const float shade = 1.0f - 0.12f * static_cast<float>(f);
            glColor3f(box.rgb[0] * shade, box.rgb[1] * shade, box.rgb[2] * shade);
            for (int corner : faces[f]) {
                // Corner bits 1, 2 and 4 choose the positive side in x, y and z: corner 5 is (+h,
                // -h, +h).
                glVertex3f(box.origin.x + ((corner & 1) ? h : -h), box.origin.y + ((corner & 2) ? h : -h),
                           box.origin.z + ((corner & 4) ? h : -h));
            }
        }
    }
    glEnd();
}

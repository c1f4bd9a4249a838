#include "client/entityview.h"

#include <GL/glew.h>

void entityColour(EntityKind kind, float rgb[3]) {
    static const float colours[4][3] = {
        {0.1f, 1.0f, 0.1f},  // player starts
        {1.0f, 0.9f, 0.1f},  // items
        {1.0f, 1.0f, 1.0f},  // lights
        {0.2f, 0.4f, 1.0f},  // other
    };
    const float* c = colours[static_cast<int>(kind) & 3];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

void drawEntityMarkers(const std::vector<EntityMarker>& markers) {
    if (markers.empty()) return;
    GLint program = 0;
    if (glUseProgram) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glUseProgram(0);
    }
    // Enables (every texture unit's too), colour, depth and face state.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(static_cast<GLenum>(active));
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // Six faces of four corners; each face a shade darker than the last so
    // the box's edges read without lighting.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const float h = kEntityBoxHalfSize;
    glBegin(GL_QUADS);
    for (const EntityMarker& marker : markers) {
        float rgb[3];
        entityColour(marker.kind, rgb);
        for (int f = 0; f < 6; ++f) {
            const float shade = 1.0f - 0.12f * static_cast<float>(f);
            glColor3f(rgb[0] * shade, rgb[1] * shade, rgb[2] * shade);
            for (int corner : faces[f]) {
                glVertex3f(marker.origin.x + ((corner & 1) ? h : -h), marker.origin.y + ((corner & 2) ? h : -h),
                           marker.origin.z + ((corner & 4) ? h : -h));
            }
        }
    }
    glEnd();
    glPopAttrib();
    if (glUseProgram) glUseProgram(static_cast<GLuint>(program));
}

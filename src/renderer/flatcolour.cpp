/*
 * Works as a scope guard: the constructor saves the bound program and attribute groups before
 * changing them, and the destructor puts both back. Scopes must therefore end in reverse order,
 * with the same GL context current.
 */
#include "renderer/flatcolour.h"

FlatColour::FlatColour(FlatDepth depth) {
    if (glUseProgram) {
        // No attribute group covers the bound program, so it is kept by hand.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glUseProgram(0);
    }
    // Enables (every texture unit's too), colour, depth, face, lighting,
    // blending and line state.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT |
                 GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glDisable(GL_TEXTURE_2D);
    }
    // The groups pushed above leave out the active unit, so it is put back here.
    glActiveTexture(static_cast<GLenum>(active));
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    if (depth == FlatDepth::Ignored) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    glDepthMask(depth == FlatDepth::Written ? GL_TRUE : GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

FlatColour::~FlatColour() {
    glPopAttrib();
    if (glUseProgram) glUseProgram(static_cast<GLuint>(program_));
}

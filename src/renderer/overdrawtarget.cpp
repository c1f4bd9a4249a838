/*
 * Counts in the stencil buffer how often each pixel of the level is drawn, then shows the counts
 * as colours in the window. A frame runs begin, the level's drawing, markOverlays, the overlays'
 * drawing, then present. Colour and depth-stencil are textures of one framebuffer, so present can
 * read the counts and the overlay picture in a single shader pass. The framebuffer is remade when
 * the size changes, and a failure to set it up is remembered so that later frames do not try
 * again.
 */
#include "renderer/overdrawtarget.h"

#include <iostream>

#include "renderer/flatcolour.h"
#include "renderer/glsl.h"
#include "renderer/viewmode.h"

namespace {

// The stencil value what is drawn over the level leaves.
constexpr GLint kOverlay = 255;

GeneratedProgram passText() {
    GeneratedProgram text;
    // A rectangle given in normalised device coordinates.
    text.vertexSource = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
    // A stencil value of 255 selects the overlay picture; other counts index the colour scale and
    // are clamped to its last entry.
    text.fragmentSource =
        "#version 130\n"
        "uniform usampler2D counts;\n"
        "uniform sampler2D picture;\n"
        "uniform vec3 scale[" + std::to_string(kOverdrawSteps + 1) + "];\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "    uint n = texelFetch(counts, p, 0).r;\n"
        "    gl_FragColor = n == 255u ? texelFetch(picture, p, 0)\n"
        "                             : vec4(scale[min(n, " + std::to_string(kOverdrawSteps) + "u)], 1.0);\n"
        "}\n";
    return text;
}

// Leaves the new texture bound to the active unit, which make relies on. Nearest filtering is
// required: there is one level only, so a mipmapping filter would leave the texture incomplete,
// and integer stencil values cannot be interpolated.
GLuint makeTexture(GLint internalFormat, GLenum format, GLenum type, int32_t width, int32_t height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

}  // namespace

// Frees whatever was built so far and sets unavailable_, which makes the following calls to make
// fail early, so the message is not repeated every frame.
void OverdrawTarget::refuse(const char* why) {
    release();
    unavailable_ = true;
    std::cout << "Overdraw view unavailable: " << why << std::endl;
}

bool OverdrawTarget::make(int32_t width, int32_t height) {
    // The usual case: same size as last time, nothing to do.
    if (framebuffer_ && width == width_ && height == height_) return true;
    if (unavailable_ || width <= 0 || height <= 0) return false;
    // The GLEW function pointer is null when the driver lacks the entry point, so it is tested
    // before anything calls it.
    if (!glGenFramebuffers || !(GLEW_VERSION_4_3 || GLEW_ARB_stencil_texturing)) {
        refuse("no framebuffer objects or stencil texturing");
        return false;
    }
    // Checked before the old framebuffer is dropped or textures are made.
    if (!programs_.program(passText())) {
        refuse("its program does not build");
        return false;
    }
    dropFramebuffer();
    GLint unit = GL_TEXTURE0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    // Read after switching to unit 0, since the binding is per unit; both are put back once the
    // textures exist.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    colour_ = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
    depthStencil_ = makeTexture(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, width, height);
    // Applies to the depth-stencil texture still bound by makeTexture. Without it, sampling would
    // return depth and the usampler2D would have no integer counts to read.
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glActiveTexture(static_cast<GLenum>(unit));
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthStencil_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    checkGLError(__FILE__, __LINE__);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        refuse("framebuffer incomplete");
        return false;
    }
    // Stored only once the framebuffer is complete, as the size test at the top takes them as
    // describing a usable one.
    width_ = width;
    height_ = height;
    return true;
}

bool OverdrawTarget::begin(int32_t width, int32_t height) {
    if (!make(width, height)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glClearStencil(0);
    // glClear obeys the stencil write mask, so it has to be open here or old counts would survive.
    glStencilMask(0xFF);
    // Its colours are read only where something is drawn over the level.
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Every fragment that passes the depth test adds one; 255 stays 255.
    glEnable(GL_STENCIL_TEST);
    // The test passes everywhere, leaving the depth test to decide: three passing fragments on a
    // pixel leave 3.
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    // The level's colours are never shown: with colour writes off, the
    // driver shades only what decides depth, a discard or the stencil,
    // which is all that is counted.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    return true;
}

// Call after the level and before the overlays. Colour writes, off since begin, come back on, and
// a passing overlay fragment replaces the pixel's count with 255 whatever it was.
void OverdrawTarget::markOverlays() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_ALWAYS, kOverlay, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void OverdrawTarget::present() {
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The window's framebuffer is bound before the textures are sampled; reading them while they
    // are attached to the framebuffer being drawn is undefined in GL.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glShader* program = programs_.program(passText());
    if (!program) return;
    const FlatColour flat(FlatDepth::Ignored);
    GLint unit = GL_TEXTURE0, bound[2] = {0, 0};
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    // The order sets the units: counts on 0, picture on 1, as the sampler uniforms are set below.
    const GLuint textures[2] = {depthStencil_, colour_};
    for (int i = 0; i < 2; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[i]);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
    }
    glUseProgram(program->handle);
    glUniform1i(program->cachedUniformLocation("counts"), 0);
    glUniform1i(program->cachedUniformLocation("picture"), 1);
    GLfloat scale[3 * (kOverdrawSteps + 1)];
    // Packs one RGB triple per count, 0 to kOverdrawSteps inclusive, scaled from bytes to 0..1;
    // count 2 fills entries 6 to 8.
    for (uint32_t k = 0; k <= kOverdrawSteps; ++k) {
        const Rgb8 c = overdrawColour(k);
        scale[3 * k] = c.r / 255.0f;
        scale[3 * k + 1] = c.g / 255.0f;
        scale[3 * k + 2] = c.b / 255.0f;
    }
    glUniform3fv(program->cachedUniformLocation("scale"), kOverdrawSteps + 1, scale);
    glRectf(-1, -1, 1, 1);
    glUseProgram(0);
    for (int i = 1; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound[i]));
    }
    glActiveTexture(static_cast<GLenum>(unit));

    // The key, in the window's pixels.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit per pixel with the origin at the bottom left, so the key rectangles use pixel
    // coordinates directly.
    glOrtho(0, width_, 0, height_, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (const KeyRect& rect : overdrawKey(width_, height_)) {
        glColor3ub(rect.colour.r, rect.colour.g, rect.colour.b);
        glRecti(rect.x0, rect.y0, rect.x1, rect.y1);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Also gives up the programs, which a mere change of size keeps by calling dropFramebuffer alone.
void OverdrawTarget::release() {
    dropFramebuffer();
    programs_.keepOnly({});
}

void OverdrawTarget::dropFramebuffer() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (depthStencil_) glDeleteTextures(1, &depthStencil_);
    // Zeroed handles make a second call harmless, and make then builds afresh.
    framebuffer_ = colour_ = depthStencil_ = 0;
    width_ = height_ = 0;
}

// GLSL support: the GL error reporter, the one-time capability probe and a
// thin object layer over shader objects (glShaderObject) and programs
// (glShader).
//
// Order of use: construct objects (each constructor runs initGLSL), then
// loadSource, compile, addObject into a program, set the geometry fields when
// a geometry object is among them, link; per draw: use, the setters, unuse.
// Every operation looks at glslAvailable first and degrades to a harmless
// result when GLSL cannot be used. Nothing here throws.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "renderer/shaderkind.h"

// Decided once by the first successful initGLSL; false until then.
extern bool glslAvailable;
extern bool glslInitialised;
extern bool geometryShaderAvailable;

// Drains the GL error queue, printing one "GL Error #" line per error with the
// call site's file and line. True when at least one error was pending.
bool checkGLError(const char* file, int line);

// How many GL errors checkGLError has drained and printed since the process
// started: a program that draws frames checks once at the end of each, so
// that every error raised is counted (and none is a quiet one).
int64_t glErrorCount();

// The same drain with the error source given, so the line format and the
// order of several pending errors can be checked without a driver that
// queues them (Mesa keeps only the first error until it is read).
bool reportGLErrors(GLenum (*readError)(), const char* file, int line);

// One "GL Error #" line, without its newline.
std::string formatGLError(GLenum code, const char* file, int line);

// Idempotent: loads the extension entry points, prints the driver banner and
// runs checkGLSLSupport once. False only when the extension loader failed.
bool initGLSL();

// Sets geometryShaderAvailable and decides glslAvailable, printing the
// version line and the verdict. Returns glslAvailable.
bool checkGLSLSupport();

// Fixed texts the log getters hand back instead of a driver log.
namespace GLSLLogMessages {
extern const char* const notAvailable;    // "[e00] GLSL is not available!"
extern const char* const invalidObject;   // "[e01] Not a valid program object!"
extern const char* const invalidProgram;  // "[e02] Not a valid object!"
extern const char* const outOfMemory;     // "[e03] Out of memory!"
}  // namespace GLSLLogMessages

// One shader of a kind (vertex, fragment or geometry). Owned by the
// material manager; programs only point at it.
class glShaderObject {
public:
    virtual ~glShaderObject();
    glShaderObject(const glShaderObject&) = delete;
    glShaderObject& operator=(const glShaderObject&) = delete;

    // 0 success, -1 cannot open, -2 empty file, -3 no memory. Text mode:
    // CR LF reads as LF.
    int loadSource(const char* fileName);
    bool compile();
    // The driver's log, a fixed GLSLLogMessages text, or null.
    const char* getCompilerLog();

    ShaderKind kind = ShaderKind::None;
    GLuint handle = 0;
    char* source = nullptr;        // NUL-terminated, or null
    char* compiler_log = nullptr;  // malloc'd, or null
    bool compiled = false;
    bool ownsSource = false;  // source came from loadSource and is freed here

protected:
    glShaderObject(ShaderKind kind, GLenum glType);
};

class aVertexShader : public glShaderObject {
public:
    aVertexShader();
    ~aVertexShader() override;
};

class aFragmentShader : public glShaderObject {
public:
    aFragmentShader();
    ~aFragmentShader() override;
};

// Created as a GL object only where the driver has GL_EXT_geometry_shader4.
class aGeometryShader : public glShaderObject {
public:
    aGeometryShader();
    ~aGeometryShader() override;
};

// A GL program. Owned by its Material; it does not own its objects.
class glShader {
public:
    glShader();
    virtual ~glShader();
    glShader(const glShader&) = delete;
    glShader& operator=(const glShader&) = delete;

    // Compiles an uncompiled object first; one that still fails stays out.
    void addObject(glShaderObject* object);
    bool link();
    const char* getLinkerLog();
    void use();
    void unuse();

    // True when the value reached GL; false without GLSL, for a null name or
    // a name the linked program has no active uniform for.
    bool setUniform1f(const char* name, float value);
    bool setUniform1i(const char* name, GLint value);
    bool setUniform3f(const char* name, float v0, float v1, float v2);
    bool setUniform4f(const char* name, float v0, float v1, float v2, float v3);

    // The location of an active uniform, kept from the first successful
    // look-up until the next link, for drawing code that pushes values by
    // location. -1 without GLSL, for a null name or a name the program lacks;
    // failures are not kept, so each one repeats the look-up and its error
    // check as the setters would.
    GLint cachedUniformLocation(const char* name);

    GLuint handle = 0;
    char* linker_log = nullptr;  // malloc'd, or null
    bool linked = false;
    std::vector<glShaderObject*> objects;  // not owned
    bool usesGeometryShader = false;
    GLint geometryInputType = GL_TRIANGLES;
    GLint geometryOutputType = GL_TRIANGLE_STRIP;
    GLint geometryVerticesOut = 0;

private:
    std::vector<std::pair<std::string, GLint>> locationCache_;  // name, location
};

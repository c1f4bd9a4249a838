/*
 * Starts GLEW, reports GL errors, and wraps GL shader objects and programs. Constructing the first
 * object or program runs initGLSL, which settles the availability flags that the later steps test
 * before calling GL. An object gets its source and is compiled, then added to a glShader, whose
 * link attaches the listed objects and links them; after that the program can be bound and its
 * uniforms set. A program holds plain pointers to its objects and reads their handles when
 * destroyed, so it must go before they do.
 */
#include "renderer/glsl.h"

#include <GL/glu.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "system/vfs.h"

// Settled by checkGLSLSupport. While glslAvailable is false, compile, link and the uniform setters
// return early, because the GL entry points they need may not be loaded.
bool glslAvailable = false;
bool glslInitialised = false;
bool geometryShaderAvailable = false;

namespace GLSLLogMessages {
const char* const notAvailable = "[e00] GLSL is not available!";
const char* const invalidObject = "[e01] Not a valid program object!";
const char* const invalidProgram = "[e02] Not a valid object!";
const char* const outOfMemory = "[e03] Out of memory!";
}  // namespace GLSLLogMessages

namespace {

// Without a current context some drivers report an error on every read; the
// drain stops after this many so a lost context cannot hang the caller.
constexpr int kMaxErrorsPerDrain = 64;

// Larger "shader sources" are not shaders; refusing them keeps a hostile
// script from making us allocate whatever size a sparse file claims.
constexpr long kMaxSourceBytes = 16L * 1024 * 1024;

// glGetString returns null when it fails, and streaming a null char pointer is undefined, so null
// becomes an empty text.
const char* text(const GLubyte* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

int64_t glErrorsReported = 0;

// Counts each error it takes from GL, so glErrorCount covers what checkGLError has read, not what
// another reader passed to reportGLErrors returns.
GLenum readGLError() {
    const GLenum code = glGetError();
    if (code != GL_NO_ERROR) ++glErrorsReported;
    return code;
}

}  // namespace

std::string formatGLError(GLenum code, const char* file, int line) {
    std::ostringstream out;
    out << "GL Error #" << static_cast<unsigned>(code);
    const GLubyte* message = gluErrorString(code);
    if (message)
        out << "(" << text(message) << ") ";
    else
        out << " (no message available)";
    out << " in File " << (file ? file : "") << " at line: " << line;
    return out.str();
}

// GL can hold several error flags at once, so one read is not enough: the loop goes on until the
// reader returns GL_NO_ERROR. A reader that keeps failing prints 64 lines, and the result is then
// true.
bool reportGLErrors(GLenum (*readError)(), const char* file, int line) {
    bool any = false;
    for (int i = 0; i < kMaxErrorsPerDrain; ++i) {
        GLenum code = readError();
        if (code == GL_NO_ERROR) break;
        any = true;
        std::cout << formatGLError(code, file, line) << std::endl;
    }
    return any;
}

// GL keeps an error until it is read, so the place printed is where it was noticed; the cause may
// be an earlier call that no check followed.
bool checkGLError(const char* file, int line) {
    return reportGLErrors(readGLError, file, line);
}

int64_t glErrorCount() { return glErrorsReported; }

// Needs a current GL context. The flag is cleared again when GLEW fails, so the next object
// constructed tries once more; after a success further calls return at once. True means that GLEW
// started, not that GLSL can be used: glslAvailable tells that.
bool initGLSL() {
    if (glslInitialised) return true;
    glslInitialised = true;
    GLenum result = glewInit();
    if (result != GLEW_OK) {
        std::cout << "GLSL Error:" << text(glewGetErrorString(result)) << std::endl;
        glslInitialised = false;
        return false;
    }
    std::cout << "OpenGL Vendor: " << text(glGetString(GL_VENDOR)) << "\n";
    std::cout << "OpenGL Renderer: " << text(glGetString(GL_RENDERER)) << "\n";
    std::cout << "OpenGL Version: " << text(glGetString(GL_VERSION)) << "\n\n";
    checkGLSLSupport();
    return true;
}

bool checkGLSLSupport() {
    geometryShaderAvailable = glewGetExtension("GL_EXT_geometry_shader4");
    glslAvailable = true;

    // The version is only printed. What decides the result is the table of extensions below.
    if (GLEW_VERSION_2_0)
        std::cout << "OpenGL 2.0 (or higher) is available!" << std::endl;
    else if (GLEW_VERSION_1_5)
        std::cout << "OpenGL 1.5 core functions are available" << std::endl;
    else if (GLEW_VERSION_1_4)
        std::cout << "OpenGL 1.4 core functions are available" << std::endl;
    else if (GLEW_VERSION_1_3)
        std::cout << "OpenGL 1.3 core functions are available" << std::endl;
    else if (GLEW_VERSION_1_2)
        std::cout << "OpenGL 1.2 core functions are available" << std::endl;

    static const struct {
        const char* extension;
        const char* warning;
    } required[] = {
        {"GL_ARB_fragment_shader", "[WARNING] GL_ARB_fragment_shader extension is not available!\n"},
        {"GL_ARB_vertex_shader", "[WARNING] GL_ARB_vertex_shader extension is not available!\n"},
        {"GL_ARB_shader_objects", "[WARNING] GL_ARB_shader_objects extension is not available!\n"},
    };
    // One missing extension is enough to turn GLSL off, but the loop continues so that each
    // missing one gets its warning.
    for (const auto& r : required) {
        if (!glewGetExtension(r.extension)) {
            std::cout << r.warning;
            glslAvailable = false;
        }
    }

    if (glslAvailable)
        std::cout << "[OK] OpenGL Shading Language is available!\n\n";
    else
        std::cout << "[FAILED] OpenGL Shading Language is not available...\n\n";
    return glslAvailable;
}

glShaderObject::glShaderObject(ShaderKind kind_, GLenum glType) {
    initGLSL();
    kind = kind_;
    // When this is false no GL object is made, and the zero handle makes compile and
    // getCompilerLog return early.
    bool canCreate = glslAvailable && (kind_ != ShaderKind::Geometry || geometryShaderAvailable);
    if (canCreate) {
        handle = glCreateShaderObjectARB(glType);
        checkGLError(__FILE__, __LINE__);
    }
}

glShaderObject::~glShaderObject() {
    // The log comes from malloc and a loaded source from new[], so each needs its own way of
    // release. A source lent by a caller is left alone.
    free(compiler_log);
    if (ownsSource) delete[] source;
    // Every GL object we created goes, compiled or not: a failed compile
    // would otherwise keep its object until the context dies.
    if (handle != 0) {
        glDeleteObjectARB(handle);
        checkGLError(__FILE__, __LINE__);
    }
}

// Returns 0 on success, -1 for a null name or a file that cannot be read, -2 for an empty file,
// and -3 when it is too large or memory runs out. After -1 or -2 the previous source is still in
// place; after -3 it is gone and source is null.
int glShaderObject::loadSource(const char* fileName) {
    if (!fileName) return -1;
    // Through the search path. A file over the source limit is read only far
    // enough to know it is too large.
    std::vector<uint8_t> bytes;
    const VfsStatus status = vfsReadFile(fileName, bytes, static_cast<size_t>(kMaxSourceBytes));
    if (status == VfsStatus::NotFound || status == VfsStatus::NotRegular || status == VfsStatus::ReadError)
        return -1;
    if (status == VfsStatus::Ok && bytes.empty()) return -2;
    if (ownsSource) delete[] source;
    source = nullptr;
    ownsSource = false;
    // One byte more than the file, for the terminator. Folding line ends only shortens the text,
    // so it always fits.
    char* buffer = status == VfsStatus::Ok ? new (std::nothrow) char[bytes.size() + 1] : nullptr;
    if (!buffer) return -3;
    source = buffer;
    ownsSource = true;

    // Windows text files: CR LF reads as LF, so the text can end up shorter
    // than the file.
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = static_cast<char>(bytes[i]);
        // The four bytes "a", CR, LF, "b" become three characters. A CR without an LF after it is
        // kept, and the bounds test covers a CR as the last byte.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            c = '\n';
            ++i;
        }
        buffer[count++] = c;
    }
    buffer[count] = '\0';
    return 0;
}

bool glShaderObject::compile() {
    if (!glslAvailable) return false;
    compiled = false;
    if (!source) return false;
    // A geometry object on a driver without geometry shaders has no GL
    // object; handing 0 to the driver would only queue a bogus error.
    if (handle == 0) return false;

    // The length runs to the first null character, so anything after one is not compiled. GL takes
    // the length as a GLint, hence the limit before the cast.
    size_t length = strlen(source);
    if (length > static_cast<size_t>(INT_MAX)) return false;
    const GLcharARB* text = source;
    GLint glLength = static_cast<GLint>(length);
    glShaderSourceARB(handle, 1, &text, &glLength);
    checkGLError(__FILE__, __LINE__);
    glCompileShaderARB(handle);
    checkGLError(__FILE__, __LINE__);
    GLint status = 0;
    // Mistakes in the shader text are not GL errors, so checkGLError stays silent about them; this
    // status is what tells.
    glGetObjectParameterivARB(handle, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    checkGLError(__FILE__, __LINE__);
    compiled = status != 0;
    return compiled;
}

// The caller must not free the result: it is a constant message or this object's own buffer, which
// the next fetched log replaces.
const char* glShaderObject::getCompilerLog() {
    if (!glslAvailable) return GLSLLogMessages::notAvailable;
    if (handle == 0) return GLSLLogMessages::invalidObject;

    GLint length = 0;
    glGetShaderiv(handle, GL_INFO_LOG_LENGTH, &length);
    checkGLError(__FILE__, __LINE__);
    // The length counts the terminator, so 1 means an empty log. The buffer is returned as it
    // stands, and callers must be ready for null.
    if (length <= 1) return compiler_log;

    free(compiler_log);
    compiler_log = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (!compiler_log) {
        printf("ERROR: Could not allocate compiler_log buffer\n");
        return GLSLLogMessages::outOfMemory;
    }
    GLsizei written = 0;
    glGetInfoLogARB(handle, length, &written, compiler_log);
    checkGLError(__FILE__, __LINE__);
    compiler_log[length - 1] = '\0';
    return compiler_log;
}

aVertexShader::aVertexShader() : glShaderObject(ShaderKind::Vertex, GL_VERTEX_SHADER_ARB) {}

// Runs before the base destructor, so the handle printed has not been deleted yet.
aVertexShader::~aVertexShader() {
    std::cerr << "Destroying Vertex shader " << handle << std::endl;
}

aFragmentShader::aFragmentShader() : glShaderObject(ShaderKind::Fragment, GL_FRAGMENT_SHADER_ARB) {}

aFragmentShader::~aFragmentShader() {
    std::cerr << "Destroying Fragment shader " << handle << std::endl;
}

aGeometryShader::aGeometryShader() : glShaderObject(ShaderKind::Geometry, GL_GEOMETRY_SHADER_EXT) {}

aGeometryShader::~aGeometryShader() {
    std::cerr << "Destroying Geometry shader " << handle << std::endl;
}

glShader::glShader() {
    initGLSL();
    if (glslAvailable)
        handle = glCreateProgram();
    else
        std::cout << "**ERROR: OpenGL Shading Language is NOT available!" << std::endl;
}

// Objects are detached but not deleted; that is left to their owner, as GameProgramCache::keepOnly
// does right after deleting the program.
glShader::~glShader() {
    std::cerr << "Destroying Shader Program " << handle << std::endl;
    free(linker_log);
    if (glslAvailable) {
        for (glShaderObject* object : objects) {
            std::cerr << "    Detaching Shaderobject " << object->handle << std::endl;
            glDetachShader(handle, object->handle);
            checkGLError(__FILE__, __LINE__);
        }
        glDeleteProgram(handle);
        checkGLError(__FILE__, __LINE__);
    }
    objects.clear();
}

// Only lists the object; link does the attaching. One that still fails to compile is left out, and
// the caller learns of it only from the printed message.
void glShader::addObject(glShaderObject* object) {
    if (!glslAvailable || !object) return;
    if (!object->compiled) {
        std::cout << "**warning** please compile program before adding object! trying to compile now...\n";
        if (!object->compile()) {
            std::cout << "...compile ERROR!\n";
            return;
        }
        std::cout << "...ok!\n";
    }
    if (dynamic_cast<aGeometryShader*>(object)) usesGeometryShader = true;
    objects.push_back(object);
}

bool glShader::link() {
    if (!glslAvailable) return false;
    // A new link may place the uniforms elsewhere.
    locationCache_.clear();

    // The entry point exists only where the driver has geometry shaders, and
    // only then can a geometry object have compiled and been added.
    if (usesGeometryShader && glProgramParameteriEXT) {
        // These parameters take effect at the next link, so they have to be set before
        // glLinkProgram.
        glProgramParameteriEXT(handle, GL_GEOMETRY_INPUT_TYPE_EXT, geometryInputType);
        checkGLError(__FILE__, __LINE__);
        glProgramParameteriEXT(handle, GL_GEOMETRY_OUTPUT_TYPE_EXT, geometryOutputType);
        checkGLError(__FILE__, __LINE__);
        glProgramParameteriEXT(handle, GL_GEOMETRY_VERTICES_OUT_EXT, geometryVerticesOut);
        checkGLError(__FILE__, __LINE__);
    }

    if (linked) {
        std::cout << "**warning** Object is already linked, trying to link again" << std::endl;
        // Attaching an object that is already attached is a GL error, so those of the earlier link
        // come off before the loop below attaches the list again.
        for (glShaderObject* object : objects) {
            glDetachShader(handle, object->handle);
            checkGLError(__FILE__, __LINE__);
        }
    }

    for (glShaderObject* object : objects) {
        glAttachShader(handle, object->handle);
        checkGLError(__FILE__, __LINE__);
    }
    glLinkProgram(handle);
    checkGLError(__FILE__, __LINE__);
    GLint status = 0;
    glGetProgramiv(handle, GL_LINK_STATUS, &status);
    checkGLError(__FILE__, __LINE__);

    if (status != 0) {
        // use binds nothing until this is set.
        linked = true;
        return true;
    }
    std::cout << "**linker error**\n";
    return false;
}

// Works like getCompilerLog: the result stays this program's, and it may be null when there is no
// log.
const char* glShader::getLinkerLog() {
    if (!glslAvailable) return GLSLLogMessages::notAvailable;
    if (handle == 0) return GLSLLogMessages::invalidProgram;

    GLint length = 0;
    glGetProgramiv(handle, GL_INFO_LOG_LENGTH, &length);
    checkGLError(__FILE__, __LINE__);
    if (length <= 1) return linker_log;

    free(linker_log);
    linker_log = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (!linker_log) {
        printf("ERROR: Could not allocate compiler_log buffer\n");
        return GLSLLogMessages::outOfMemory;
    }
    GLsizei written = 0;
    glGetProgramInfoLog(handle, length, &written, linker_log);
    checkGLError(__FILE__, __LINE__);
    linker_log[length - 1] = '\0';
    return linker_log;
}

// Without a successful link this does nothing, and whatever program was bound before stays bound.
void glShader::use() {
    if (glslAvailable && handle != 0 && linked) {
        glUseProgram(handle);
        checkGLError(__FILE__, __LINE__);
    }
}

// Unbinds the current program, whether or not it is this one.
void glShader::unuse() {
    if (glslAvailable) {
        glUseProgram(0);
        checkGLError(__FILE__, __LINE__);
    }
}

namespace {

// -1 when the value cannot be handed to GL. Looked up on every call: the
// setters keep no location cache.
GLint uniformLocation(GLuint program, const char* name) {
    if (!glslAvailable || !name) return -1;
    // GL also gives -1 for a uniform that is declared but that the linker dropped because nothing
    // uses it.
    GLint location = glGetUniformLocation(program, name);
    checkGLError(__FILE__, __LINE__);
    return location;
}

}  // namespace

// Asks GL once per name and program link, then answers from the list. A name that is not found is
// not stored, so it is looked up again each time.
GLint glShader::cachedUniformLocation(const char* name) {
    if (!name) return -1;
    for (const auto& entry : locationCache_)
        if (entry.first == name) return entry.second;
    const GLint location = uniformLocation(handle, name);
    if (location != -1) locationCache_.emplace_back(name, location);
    return location;
}

// The location is looked up in this program, but glUniform writes to the bound one, so use must
// come first. False means there is no such active uniform; true means only that the value was
// sent.
bool glShader::setUniform1f(const char* name, float value) {
    GLint location = uniformLocation(handle, name);
    if (location == -1) return false;
    glUniform1f(location, value);
    return true;
}

// Also the setter for samplers, whose value is the number of a texture unit.
bool glShader::setUniform1i(const char* name, GLint value) {
    GLint location = uniformLocation(handle, name);
    if (location == -1) return false;
    glUniform1i(location, value);
    return true;
}

bool glShader::setUniform3f(const char* name, float v0, float v1, float v2) {
    GLint location = uniformLocation(handle, name);
    if (location == -1) return false;
    glUniform3f(location, v0, v1, v2);
    return true;
}

// A uniform of another type makes GL raise an error. The setters do not read it, so it appears at
// the next checkGLError elsewhere.
bool glShader::setUniform4f(const char* name, float v0, float v1, float v2, float v3) {
    GLint location = uniformLocation(handle, name);
    if (location == -1) return false;
    glUniform4f(location, v0, v1, v2, v3);
    return true;
}

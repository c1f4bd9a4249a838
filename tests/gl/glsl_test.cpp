/*
 * Checks GL error reporting, the one-time GLSL probe and the shader and program wrappers by
 * comparing return values, captured stdout and stderr, and the state the driver itself reports.
 * The first tests feed error codes from plain functions, so they need no driver; the later ones
 * work on real GL objects. Shader tests follow the path load, compile, add, link, use, destroy,
 * and break it at different points. The tests share global state: the fake error queue, the GLSL
 * availability flags and the driver's error queue. A test that changes a flag or raises an error
 * has to leave things usable for the next one.
 */
#include "renderer/glsl.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <deque>
#include <string>

#include "capture.h"
#include "gltestcontext.h"
#include "scratchdir.h"
#include "testdata.h"

namespace {

std::deque<GLenum> fakeErrors;

// Behaves like glGetError with a scripted queue: each call removes the oldest code, and an empty
// queue yields GL_NO_ERROR, which tells the reporter to stop.
GLenum nextFakeError() {
    if (fakeErrors.empty()) return GL_NO_ERROR;
    GLenum code = fakeErrors.front();
    fakeErrors.pop_front();
    return code;
}

// Never yields GL_NO_ERROR, so reportGLErrors can only return by limiting its own loop.
GLenum endlessError() {
    return GL_INVALID_OPERATION;
}

TEST(GLErrorLines, FormatKnownAndUnknownCodes) {
    const struct {
        GLenum code;
        const char* expected;
    } cases[] = {
        {GL_INVALID_ENUM, "GL Error #1280(invalid enumerant)  in File a.cpp at line: 7"},
        {GL_INVALID_VALUE, "GL Error #1281(invalid value)  in File a.cpp at line: 7"},
        {GL_OUT_OF_MEMORY, "GL Error #1285(out of memory)  in File a.cpp at line: 7"},
        {0x1234, "GL Error #4660 (no message available) in File a.cpp at line: 7"},
    };
    // The code is printed in decimal: 0x1234 is 4096 + 512 + 48 + 4 = 4660. Spacing is part of the
    // expected text: known codes have no space before the parenthesis and two after it, while the
    // fallback has one on each side.
    for (const auto& c : cases) EXPECT_EQ(formatGLError(c.code, "a.cpp", 7), c.expected);
}

TEST(GLErrorLines, EveryPendingErrorIsPrintedInOrder) {
    fakeErrors = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY};
    bool any = false;
    Output two = capture([&] { any = reportGLErrors(nextFakeError, "b.cpp", 3); });
    EXPECT_TRUE(any);
    EXPECT_EQ(two.out,
              "GL Error #1280(invalid enumerant)  in File b.cpp at line: 3\n"
              "GL Error #1285(out of memory)  in File b.cpp at line: 3\n");

    // The first call emptied fakeErrors, so this one finds nothing pending, prints nothing and
    // returns false.
    Output none = capture([&] { any = reportGLErrors(nextFakeError, "b.cpp", 4); });
    EXPECT_FALSE(any);
    EXPECT_EQ(none.out, "");

    // A driver that never stops reporting must not hang the caller.
    Output endless = capture([&] { any = reportGLErrors(endlessError, "c.cpp", 5); });
    EXPECT_TRUE(any);
    // Only some output is required, so the reporter's limit can change without breaking this test.
    EXPECT_FALSE(endless.out.empty());
}

TEST(GLErrorLines, CheckGLErrorDrainsTheDriverQueueAndCountsWhatItDrained) {
    REQUIRE_GL();
    gltest::allowGLErrors();
    // Leftover errors would be printed and counted together with the one raised below, so they go
    // first, and the starting count is read only afterwards.
    gltest::drainGLErrors();
    const int64_t before = glErrorCount();
    // 0xFFFF is not a valid capability, so the driver queues exactly one GL_INVALID_ENUM, decimal
    // 1280.
    glEnable(0xFFFF);
    bool any = false;
    Output first = capture([&] { any = checkGLError("probe.cpp", 42); });
    EXPECT_TRUE(any);
    EXPECT_EQ(glErrorCount(), before + 1);
    EXPECT_EQ(first.out, "GL Error #1280(invalid enumerant)  in File probe.cpp at line: 42\n");
    // The first check already took the error out of the driver's queue, so a repeat at another
    // line must stay silent.
    Output second = capture([&] { any = checkGLError("probe.cpp", 43); });
    EXPECT_FALSE(any);
    EXPECT_EQ(second.out, "");
}

TEST(GLSLProbe, ReportsThisDriverOnce) {
    REQUIRE_GL();
    // An earlier test may have run the probe already. Clearing the flag makes initGLSL do its work
    // and print its report again.
    glslInitialised = false;
    bool result = false;
    Output first = capture([&] { result = initGLSL(); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(glslInitialised);
    EXPECT_TRUE(glslAvailable);
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
    EXPECT_EQ(first.out.rfind("OpenGL Vendor: ", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("\nOpenGL Renderer: "), std::string::npos);
    EXPECT_NE(first.out.find("\nOpenGL Version: "), std::string::npos);
    const std::string verdict =
        "\n\nOpenGL 2.0 (or higher) is available!\n[OK] OpenGL Shading Language is available!\n\n";
    // Guards the subtraction below: with shorter output the unsigned difference would wrap to a
    // huge offset and substr would throw.
    ASSERT_GE(first.out.size(), verdict.size());
    EXPECT_EQ(first.out.substr(first.out.size() - verdict.size()), verdict);
    // Mesa's llvmpipe has no GL_EXT_geometry_shader4.
    EXPECT_FALSE(geometryShaderAvailable);

    // With glslInitialised now set, initGLSL returns the same answer without printing a second
    // report.
    Output again = capture([&] { result = initGLSL(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(glslAvailable);

    Output errors = capture([&] { result = checkGLError(__FILE__, __LINE__); });
    EXPECT_FALSE(result) << errors.out;
}

class ShaderTest : public testing::Test {
protected:
    // The probe has to run before a test creates objects, because their constructors yield handle
    // 0 while glslAvailable is false. Capturing it hides the report, and draining afterwards means
    // that errors found at the end of a test are its own.
    void SetUp() override {
        REQUIRE_GL();
        capture([] { initGLSL(); });
        gltest::drainGLErrors();
    }

    // A compiled object of the fixture file, or a failure.
    template <typename T>
    void compiled(T& object, const char* file) {
        // ASSERT macros return from the enclosing void function, so a failed load never reaches
        // compile.
        ASSERT_EQ(object.loadSource(testDataPath(file).c_str()), 0);
        ASSERT_TRUE(object.compile()) << object.getCompilerLog();
    }
};

TEST_F(ShaderTest, CompileLinkAndSetUniforms) {
    aVertexShader vertex;
    aFragmentShader fragment;
    compiled(vertex, "standard.vert");
    compiled(fragment, "standard.frag");
    EXPECT_NE(vertex.handle, 0u);
    EXPECT_EQ(vertex.kind, ShaderKind::Vertex);
    EXPECT_EQ(vertex.getCompilerLog(), nullptr);  // the driver has nothing to say
    EXPECT_EQ(fragment.kind, ShaderKind::Fragment);

    // Allocated on the heap so that it can be deleted inside a capture while both shader objects
    // are still alive.
    auto* program = new glShader;
    Output added = capture([&] {
        program->addObject(&vertex);
        program->addObject(&fragment);
    });
    // Both objects were compiled beforehand, so addObject has no reason to warn or compile.
    EXPECT_EQ(added.out, "");
    ASSERT_TRUE(program->link());
    EXPECT_TRUE(program->linked);
    EXPECT_FALSE(program->usesGeometryShader);

    program->use();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program->handle);

    const struct {
        const char* name;
        bool expected;
    } floats[] = {{"time", true}, {"refraction", true}, {"turbulence", false}, {"missing", false}, {nullptr, false}};
    // A name the linked program does not know, and a null name, give false. The drain further down
    // shows that these misses leave no GL error either.
    for (const auto& c : floats) EXPECT_EQ(program->setUniform1f(c.name, 1.5f), c.expected) << c.name;
    EXPECT_TRUE(program->setUniform1i("frame", 9));
    EXPECT_TRUE(program->setUniform3f("campos", 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(program->setUniform4f("campos4", 1.0f, 2.0f, 3.0f, 4.0f));

    // Starts at zero and expects three different values, so a missing write or swapped components
    // would show. The values are read back through the program handle rather than from the
    // wrapper.
    GLfloat campos[3] = {};
    glGetUniformfv(program->handle, glGetUniformLocation(program->handle, "campos"), campos);
    EXPECT_EQ(campos[0], 1.0f);
    EXPECT_EQ(campos[1], 2.0f);
    EXPECT_EQ(campos[2], 3.0f);
    GLint frame = 0;
    glGetUniformiv(program->handle, glGetUniformLocation(program->handle, "frame"), &frame);
    EXPECT_EQ(frame, 9);

    program->unuse();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(gltest::drainGLErrors(), 0);

    // Copied now because the wrapper is gone by the time the message and the driver are checked.
    const GLuint programHandle = program->handle;
    Output destroyed = capture([&] { delete program; });
    EXPECT_EQ(destroyed.err, "Destroying Shader Program " + std::to_string(programHandle) +
                                 "\n    Detaching Shaderobject " + std::to_string(vertex.handle) +
                                 "\n    Detaching Shaderobject " + std::to_string(fragment.handle) + "\n");
    EXPECT_FALSE(glIsProgram(programHandle));
    EXPECT_TRUE(glIsShader(vertex.handle));  // the program does not own its objects
}

TEST_F(ShaderTest, ObjectDestructionNamesItsKindAndDeletesTheGLObject) {
    GLuint handle = 0;
    // The object lives inside the lambda so that its destructor runs during the capture; only the
    // handle is carried out.
    Output vertex = capture([&] {
        aVertexShader object;
        handle = object.handle;
    });
    EXPECT_EQ(vertex.err, "Destroying Vertex shader " + std::to_string(handle) + "\n");
    EXPECT_FALSE(glIsShader(handle));

    Output fragment = capture([&] {
        aFragmentShader object;
        compiled(object, "standard.frag");
        handle = object.handle;
    });
    EXPECT_EQ(fragment.err, "Destroying Fragment shader " + std::to_string(handle) + "\n");
    EXPECT_FALSE(glIsShader(handle));
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(ShaderTest, ObjectsAreCompiledWhenAddedAndLeftOutWhenBroken) {
    aVertexShader vertex;
    aFragmentShader broken;
    aFragmentShader uncompiled;
    compiled(vertex, "standard.vert");
    ASSERT_EQ(broken.loadSource(testDataPath("broken.frag").c_str()), 0);
    ASSERT_EQ(uncompiled.loadSource(testDataPath("standard.frag").c_str()), 0);

    EXPECT_FALSE(broken.compile());
    const char* log = broken.getCompilerLog();
    ASSERT_NE(log, nullptr);
    EXPECT_NE(std::string(log).find("error"), std::string::npos) << log;
    // Kept as a copy because the object is recompiled and asked for its log again at the end.
    const std::string brokenLog = log;

    // Declared after the shaders, so it is destroyed first, while the object pointers it holds are
    // still valid.
    glShader program;
    // addObject compiles an object that is not compiled yet. This one fails a second time and is
    // left out of the program.
    Output refused = capture([&] { program.addObject(&broken); });
    EXPECT_EQ(refused.out,
              "**warning** please compile program before adding object! trying to compile now...\n"
              "...compile ERROR!\n");
    // The compiled vertex shader is added silently; the single warning and the "...ok!" come from
    // the uncompiled one.
    Output accepted = capture([&] {
        program.addObject(&vertex);
        program.addObject(&uncompiled);
    });
    EXPECT_EQ(accepted.out,
              "**warning** please compile program before adding object! trying to compile now...\n"
              "...ok!\n");
    ASSERT_EQ(program.objects.size(), 2u);
    EXPECT_EQ(program.objects[0], &vertex);
    EXPECT_EQ(program.objects[1], &uncompiled);
    EXPECT_TRUE(program.link());

    // Once the driver's log is empty again, the last fetched log stays.
    ASSERT_EQ(broken.loadSource(testDataPath("standard.frag").c_str()), 0);
    ASSERT_TRUE(broken.compile());
    // Comparing a null pointer with a std::string is undefined, so null is ruled out first.
    ASSERT_NE(broken.getCompilerLog(), nullptr);
    EXPECT_EQ(broken.getCompilerLog(), brokenLog);
}

TEST_F(ShaderTest, LinkingAgainWarnsAndSucceeds) {
    aVertexShader vertex;
    aFragmentShader fragment;
    compiled(vertex, "standard.vert");
    compiled(fragment, "standard.frag");
    glShader program;
    program.addObject(&vertex);
    program.addObject(&fragment);
    ASSERT_TRUE(program.link());

    bool relinked = false;
    Output output = capture([&] { relinked = program.link(); });
    EXPECT_TRUE(relinked);
    EXPECT_EQ(output.out, "**warning** Object is already linked, trying to link again\n");
    EXPECT_EQ(gltest::drainGLErrors(), 0);
    // Relinking must not attach the shaders again, so the driver still counts two.
    GLint attached = 0;
    glGetProgramiv(program.handle, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
}

TEST_F(ShaderTest, LoadSourceCodes) {
    ScratchDir dir;
    const struct {
        std::string path;
        // 0 means loaded, -1 that the path could not be read as a file, and -2 that the file was
        // empty. The pipe case matters because opening one for reading normally blocks until a
        // writer appears. In loaded text CR LF becomes LF, a lone CR stays, and no final newline
        // is added.
        int code;
        const char* text;  // null: no source stored
    } cases[] = {
        {dir.path("missing.vert"), -1, nullptr},
        {dir.path(""), -1, nullptr},
        {dir.fifo("pipe.vert"), -1, nullptr},
        {dir.write("empty.vert", ""), -2, nullptr},
        {dir.write("dos.vert", "void main()\r\n{\r\n}\r\n"), 0, "void main()\n{\n}\n"},
        {dir.write("cr.vert", "a\rb\r"), 0, "a\rb\r"},
        {dir.write("unix.vert", "x\ny"), 0, "x\ny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh object for each case, so source is null unless this load set it. A failed ASSERT
        // leaves only the lambda, and the remaining cases still run.
        capture([&] {
            aVertexShader object;
            EXPECT_EQ(object.loadSource(c.path.c_str()), c.code);
            if (c.text) {
                ASSERT_NE(object.source, nullptr);
                EXPECT_STREQ(object.source, c.text);
                EXPECT_TRUE(object.ownsSource);
            } else {
                EXPECT_EQ(object.source, nullptr);
            }
        });
    }

    // A failed load keeps the text loaded before.
    capture([&] {
        aVertexShader object;
        ASSERT_EQ(object.loadSource(dir.path("unix.vert").c_str()), 0);
        EXPECT_EQ(object.loadSource(dir.path("empty.vert").c_str()), -2);
        EXPECT_STREQ(object.source, "x\ny");
    });
}

TEST_F(ShaderTest, GeometryObjectWithoutDriverSupportFailsQuietly) {
    if (geometryShaderAvailable) GTEST_SKIP() << "driver has geometry shaders";
    Output output = capture([&] {
        aGeometryShader geometry;
        EXPECT_EQ(geometry.kind, ShaderKind::Geometry);
        EXPECT_EQ(geometry.handle, 0u);
        // Loading works even with handle 0, so the compile failure that follows is not caused by
        // missing source.
        ASSERT_EQ(geometry.loadSource(testDataPath("standard.vert").c_str()), 0);
        EXPECT_FALSE(geometry.compile());
        EXPECT_STREQ(geometry.getCompilerLog(), GLSLLogMessages::invalidObject);

        glShader program;
        // addObject retries the compile, which prints the error line checked below, and then drops
        // the object.
        program.addObject(&geometry);
        EXPECT_TRUE(program.objects.empty());
        EXPECT_FALSE(program.usesGeometryShader);
    });
    EXPECT_EQ(output.out.find("GL Error"), std::string::npos) << output.out;
    EXPECT_NE(output.out.find("...compile ERROR!\n"), std::string::npos);
    EXPECT_NE(output.err.find("Destroying Geometry shader 0\n"), std::string::npos);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(ShaderTest, WithoutGLSLEverythingDegrades) {
    // Created while GLSL is available, so it has a real handle. Setting that to 0 for a moment
    // separates the invalid-program message from the not-available one.
    glShader available;
    const GLuint realHandle = available.handle;
    available.handle = 0;
    EXPECT_STREQ(available.getLinkerLog(), GLSLLogMessages::invalidProgram);
    // Put back so that the destructor releases the real program.
    available.handle = realHandle;

    // A global flag that later tests depend on. Failed ASSERTs inside the lambda do not skip the
    // line that restores it.
    glslAvailable = false;
    Output output = capture([&] {
        aVertexShader vertex;
        EXPECT_EQ(vertex.handle, 0u);
        ASSERT_EQ(vertex.loadSource(testDataPath("standard.vert").c_str()), 0);
        EXPECT_FALSE(vertex.compile());
        EXPECT_STREQ(vertex.getCompilerLog(), GLSLLogMessages::notAvailable);

        glShader program;
        EXPECT_EQ(program.handle, 0u);
        program.addObject(&vertex);
        EXPECT_TRUE(program.objects.empty());
        EXPECT_FALSE(program.link());
        EXPECT_STREQ(program.getLinkerLog(), GLSLLogMessages::notAvailable);
        EXPECT_FALSE(program.setUniform1f("time", 1.0f));
        program.use();
        program.unuse();
    });
    glslAvailable = true;
    EXPECT_EQ(output.out, "**ERROR: OpenGL Shading Language is NOT available!\n");
    // Locals are destroyed in reverse order, so the program reports before the vertex shader, both
    // with handle 0.
    EXPECT_EQ(output.err, "Destroying Shader Program 0\nDestroying Vertex shader 0\n");
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

}  // namespace

#include "renderer/shaderprogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gltestcontext.h"
#include "randomshader.h"
#include "renderer/shadereval.h"

namespace {

struct SeededBytes {
    std::mt19937 rng;
    explicit SeededBytes(uint32_t seed) : rng(seed) {}
    uint8_t next() { return static_cast<uint8_t>(rng() & 0xff); }
};

std::string shaderLog(GLuint object, bool program) {
    char log[4096] = {};
    if (program)
        glGetProgramInfoLog(object, sizeof(log), nullptr, log);
    else
        glGetShaderInfoLog(object, sizeof(log), nullptr, log);
    return log;
}

// Compiles and links; 0 with the driver's log in *log on failure.
GLuint buildProgram(const GeneratedProgram& source, std::string* log) {
    GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    const char* texts[2] = {source.vertexSource.c_str(), source.fragmentSource.c_str()};
    GLuint program = glCreateProgram();
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        glShaderSource(shaders[i], 1, &texts[i], nullptr);
        glCompileShader(shaders[i]);
        GLint compiled = 0;
        glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            *log += (i == 0 ? "vertex: " : "fragment: ") + shaderLog(shaders[i], false);
            ok = false;
        }
        glAttachShader(program, shaders[i]);
    }
    if (ok) {
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            *log += "link: " + shaderLog(program, true);
            ok = false;
        }
    }
    for (GLuint s : shaders) glDeleteShader(s);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

TEST(ShaderProgramGL, ProgramsOfThousandsOfRandomShadersCompileAndLink) {
    REQUIRE_GL();
    gltest::drainGLErrors();
    std::unordered_map<std::string, bool> built;  // vertex + fragment text -> linked
    SeededBytes bytes(20261217);
    int passes = 0, failures = 0;
    for (int i = 0; i < 3000; ++i) {
        GameShader shader = randomshader::shader(bytes);
        ProgramVariant variant;
        variant.fogged = shader.fog;
        variant.sky = shader.sky;
        for (const ShaderPass& pass : planShaderPasses(shader, bytes.next() & 1)) {
            ++passes;
            GeneratedProgram program = generatePassProgram(shader, pass, variant);
            std::string key = program.vertexSource + '\x01' + program.fragmentSource;
            if (built.count(key)) continue;
            std::string log;
            GLuint handle = buildProgram(program, &log);
            built[key] = handle != 0;
            if (!handle && ++failures <= 3)
                ADD_FAILURE() << log << "\n--- vertex\n" << program.vertexSource << "--- fragment\n"
                              << program.fragmentSource;
            if (handle) glDeleteProgram(handle);
            ASSERT_EQ(gltest::drainGLErrors(), 0) << program.fragmentSource;
        }
    }
    EXPECT_EQ(failures, 0);
    // The table must have exercised sharing and a good spread of texts.
    EXPECT_LT(built.size(), static_cast<size_t>(passes));
    EXPECT_GT(built.size(), 500u);
}

}  // namespace

/*
 * Binds materials in a live GL context and reads the resulting state back with GL queries: sampler
 * units, uniform values, the current program and the fixed-function lighting colours. The fixture
 * compiles two standard shaders before each test, and its helpers link them into programs and
 * create textures. Materials take texture units from one shared TextureManager, whose unitMask
 * shows which units are held at any moment. A usual test fills a material, binds it, compares,
 * then unbinds and checks that what was taken has been given back.
 */
#include "renderer/material.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "capture.h"
#include "gltestcontext.h"
#include "renderer/glsl.h"
#include "renderer/texturemanager.h"
#include "testdata.h"

namespace {

// Reads the front face only. The array starts zeroed, so a query GL rejects gives zeros and not
// stray memory.
std::array<GLfloat, 4> materialColor(GLenum which) {
    std::array<GLfloat, 4> value{};
    glGetMaterialfv(GL_FRONT, which, value.data());
    return value;
}

std::array<GLfloat, 4> currentColor() {
    std::array<GLfloat, 4> value{};
    glGetFloatv(GL_CURRENT_COLOR, value.data());
    return value;
}

class MaterialTest : public testing::Test {
protected:
    // The GLSL set-up and the texture manager come before the shader objects. Errors left over
    // from all this are drained at the end, so that the counts the tests make start from zero.
    void SetUp() override {
        REQUIRE_GL();
        capture([&] {
            initGLSL();
            textures_.init();
            vertex_ = new aVertexShader;
            fragment_ = new aFragmentShader;
        });
        ASSERT_EQ(vertex_->loadSource(testDataPath("standard.vert").c_str()), 0);
        ASSERT_EQ(fragment_->loadSource(testDataPath("standard.frag").c_str()), 0);
        ASSERT_TRUE(vertex_->compile());
        ASSERT_TRUE(fragment_->compile());
        gltest::drainGLErrors();
    }

    // The material goes first: deleting it deletes its program, which detaches its shader objects,
    // so those must still exist. Pointers that were never set are null, and deleting them does
    // nothing.
    void TearDown() override {
        capture([&] {
            delete material_;
            delete vertex_;
            delete fragment_;
            textures_.shutdown();
        });
        // Lighting belongs to the GL context and outlives the fixture, so a lit test that stops
        // halfway would otherwise hand it on to the next test.
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
    }

    // A linked program of the standard fixture shaders.
    glShader* program() {
        // Each call links a new program around the same two shader objects. The material that
        // receives it deletes the program, while the objects stay with the fixture.
        glShader* shader = nullptr;
        capture([&] {
            shader = new glShader;
            shader->addObject(vertex_);
            shader->addObject(fragment_);
            shader->link();
        });
        return shader;
    }

    // The texture belongs to textures_; tests use the pointer but do not delete it.
    Texture* texture(const char* name) {
        Texture* created = nullptr;
        capture([&] { created = textures_.createTexture(name, defaultParams); });
        return created;
    }

    // Asks the program, not the Texture, which unit the sampler reads from. If the name has no
    // location GL rejects the query and the result stays -1, which no valid unit equals. Needs
    // material_ with a program.
    GLint samplerUnit(const char* name) {
        GLint unit = -1;
        glGetUniformiv(material_->program->handle, glGetUniformLocation(material_->program->handle, name), &unit);
        return unit;
    }

    TextureManager textures_;
    aVertexShader* vertex_ = nullptr;
    aFragmentShader* fragment_ = nullptr;
    // Deleted by TearDown, so a test that deletes it itself must set it back to null.
    Material* material_ = nullptr;
};

TEST_F(MaterialTest, SamplersReceiveTheUnitsTheirTexturesGot) {
    // Never added to the material; it only serves to occupy unit 0 further down.
    Texture* other = texture("other");
    Texture* base = texture("base");
    Texture* detail = texture("detail");
    material_ = new Material(&textures_);
    material_->program = program();
    material_->addTexture(base, "base");
    material_->addTexture(detail, "detail");
    // A null texture adds neither a texture nor a sampler binding, so both counts below stay at 2.
    material_->addTexture(nullptr, "ignored");
    ASSERT_EQ(material_->textures.size(), 2u);
    ASSERT_EQ(material_->uniforms.size(), 2u);
    EXPECT_EQ(material_->uniforms.front().kind, UniformKind::Texture);

    // With unit 0 taken, the material's textures land on 1 and 2.
    ASSERT_EQ(textures_.bindTexture(other).unit, 0);
    Output bound = capture([&] { material_->bind(); });
    EXPECT_EQ(bound.err, "");
    EXPECT_EQ(base->unit, 1);
    EXPECT_EQ(detail->unit, 2);
    EXPECT_EQ(samplerUnit("base"), 1);
    EXPECT_EQ(samplerUnit("detail"), 2);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), material_->program->handle);

    // A second bind does nothing: no further units are taken.
    material_->bind();
    // Bit 0 is the other texture, bits 1 and 2 are base and detail.
    EXPECT_EQ(textures_.unitMask, 0b111u);

    material_->unbind();
    EXPECT_FALSE(material_->bound);
    EXPECT_EQ(base->unit, -1);
    EXPECT_EQ(detail->unit, -1);
    // Only the material's own two units are released: 0b111 becomes 0b001, and the texture bound
    // outside it keeps unit 0.
    EXPECT_EQ(textures_.unitMask, 0b001u);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // Unbinding an unbound material must not release a unit that somebody else holds.
    material_->unbind();
    EXPECT_EQ(textures_.unitMask, 0b001u);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialTest, BindingsPushLiveValuesAndAMissingUniformIsReportedOnce) {
    float time = 1.5f;
    int32_t frame = 7;
    Vec3 campos(1.0f, 2.0f, 3.0f);
    float turbulence = 0.5f;
    material_ = new Material(&textures_);
    material_->name = "water";
    material_->program = program();
    // A binding holds the address of its value, not a copy, so these locals have to outlive every
    // bind.
    material_->addUniform(UniformBinding("time", &time));
    material_->addUniform(UniformBinding("turbulence", &turbulence));
    material_->addUniform(UniformBinding("frame", &frame));
    material_->addUniform(UniformBinding("campos", &campos));
    // A binding without a source is switched off just like one whose uniform the program lacks.
    material_->addUniform(UniformBinding("refraction", static_cast<float*>(nullptr)));

    Output first = capture([&] { material_->bind(); });
    // Reports come in the order the bindings were added. The three usable ones print nothing.
    EXPECT_EQ(first.err,
              "Material: water Uniform disabled:turbulence\n"
              "Material: water Uniform disabled:refraction\n");
    material_->unbind();

    time = 2.5f;
    frame = 8;
    campos.z = 9.0f;
    Output second = capture([&] { material_->bind(); });
    // The two failed bindings were switched off by the first bind, so the second neither tries nor
    // reports them again.
    EXPECT_EQ(second.err, "");

    const GLuint handle = material_->program->handle;
    GLfloat timeValue = 0.0f;
    glGetUniformfv(handle, glGetUniformLocation(handle, "time"), &timeValue);
    EXPECT_EQ(timeValue, 2.5f);
    GLint frameValue = 0;
    glGetUniformiv(handle, glGetUniformLocation(handle, "frame"), &frameValue);
    EXPECT_EQ(frameValue, 8);
    GLfloat camposValue[3] = {};
    glGetUniformfv(handle, glGetUniformLocation(handle, "campos"), camposValue);
    EXPECT_EQ(camposValue[2], 9.0f);

    int enabled = 0;
    for (const UniformBinding& binding : material_->uniforms) enabled += binding.enabled;
    // Five bindings less turbulence and refraction leave time, frame and campos.
    EXPECT_EQ(enabled, 3);
    material_->unbind();
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialTest, ReplacingTheProgramResolvesTheBindingsAgainAfterInvalidate) {
    float time = 1.5f;
    material_ = new Material(&textures_);
    material_->name = "swap";
    material_->program = program();
    material_->addUniform(UniformBinding("time", &time));
    EXPECT_EQ(capture([&] { material_->bind(); }).err, "");
    material_->unbind();
    ASSERT_EQ(material_->resolve().uniforms.size(), 1u);

    // A program of the fragment shader alone has no "time": once the
    // material is told, its next bind finds that out.
    glShader* fragmentOnly = nullptr;
    // Linking without a vertex shader works where the fixed-function pipeline can stand in for
    // that stage.
    capture([&] {
        fragmentOnly = new glShader;
        fragmentOnly->addObject(fragment_);
        fragmentOnly->link();
    });
    ASSERT_TRUE(fragmentOnly->linked);
    // The program is a plain pointer, so assigning a new one would leak the old one if it were not
    // deleted here.
    capture([&] { delete material_->program; });
    material_->program = fragmentOnly;
    const uint32_t generation = material_->generation();
    material_->invalidate();
    // Only the change matters here, not the size of the step.
    EXPECT_NE(material_->generation(), generation);
    EXPECT_EQ(capture([&] { material_->bind(); }).err, "Material: swap Uniform disabled:time\n");
    // The resolved list drops the binding, since the new program has no place for it.
    EXPECT_TRUE(material_->resolve().uniforms.empty());
    material_->unbind();
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialTest, WithoutAProgramBindingsAreIgnoredButTexturesBound) {
    float time = 1.0f;
    material_ = new Material(&textures_);
    material_->addTexture(texture("base"), "base");
    material_->addUniform(UniformBinding("not_there", &time));
    Output output = capture([&] { material_->bind(); });
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(textures_.unitMask, 1u);
    // With no program there is nothing to look names up in, so even a name that exists nowhere
    // stays enabled and goes unreported.
    for (const UniformBinding& binding : material_->uniforms) EXPECT_TRUE(binding.enabled);
    material_->unbind();
    EXPECT_EQ(textures_.unitMask, 0u);
}

TEST_F(MaterialTest, LitAndUnlitMaterialsSetTheFixedFunctionState) {
    for (bool light : {true, false}) {
        SCOPED_TRACE(light ? "lit" : "unlit");
        // Each round starts unlit and with a white current colour, so whatever differs afterwards
        // was set by bind.
        glDisable(GL_LIGHTING);
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glColor4fv(white);
        const std::array<GLfloat, 4> emissionBefore = materialColor(GL_EMISSION);

        Material material(&textures_);
        // Only the first component of each colour is changed below; the others show the defaults,
        // such as 0.2 for ambient and 0.8 for diffuse.
        material.light = light;
        material.ambient[0] = 0.5f;
        material.diffuse[0] = 0.25f;
        material.specular[0] = 0.75f;
        material.emission[0] = 0.9f;
        material.shininess = 12.0f;
        material.bind();

        EXPECT_EQ(glIsEnabled(GL_LIGHTING), light);
        // GL_LIGHT0 is not reset at the top of the loop, so the unlit round also shows that the
        // lit one did not leave it on.
        EXPECT_EQ(glIsEnabled(GL_LIGHT0), light);
        if (light) {
            EXPECT_EQ(materialColor(GL_AMBIENT), (std::array<GLfloat, 4>{0.5f, 0.2f, 0.2f, 1.0f}));
            EXPECT_EQ(materialColor(GL_DIFFUSE), (std::array<GLfloat, 4>{0.25f, 0.8f, 0.8f, 1.0f}));
            EXPECT_EQ(materialColor(GL_SPECULAR), (std::array<GLfloat, 4>{0.75f, 0.0f, 0.0f, 1.0f}));
            GLfloat shininess = 0.0f;
            glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
            EXPECT_EQ(shininess, 12.0f);
        } else {
            // An unlit material sends its diffuse colour as the current colour.
            EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{0.25f, 0.8f, 0.8f, 1.0f}));
        }
        EXPECT_EQ(materialColor(GL_EMISSION), emissionBefore);  // never sent

        // Unbinding switches lighting off again only where bind switched it on.
        glEnable(GL_LIGHTING);
        material.unbind();
        // Lit, unbind turns lighting off. Unlit, the glEnable just above must survive.
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), !light);
        glDisable(GL_LIGHTING);
    }
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialTest, DeletingPrintsTheMaterialBeforeItsProgram) {
    material_ = new Material(&textures_);
    material_->name = "glass";
    material_->program = program();
    // Read now, because the program object is gone by the time the text is compared.
    const GLuint handle = material_->program->handle;
    Output output = capture([&] {
        delete material_;
        material_ = nullptr;
    });
    // rfind with position 0 tests for a prefix: these two lines must come first, and more may
    // follow them.
    EXPECT_EQ(output.err.rfind("Destroying Material glass\nDestroying Shader Program " + std::to_string(handle) +
                                   "\n",
                               0),
              0u)
        << output.err;
    EXPECT_FALSE(glIsProgram(handle));
}

}  // namespace

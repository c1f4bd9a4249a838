/*
 * Writes small XML scripts to a scratch folder, loads them through a MaterialManager and checks
 * the materials, shader objects and console text that result. The fixture captures the output of
 * each load and takes over materials that the manager hands back without registering them. The
 * manager's standard uniforms read from live_, so a test changes that struct and binds again to
 * see new values arrive. Many logs are compared whole, which makes their wording and order part of
 * what is tested. Materials have to be destroyed before the shader objects and textures they use.
 */
#include "renderer/materialmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bsp/livevalues.h"
#include "capture.h"
#include "gltestcontext.h"
#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/texturemanager.h"
#include "scratchdir.h"
#include "testimages.h"
#include "testdata.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Built during static initialisation, before any fixture exists, so testDataPath must work without
// set-up. The paths sit in single quotes and must not contain one.
const std::string kStandardShader = "<shader><vertex source='" + testDataPath("standard.vert") +
                                    "'/><fragment source='" + testDataPath("standard.frag") + "'/></shader>";

class MaterialManagerTest : public testing::Test {
protected:
    // The texture manager is initialised before the material manager that is given its address.
    // The text init prints is kept, since one test compares it.
    void SetUp() override {
        REQUIRE_GL();
        capture([&] {
            initGLSL();
            textures_.init();
        });
        live_.divisions = 1;
        live_.refraction = 0.0f;
        // The sources refer to the fields of live_, so what a test writes there later is what the
        // next bind sends.
        manager_ = new MaterialManager(&textures_, live_.uniformSources());
        initOutput_ = capture([&] { manager_->init(); });
        gltest::drainGLErrors();
    }

    // Runs even after a test has called destroy itself, which is fine because a second destroy
    // finds empty lists. The manager is null when SetUp stopped early. Unregistered materials are
    // unknown to the manager and are deleted here, before the textures are shut down.
    void TearDown() override {
        capture([&] {
            if (manager_) manager_->destroy();
            for (Material* material : unregistered_) delete material;
            textures_.shutdown();
        });
        delete manager_;
    }

    // Reuses one file name, so each call overwrites the script before it. The root element's name
    // does not matter: most scripts here call it m.
    Material* load(const std::string& script) { return loadFile(dir_.write("material.xml", script)); }

    // The material comes back as a plain pointer in both cases. When the manager did not keep it,
    // ownership is released into unregistered_, or the material would die with the local result
    // and leave the caller a dangling pointer. Each call replaces output_.
    Material* loadFile(const std::string& path) {
        MaterialManager::Loaded loaded;
        output_ = capture([&] { loaded = manager_->loadMaterial(path); });
        if (loaded.unregistered) unregistered_.push_back(loaded.unregistered.release());
        return loaded.material;
    }

    // Keeps the order of the bindings, which tests compare along with the names.
    std::vector<std::string> uniformNames(const Material& material) {
        std::vector<std::string> names;
        for (const UniformBinding& binding : material.uniforms) names.push_back(binding.name);
        return names;
    }

    LiveValues live_;

    TextureManager textures_;
    MaterialManager* manager_ = nullptr;
    ScratchDir dir_;
    Output initOutput_;
    Output output_;
    // Owned here, unlike the materials listed in the manager.
    std::vector<Material*> unregistered_;
};

TEST_F(MaterialManagerTest, InitLogsTheGeometryLimitsWithoutGLErrors) {
    // The expected zeros hold only where there is no geometry shader support to ask for limits.
    if (geometryShaderAvailable) GTEST_SKIP() << "driver has geometry shaders";
    EXPECT_EQ(initOutput_.out, "MaterialManager Init\nmaxGeometryShaderOutVertices 0\nmaxGeometryTotalOutComponents 0\n");
    EXPECT_EQ(manager_->maxGeometryShaderOutVertices, 0);
    EXPECT_EQ(manager_->maxGeometryTotalOutComponents, 0);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialManagerTest, LoadsACompleteScript) {
    // The log and the object counts below rely on the geometry shader failing to compile.
    if (geometryShaderAvailable) GTEST_SKIP() << "driver has geometry shaders";
    const std::string image = dir_.write("base.png", encodeImage(ImageFormat::Png, 4, 4, 3));
    const std::string vert = testDataPath("standard.vert");
    const std::string geom = testDataPath("standard.vert");  // never compiled here
    const std::string frag = testDataPath("standard.frag");
    const std::string path = dir_.write("project.xml",
                                        "<material name='project' light='false' transparent='false'>\n"
                                        "  <texture source='external' name='lightmap'/>\n"
                                        "  <texture source='" + image + "' name='base'/>\n"
                                        "  <shader>\n"
                                        "    <vertex source='" + vert + "'/>\n"
                                        "    <geometry source='" + geom +
                                            "' input='GL_TRIANGLES' output='GL_TRIANGLE_STRIP' maxverts='6'/>\n"
                                        "    <fragment source='" + frag + "'/>\n"
                                        "  </shader>\n"
                                        "  <color ambient='0.3' diffuse='0.7' specular='0.1' shininess='4' "
                                        "emission='0.2'/>\n"
                                        "</material>\n");
    Material* material = loadFile(path);

    // The script has two texture elements, but the one marked external adds no texture, so only
    // base counts.
    ASSERT_EQ(material->textures.size(), 1u);
    // The GL id is chosen by the driver, so the expected log takes it from the loaded texture.
    const std::string id = std::to_string(material->textures.front()->id);
    // The log follows the order of the elements. The geometry shader is tried twice: once when it
    // is loaded, which gives the compiler log, and again when it is added to the program
    // uncompiled, which gives the warning and the error.
    EXPECT_EQ(output_.out, "Loading Material " + path + "\n" +
                               "TextureManager: Loading Texture " + image + ",ID:" + id + "\n" +
                               "Adding Shader from source " + vert + "\n" +
                               "Adding Shader from source " + geom + "\n" +
                               "Shader Compiler log:\n[e01] Not a valid program object!\n" +
                               "**warning** please compile program before adding object! trying to compile now...\n"
                               "...compile ERROR!\n" +
                               "Adding Shader from source " + frag + "\n" +
                               "Done loading Material from " + path + "\n");
    EXPECT_EQ(output_.err, "");

    EXPECT_EQ(material->name, "project");
    EXPECT_FALSE(material->light);
    EXPECT_FALSE(material->transparent);
    EXPECT_EQ(material->ambient[0], 0.3f);
    // A colour attribute sets the first component only; the second keeps its default of 0.2.
    EXPECT_EQ(material->ambient[1], 0.2f);
    EXPECT_EQ(material->diffuse[0], 0.7f);
    EXPECT_EQ(material->specular[0], 0.1f);
    EXPECT_EQ(material->emission[0], 0.2f);
    EXPECT_EQ(material->shininess, 4.0f);

    ASSERT_NE(material->program, nullptr);
    EXPECT_TRUE(material->program->linked);
    // Vertex and fragment only: the geometry object did not compile and was left out, yet its
    // element's parameters still reached the program.
    EXPECT_EQ(material->program->objects.size(), 2u);
    EXPECT_EQ(material->program->geometryVerticesOut, 6);
    EXPECT_EQ(material->program->geometryInputType, GL_TRIANGLES);
    EXPECT_EQ(material->program->geometryOutputType, GL_TRIANGLE_STRIP);
    // The manager keeps all three objects, including the one that is in no program.
    ASSERT_EQ(manager_->shaderObjects.size(), 3u);
    std::vector<ShaderKind> kinds;
    for (glShaderObject* object : manager_->shaderObjects) kinds.push_back(object->kind);
    EXPECT_EQ(kinds, (std::vector<ShaderKind>{ShaderKind::Vertex, ShaderKind::Geometry, ShaderKind::Fragment}));

    // The sampler comes first, then the eight standard bindings. The external lightmap leaves no
    // sampler binding behind.
    EXPECT_EQ(uniformNames(*material), (std::vector<std::string>{"base", "time", "frame", "campos", "manip_x",
                                                                  "manip_y", "divs", "refraction", "turbulence"}));
    // Matches the nine names above position by position.
    const UniformKind kindsExpected[] = {UniformKind::Texture, UniformKind::Float, UniformKind::Int,
                                         UniformKind::Vec3,    UniformKind::Int,   UniformKind::Int,
                                         UniformKind::Int,     UniformKind::Float, UniformKind::Float};
    size_t i = 0;
    for (const UniformBinding& binding : material->uniforms) EXPECT_EQ(binding.kind, kindsExpected[i++]);
    EXPECT_EQ(manager_->materials, std::list<Material*>{material});
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialManagerTest, StandardBindingsFollowTheLiveValues) {
    Material* material = load("<m name='live' light='false' transparent='false'>" + kStandardShader + "</m>");
    // The fourth column of the camera matrix is its position, and campos takes its first three
    // components from there.
    live_.camera.col[3] = Vec4(4.0f, 5.0f, 6.0f, 1.0f);
    live_.time = 2.5f;
    live_.divisions = 3;

    Output first = capture([&] { material->bind(); });
    // Of the eight standard bindings only turbulence is missing from the standard program, so it
    // alone is reported.
    EXPECT_EQ(first.err, "Material: live Uniform disabled:turbulence\n");
    const GLuint handle = material->program->handle;
    GLfloat campos[3] = {};
    glGetUniformfv(handle, glGetUniformLocation(handle, "campos"), campos);
    EXPECT_EQ(campos[0], 4.0f);
    EXPECT_EQ(campos[1], 5.0f);
    EXPECT_EQ(campos[2], 6.0f);
    GLfloat time = 0.0f;
    glGetUniformfv(handle, glGetUniformLocation(handle, "time"), &time);
    EXPECT_EQ(time, 2.5f);
    GLint divs = 0;
    glGetUniformiv(handle, glGetUniformLocation(handle, "divs"), &divs);
    EXPECT_EQ(divs, 3);
    material->unbind();

    // Moving the camera in live_ is enough; the material is bound again without being reloaded or
    // told.
    live_.camera.col[3] = Vec4(-1.0f, 0.0f, 8.0f, 1.0f);
    Output second = capture([&] { material->bind(); });
    EXPECT_EQ(second.err, "");
    glGetUniformfv(handle, glGetUniformLocation(handle, "campos"), campos);
    EXPECT_EQ(campos[0], -1.0f);
    EXPECT_EQ(campos[2], 8.0f);
    material->unbind();
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialManagerTest, UnusableScriptsGiveAnUnregisteredDefaultMaterial) {
    // All but the last case fail before there is a usable document: no file, the folder itself, a
    // pipe, an empty file, bad XML and binary data. The pipe has no writer, so simply opening it
    // to read would block and hang the test. The binary text is given its length of 10 because it
    // holds zero bytes that would otherwise end it. The last case parses but has no child
    // elements.
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir_.path("missing.xml"), "Could not open "},
        {dir_.path(""), "Could not open "},
        {dir_.fifo("pipe.xml"), "Could not open "},
        {dir_.write("empty.xml", ""), "Could not open "},
        {dir_.write("malformed.xml", "<material name='x'><texture source='a'></material>"), "Could not open "},
        {dir_.write("binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10)), "Could not open "},
        {dir_.write("lonely.xml", "<material name='lonely' light='true'/>"), "No children found in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Material* material = loadFile(c.path);
        // The log stops at the failure, with no closing line about being done.
        EXPECT_EQ(output_.out, "Loading Material " + c.path + "\n" + c.message + c.path + "!\n");
        // This holds for lonely.xml too: its name and its light='true' have no effect, because a
        // root without children gives the default material.
        EXPECT_EQ(material->name, "unnamed");
        EXPECT_FALSE(material->light);
        EXPECT_EQ(material->program, nullptr);
        EXPECT_TRUE(material->uniforms.empty());
        EXPECT_TRUE(material->textures.empty());
    }
    // Each came back as the caller's own, none was kept.
    EXPECT_EQ(unregistered_.size(), std::size(cases));
    EXPECT_TRUE(manager_->materials.empty());
}

TEST_F(MaterialManagerTest, RootAttributes) {
    const std::string warnLight = "XML::ParseBool(): Warning: Empty property light, returning false!\n";
    const std::string warnTransparent = "XML::ParseBool(): Warning: Empty property transparent, returning false!\n";
    // A name ends at its first space, so 'my material' becomes my, and an empty or absent one
    // becomes unnamed. Flags accept true in any mix of case. Other words such as 1 or yes count as
    // false without a warning, while an absent flag is false with one.
    const struct {
        const char* attributes;
        const char* name;
        bool light;
        bool transparent;
        std::string warnings;
    } cases[] = {
        {"name='my material' light='TRUE' transparent='True'", "my", true, true, ""},
        {"name='glass' light='1' transparent='yes'", "glass", false, false, ""},
        {"name='' transparent='true'", "unnamed", false, true, warnLight},
        {"", "unnamed", false, false, warnLight + warnTransparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string path = dir_.path("material.xml");
        // The empty color element is there because a root without children would be rejected
        // before its attributes counted.
        Material* material = load(std::string("<m ") + c.attributes + "><color/></m>");
        EXPECT_EQ(material->name, c.name);
        EXPECT_EQ(material->light, c.light);
        EXPECT_EQ(material->transparent, c.transparent);
        EXPECT_EQ(output_.out,
                  "Loading Material " + path + "\n" + c.warnings + "Done loading Material from " + path + "\n");
    }
}

TEST_F(MaterialManagerTest, ColoursTakeOneNumberEachAndTheLastElementWins) {
    // Four numbers in ambient still set only the first component: 0.5, then the default 0.2. The
    // second element overrides diffuse, 0.1 becoming 0.6, but leaves ambient alone because it does
    // not mention it. Text that is no number gives 0.
    Material* material = load(
        "<m light='true' transparent='false'>"
        "<color ambient='0.5 0.5 0.5 1' diffuse='0.1'/>"
        "<color diffuse='0.6' specular='junk' shininess='20'/>"
        "</m>");
    EXPECT_EQ(material->ambient[0], 0.5f);
    EXPECT_EQ(material->ambient[1], 0.2f);
    EXPECT_EQ(material->ambient[3], 1.0f);
    EXPECT_EQ(material->diffuse[0], 0.6f);
    EXPECT_EQ(material->specular[0], 0.0f);
    EXPECT_EQ(material->shininess, 20.0f);
}

TEST_F(MaterialManagerTest, GeometryParametersAndWarnings) {
    // An easily recognised limit: the cases expect 7 wherever maxverts is absent or 0, and 6 where
    // the script asks for it.
    manager_->maxGeometryShaderOutVertices = 7;
    const std::string inputWarning = "unsupported input primitive type, defaulting to triangles\n";
    const std::string outputWarning = "unsupported output primitive type, defaulting to triangle_strip\n";
    // An unknown or absent primitive type falls back to triangles for input and triangle_strip for
    // output, each with its own warning. GL_QUADS is a real GL type but no accepted input here.
    // The last case, with no attributes, gets both warnings, input first.
    const struct {
        const char* attributes;
        GLint verticesOut;
        GLint input;
        GLint output;
        std::string warnings;
    } cases[] = {
        {"input='GL_POINTS' output='GL_LINE_STRIP' maxverts='6'", 6, GL_POINTS, GL_LINE_STRIP, ""},
        {"input='GL_LINES' output='GL_POINTS'", 7, GL_LINES, GL_POINTS, ""},
        {"input='GL_TRIANGLES' output='GL_TRIANGLE_STRIP' maxverts='0'", 7, GL_TRIANGLES, GL_TRIANGLE_STRIP, ""},
        {"input='GL_QUADS' output='GL_TRIANGLE_STRIP'", 7, GL_TRIANGLES, GL_TRIANGLE_STRIP, inputWarning},
        {"input='GL_LINES'", 7, GL_LINES, GL_TRIANGLE_STRIP, outputWarning},
        {"", 7, GL_TRIANGLES, GL_TRIANGLE_STRIP, inputWarning + outputWarning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Without a source the element still sets the program's parameters.
        Material* material = load(std::string("<m light='false' transparent='false'><shader><geometry ") +
                                  c.attributes + "/></shader></m>");
        ASSERT_NE(material->program, nullptr);
        EXPECT_EQ(material->program->geometryVerticesOut, c.verticesOut);
        EXPECT_EQ(material->program->geometryInputType, c.input);
        EXPECT_EQ(material->program->geometryOutputType, c.output);
        // Compares only the text before any line about destroying something. Without such a line
        // find gives npos, and substr returns the whole text.
        EXPECT_EQ(output_.err.substr(0, output_.err.find("Destroying")), c.warnings);
        EXPECT_FALSE(contains(output_.out, "Adding Shader"));
    }
    // An element without a source creates no shader object, so after six loads the list is still
    // empty.
    EXPECT_TRUE(manager_->shaderObjects.empty());
}

TEST_F(MaterialManagerTest, TexturesAndTheirSamplers) {
    const std::string first = dir_.write("first.png", encodeImage(ImageFormat::Png, 2, 2, 4));
    const std::string second = dir_.write("second.tga", encodeImage(ImageFormat::Tga, 2, 2, 1));
    // Four bytes with no image behind them: the file opens but cannot be decoded, unlike
    // missing.png, which cannot be opened at all.
    const std::string cut = dir_.write("cut.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
    Material* material = load("<m light='false' transparent='false'>"
                              "<texture source='external' name='lightmap'/>"
                              "<texture source='" + first + "' name='base'/>"
                              "<texture source='" + dir_.path("missing.png") + "' name='lost'/>"
                              "<texture source='" + cut + "' name='broken'/>"
                              "<texture source='" + second + "' name='detail'/>"
                              "</m>");
    // Of five elements, the external, missing and broken ones give no texture, which leaves base
    // and detail.
    EXPECT_EQ(material->textures.size(), 2u);
    // Samplers keep the order of the script and come before the standard bindings. A texture that
    // failed to load leaves no sampler, so lost and broken do not appear.
    EXPECT_EQ(uniformNames(*material), (std::vector<std::string>{"base", "detail", "time", "frame", "campos",
                                                                  "manip_x", "manip_y", "divs", "refraction",
                                                                  "turbulence"}));
    EXPECT_EQ(textures_.textures.size(), 2u);
    EXPECT_TRUE(contains(output_.out, "TextureManager: Loading Texture " + dir_.path("missing.png") +
                                          ", could not load: cannot open file\n"));
    // The word external is a marker and must not be treated as a file to load.
    EXPECT_FALSE(contains(output_.out, "external"));
}

TEST_F(MaterialManagerTest, BrokenAndMissingShadersStayOutOfTheProgram) {
    const std::string missing = dir_.path("missing.frag");
    const std::string broken = testDataPath("broken.frag");
    // One shader that works, one whose file is missing, one that does not compile and one element
    // with no source. None of the last three may keep the first from being linked.
    Material* material = load("<m light='false' transparent='false'><shader>"
                              "<vertex source='" + testDataPath("standard.vert") + "'/>"
                              "<fragment source='" + missing + "'/>"
                              "<fragment source='" + broken + "'/>"
                              "<vertex/>"
                              "</shader></m>");
    const std::string retry =
        "**warning** please compile program before adding object! trying to compile now...\n...compile ERROR!\n";
    // For the missing file the retry warning follows at once, as there was no source to compile.
    // The broken one prints a compiler log first.
    EXPECT_TRUE(contains(output_.out, "Adding Shader from source " + missing + "\n" + retry));
    EXPECT_TRUE(contains(output_.out, "Adding Shader from source " + broken + "\nShader Compiler log:\n"));
    ASSERT_NE(material->program, nullptr);
    EXPECT_EQ(material->program->objects.size(), 1u);
    EXPECT_TRUE(material->program->linked);
    // Three and not four, because the vertex element without a source made no object.
    EXPECT_EQ(manager_->shaderObjects.size(), 3u);  // owned even when left out
}

TEST_F(MaterialManagerTest, ALaterShaderElementReplacesTheProgram) {
    Material* material = load("<m light='false' transparent='false'>" + kStandardShader + kStandardShader + "</m>");
    ASSERT_NE(material->program, nullptr);
    EXPECT_TRUE(material->program->linked);
    // Two shader elements with two objects each. The objects of the replaced program stay with the
    // manager until destroy.
    EXPECT_EQ(manager_->shaderObjects.size(), 4u);
    // The first program is deleted during the load, when the second takes its place; otherwise it
    // would leak.
    EXPECT_EQ(output_.err.rfind("Destroying Shader Program ", 0), 0u) << output_.err;
}

TEST_F(MaterialManagerTest, DestroyDeletesMaterialsThenShaderObjects) {
    Material* shaded = load("<m name='a' light='false' transparent='false'>" + kStandardShader + "</m>");
    load("<m name='b' light='false' transparent='false'><color/></m>");
    // The handles are read before destroy, which deletes the objects that hold them.
    const std::string program = std::to_string(shaded->program->handle);
    // The list keeps loading order, so the front is the vertex shader and the back the fragment
    // shader.
    const std::string vert = std::to_string(manager_->shaderObjects.front()->handle);
    const std::string frag = std::to_string(manager_->shaderObjects.back()->handle);

    Output first = capture([&] { manager_->destroy(); });
    // A program detaches its shader objects as it goes, so every material must be gone before the
    // first object is deleted. Material b has no program and prints a single line.
    EXPECT_EQ(first.err, "Destroying MaterialManager\nMM: Destroying Materials\n"
                         "Destroying Material a\nDestroying Shader Program " + program + "\n"
                         "    Detaching Shaderobject " + vert + "\n    Detaching Shaderobject " + frag + "\n"
                         "Destroying Material b\n"
                         "MM: Destroying ShaderObjects\n"
                         "Destroying Vertex shader " + vert + "\nDestroying Fragment shader " + frag + "\n");
    EXPECT_TRUE(manager_->materials.empty());
    EXPECT_TRUE(manager_->shaderObjects.empty());
    EXPECT_EQ(gltest::drainGLErrors(), 0);

    // A second call finds both lists empty and prints its headings alone. TearDown depends on
    // this, as it calls destroy once more.
    Output second = capture([&] { manager_->destroy(); });
    EXPECT_EQ(second.err, "Destroying MaterialManager\nMM: Destroying Materials\nMM: Destroying ShaderObjects\n");
}

TEST_F(MaterialManagerTest, ExternalEntitiesNeverReachTheMaterial) {
    const std::string secret = "TOP-SECRET-TEXT";
    const std::string secretFile = dir_.write("secret.txt", secret);
    // This DTD reads the file into one entity and wraps it in another named leak. Because leak is
    // then an ordinary internal entity, XML allows it inside an attribute.
    const std::string dtd = dir_.write("evil.dtd", "<!ENTITY % file SYSTEM 'file://" + secretFile +
                                                       "'>\n<!ENTITY % wrap \"<!ENTITY leak '%file;'>\">\n%wrap;\n");
    // Two ways for a document to ask for another file's text: through an external DTD, and through
    // an external entity declared in the script itself.
    const std::string scripts[] = {
        "<!DOCTYPE m SYSTEM 'file://" + dtd + "'><m name='&leak;'><color/></m>",
        "<!DOCTYPE m [<!ENTITY xxe SYSTEM 'file://" + secretFile + "'>]><m name='&xxe;'><color/></m>",
    };
    for (const std::string& script : scripts) {
        Material* material = load(script);
        // The test does not say whether such a script loads or falls back to the default material.
        // It only requires that the text stays out of the name and out of both output streams,
        // where a parser message might quote it.
        EXPECT_FALSE(contains(material->name, secret));
        EXPECT_FALSE(contains(output_.out, secret));
        EXPECT_FALSE(contains(output_.err, secret));
    }
}

}  // namespace

/*
 * Feeds XML text to the material script parser and checks the plain structure it gives back,
 * without creating a material. The first tests cover the small readers that turn attribute text
 * into strings, numbers and booleans; the later ones run whole documents through them and look at
 * status, flags and the ordered list of elements. Unusable values fall back to defaults, while
 * unusable documents are told apart by their status. The last tests make sure that entities in a
 * script can neither bring in other files nor grow without bound.
 */
#include "renderer/materialscript.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <string>

#include "renderer/materialmanager.h"
#include "scratchdir.h"

namespace {

// libxml2 takes its strings as unsigned char. This changes the pointer's type alone, so null stays
// null, which the null cases below rely on.
const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// The length is passed along, so the parser need not look for a closing zero; no file is involved.
MaterialScript parse(const std::string& xml) {
    return parseMaterialScript(xml.data(), xml.size());
}

// The value handed in doubles as the default: it is overwritten only when the text starts with a
// usable token, after any blanks. Each case therefore begins with a value that no successful read
// in its table gives, so "kept" and "read" cannot be confused.
TEST(MaterialScriptTokens, ReadOneTokenOrKeepTheValue) {
    struct StringCase {
        const char* text;
        const char* expected;
    };
    const StringCase strings[] = {
        {"my material", "my"}, {"  padded  ", "padded"}, {"", "unnamed"}, {"   ", "unnamed"}, {nullptr, "unnamed"},
    };
    for (const StringCase& c : strings) {
        std::string value = "unnamed";
        parseValue(x(c.text), value);
        // The null text is replaced for the message, because streaming a null char pointer is
        // undefined.
        EXPECT_EQ(value, c.expected) << (c.text ? c.text : "(null)");
    }

    struct IntCase {
        const char* text;
        int32_t expected;
    };
    // Digits are read up to the first other character, so " 12abc" gives 12. 99999999999 is above
    // the int32_t maximum of 2147483647 and leaves the value alone; it is neither wrapped nor cut
    // to the limit.
    const IntCase ints[] = {
        {"6", 6}, {" 12abc", 12}, {"-3", -3}, {"abc", 99}, {"", 99}, {"99999999999", 99},
    };
    for (const IntCase& c : ints) {
        int32_t value = 99;
        parseValue(x(c.text), value);
        EXPECT_EQ(value, c.expected) << c.text;
    }

    struct FloatCase {
        const char* text;
        float expected;
    };
    // Only the first number of a list is taken. 1e999 is too large for a float and keeps the old
    // value instead of becoming infinite. The expected numbers have exact binary forms, so
    // comparing with EXPECT_EQ holds.
    const FloatCase floats[] = {
        {"0.5 0.5 0.5 1", 0.5f}, {"2", 2.0f}, {"-1.25x", -1.25f}, {"x", 7.0f}, {" ", 7.0f}, {"1e999", 7.0f},
    };
    for (const FloatCase& c : floats) {
        float value = 7.0f;
        parseValue(x(c.text), value);
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

// The whole text is compared without trimming, so the leading blank in " true" makes it false,
// unlike the token readers, which skip blanks.
TEST(MaterialScriptTokens, BooleansAreTrueOnlyForTrueInAnyCase) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {"1", false},     {"yes", false},
        {"", false},    {" true", false}, {"false", false}, {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(boolFromText(x(c.text)), c.expected) << (c.text ? c.text : "(null)");
}

TEST(MaterialScriptTokens, ParseBoolWarnsOnlyWhenTheAttributeIsAbsent) {
    // The element belongs to no document, so nothing else frees it and the test does so at its
    // end.
    xmlNodePtr element = xmlNewNode(nullptr, x("material"));
    xmlSetProp(element, x("light"), x("TRUE"));
    xmlSetProp(element, x("transparent"), x("1"));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(XML::ParseBool("light", element));
    EXPECT_FALSE(XML::ParseBool("transparent", element));
    // "1" reads as false but the attribute is there, so it causes no warning; only a missing one
    // does.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(XML::ParseBool("shiny", element));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "XML::ParseBool(): Warning: Empty property shiny, returning false!\n");
    xmlFreeNode(element);
}

// One document with most features at once. The comment, the capitalised Texture, the tessellation
// stage and the unknown element must vanish without a trace, and what remains must keep its order,
// since textures, shader and color share one list.
TEST(MaterialScriptParse, ReadsTheDocumentInOrder) {
    MaterialScript script = parse(
        "<material name='project' light='false' transparent='TRUE'>\n"
        "  <!-- comments and unknown elements are ignored -->\n"
        "  <texture source='external' name='lightmap'/>\n"
        "  <Texture source='wrong-case.tga' name='x'/>\n"
        "  <texture source='textures/base.tga' name='base'/>\n"
        "  <shader>\n"
        "    <vertex source='shaders/project.vert'/>\n"
        "    <tessellation source='ignored.glsl'/>\n"
        "    <geometry source='shaders/project.geom' input='GL_TRIANGLES' output='GL_TRIANGLE_STRIP' "
        "maxverts='6'/>\n"
        "    <fragment source='shaders/project.frag'/>\n"
        "  </shader>\n"
        "  <unknown/>\n"
        "  <color ambient='0.5 0.5 0.5 1' diffuse='0.8' specular='none' shininess='12'/>\n"
        "</material>\n");

    ASSERT_EQ(script.status, ScriptStatus::Ok);
    EXPECT_EQ(script.name, "project");
    // Presence and value are kept apart: light='false' is present and false, which differs from a
    // script that does not mention light at all.
    EXPECT_TRUE(script.lightPresent);
    EXPECT_FALSE(script.light);
    EXPECT_TRUE(script.transparentPresent);
    EXPECT_TRUE(script.transparent);

    ASSERT_EQ(script.elements.size(), 4u);
    EXPECT_EQ(script.elements[0].kind, ScriptElement::Kind::Texture);
    EXPECT_EQ(script.elements[0].texture.source, "external");
    EXPECT_EQ(script.elements[0].texture.sampler, "lightmap");
    EXPECT_EQ(script.elements[1].texture.source, "textures/base.tga");
    EXPECT_EQ(script.elements[1].texture.sampler, "base");

    const ScriptElement& shader = script.elements[2];
    ASSERT_EQ(shader.kind, ScriptElement::Kind::Shader);
    // Three stages remain of the four written, so the geometry stage moves up to index 1.
    ASSERT_EQ(shader.stages.size(), 3u);
    EXPECT_EQ(shader.stages[0].kind, ShaderKind::Vertex);
    EXPECT_EQ(shader.stages[0].source, "shaders/project.vert");
    EXPECT_EQ(shader.stages[1].kind, ShaderKind::Geometry);
    EXPECT_EQ(shader.stages[1].inputType, GL_TRIANGLES);
    EXPECT_TRUE(shader.stages[1].inputSupported);
    EXPECT_EQ(shader.stages[1].outputType, GL_TRIANGLE_STRIP);
    EXPECT_TRUE(shader.stages[1].outputSupported);
    EXPECT_EQ(shader.stages[1].maxVertices, 6);
    EXPECT_EQ(shader.stages[2].kind, ShaderKind::Fragment);

    const ColorScript& color = script.elements[3].color;
    ASSERT_EQ(script.elements[3].kind, ScriptElement::Kind::Color);
    // Colors are single numbers here: of "0.5 0.5 0.5 1" the first is kept and the rest ignored.
    EXPECT_EQ(color.ambient, 0.5f);
    EXPECT_EQ(color.diffuse, 0.8f);
    // "none" is no number and leaves the value empty, just as the missing emission attribute does.
    EXPECT_FALSE(color.specular.has_value());
    EXPECT_FALSE(color.emission.has_value());
    EXPECT_EQ(color.shininess, 12.0f);
}

// An empty name becomes "unnamed", while a missing source or sampler stays an empty string. The
// elements are still added, so it is left to the user of the script to deal with an empty source.
TEST(MaterialScriptParse, AbsentAttributesFallBack) {
    MaterialScript script = parse("<m name=''><texture/><shader><vertex/></shader></m>");
    ASSERT_EQ(script.status, ScriptStatus::Ok);
    EXPECT_EQ(script.name, "unnamed");
    EXPECT_FALSE(script.lightPresent);
    EXPECT_FALSE(script.transparentPresent);
    ASSERT_EQ(script.elements.size(), 2u);
    EXPECT_EQ(script.elements[0].texture.source, "");
    EXPECT_EQ(script.elements[0].texture.sampler, "");
    ASSERT_EQ(script.elements[1].stages.size(), 1u);
    EXPECT_EQ(script.elements[1].stages[0].source, "");
}

TEST(MaterialScriptParse, GeometryPrimitivesAndVertexCounts) {
    // Names are matched exactly, so 'gl_points' is refused. Input and output have separate lists:
    // GL_LINES is good as input but not as output. A refused name falls back to GL_TRIANGLES or
    // GL_TRIANGLE_STRIP with its flag false, so a caller must read the flag to tell a fallback
    // from a choice. A maxverts that is missing, 0 or not a number gives 0.
    const struct {
        const char* attributes;
        GLint input;
        bool inputSupported;
        GLint output;
        bool outputSupported;
        int32_t maxVertices;
    } cases[] = {
        {"input='GL_POINTS' output='GL_POINTS' maxverts='4'", GL_POINTS, true, GL_POINTS, true, 4},
        {"input='GL_LINES' output='GL_LINE_STRIP'", GL_LINES, true, GL_LINE_STRIP, true, 0},
        {"input='GL_LINES_ADJACENCY_EXT' output='GL_TRIANGLE_STRIP' maxverts='0'", GL_LINES_ADJACENCY_EXT, true,
         GL_TRIANGLE_STRIP, true, 0},
        {"input='GL_TRIANGLES_ADJACENCY_EXT' output='GL_TRIANGLE_STRIP' maxverts='x'",
         GL_TRIANGLES_ADJACENCY_EXT, true, GL_TRIANGLE_STRIP, true, 0},
        {"input='GL_QUADS' output='GL_TRIANGLES'", GL_TRIANGLES, false, GL_TRIANGLE_STRIP, false, 0},
        {"input='gl_points' output='GL_LINES'", GL_TRIANGLES, false, GL_TRIANGLE_STRIP, false, 0},
        {"", GL_TRIANGLES, false, GL_TRIANGLE_STRIP, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        MaterialScript script =
            parse(std::string("<m><shader><geometry source='g.geom' ") + c.attributes + "/></shader></m>");
        // These stop the test before the indexing below could run past an empty list.
        ASSERT_EQ(script.elements.size(), 1u);
        ASSERT_EQ(script.elements[0].stages.size(), 1u);
        const ShaderStageScript& stage = script.elements[0].stages[0];
        EXPECT_EQ(stage.inputType, c.input);
        EXPECT_EQ(stage.inputSupported, c.inputSupported);
        EXPECT_EQ(stage.outputType, c.output);
        EXPECT_EQ(stage.outputSupported, c.outputSupported);
        EXPECT_EQ(stage.maxVertices, c.maxVertices);
    }
}

TEST(MaterialScriptParse, UnusableDocumentsReportWhy) {
    // Text that is not well-formed XML counts as not opened, and so does a declaration without a
    // root element. NoChildren is for a sound root with nothing inside. The last case shows that
    // any child node counts, even a comment, so Ok does not promise that there are elements.
    const struct {
        const char* xml;
        ScriptStatus status;
    } cases[] = {
        {"", ScriptStatus::CouldNotOpen},
        {"not xml at all", ScriptStatus::CouldNotOpen},
        {"<material name='x'>", ScriptStatus::CouldNotOpen},
        {"<material><texture></material>", ScriptStatus::CouldNotOpen},
        {"<?xml version='1.0'?>", ScriptStatus::CouldNotOpen},
        {"<material name='only root'/>", ScriptStatus::NoChildren},
        {"<!-- before --><material></material>", ScriptStatus::NoChildren},
        {"<material><!-- a comment is a child --></material>", ScriptStatus::Ok},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.xml).status, c.status) << c.xml;
}

TEST(MaterialScriptParse, ReadsOnlyRegularFiles) {
    ScratchDir dir;
    const std::string good = dir.write("good.xml", "<m name='fine'><color diffuse='1'/></m>");
    EXPECT_EQ(readMaterialScript(good).name, "fine");
    // Opening a pipe that nobody writes to normally blocks, so a reader that does not refuse it
    // would hang this test instead of failing it.
    const std::string unusable[] = {dir.path("missing.xml"), dir.path(""), dir.fifo("pipe.xml")};
    for (const std::string& path : unusable) EXPECT_EQ(readMaterialScript(path).status, ScriptStatus::CouldNotOpen);
}

// Scripts come from a data folder anyone may fill: nothing a script names
// outside itself may reach the material.
TEST(MaterialScriptParse, ExternalEntitiesAndDtdsAreNotLoaded) {
    ScratchDir dir;
    // A marker that appears nowhere in the documents themselves, so finding it in a script proves
    // that the file was read.
    const std::string secret = "SECRET-CONTENT";
    const std::string secretFile = dir.write("secret.txt", secret);
    // The classic wrapper: a parameter entity pulls the file into the text of
    // an internal entity, which an attribute could then expand.
    const std::string dtd = dir.write("evil.dtd",
                                      "<!ENTITY % file SYSTEM 'file://" + secretFile + "'>\n"
                                      "<!ENTITY % wrap \"<!ENTITY leak '%file;'>\">\n"
                                      "%wrap;\n");

    // The ways in that are tried: an external entity in an attribute, one in element text, a DTD
    // named by the doctype, the same DTD pulled in by a parameter entity, and an entity fetched
    // over the network. The status is not checked, since refusing the document is as good as
    // reading it without the entity.
    const std::string documents[] = {
        "<!DOCTYPE m [<!ENTITY xxe SYSTEM 'file://" + secretFile + "'>]>"
        "<m name='&xxe;'><texture source='a' name='&xxe;'/></m>",
        "<!DOCTYPE m [<!ENTITY xxe SYSTEM 'file://" + secretFile + "'>]>"
        "<m name='n'><texture source='a' name='s'>&xxe;</texture><color diffuse='1'/></m>",
        "<!DOCTYPE m SYSTEM 'file://" + dtd + "'><m name='&leak;'><color diffuse='1'/></m>",
        "<!DOCTYPE m [<!ENTITY % ext SYSTEM 'file://" + dtd + "'> %ext;]><m name='&leak;'><color/></m>",
        "<!DOCTYPE m [<!ENTITY net SYSTEM 'http://127.0.0.1:9/x'>]><m name='&net;'><color/></m>",
    };
    for (const std::string& xml : documents) {
        SCOPED_TRACE(xml);
        // Each document is read both from memory and from a file, so parser options missing on
        // just one of the two paths would show.
        for (const MaterialScript& script : {parse(xml), readMaterialScript(dir.write("evil.xml", xml))}) {
            EXPECT_EQ(script.name.find(secret), std::string::npos);
            for (const ScriptElement& element : script.elements) {
                // The texture fields exist on elements of every kind, so they can be looked at
                // without checking the kind first.
                EXPECT_EQ(element.texture.sampler.find(secret), std::string::npos);
                EXPECT_EQ(element.texture.source.find(secret), std::string::npos);
            }
        }
    }
}

TEST(MaterialScriptParse, EntityExpansionBombIsRefused) {
    std::string xml = "<!DOCTYPE m [<!ENTITY a0 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
    // Each entity holds ten references to the one before. The document stays small, but a11 would
    // expand to 10^11 copies of a0, far more than memory can hold.
    for (int i = 1; i < 12; ++i) {
        std::string previous = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k) body += previous;
        xml += "<!ENTITY a" + std::to_string(i) + " '" + body + "'>";
    }
    xml += "]><m name='&a11;'><color/></m>";
    MaterialScript script = parse(xml);
    // Two levels of expansion, a hundred copies of a0, would already exceed this limit. The status
    // is left open, so a script with a default or empty name passes.
    EXPECT_LT(script.name.size(), 1000u);
}

}  // namespace

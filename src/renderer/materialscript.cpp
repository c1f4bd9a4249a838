/*
 * Turns XML text into plain script values: libxml2 builds a tree from a file's or a caller's
 * bytes, describe walks the children of the document element, and a small reader fills in each
 * kind it knows. Both entry points end in describe, so a file and a memory block with the same
 * bytes give the same script. Failure shows in the status alone, and an absent or unreadable
 * attribute leaves the field's default standing. Everything kept is copied out of the tree before
 * the document is freed.
 */
#include "renderer/materialscript.h"

#include <libxml/parser.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "system/text.h"
#include "system/vfs.h"

namespace {

// No network, no entity substitution, no external DTD, no size limits lifted:
// XML_PARSE_NOENT, XML_PARSE_DTDLOAD and XML_PARSE_HUGE stay off. Blank text
// nodes are dropped as they always were for these scripts.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// One deleter for both libxml2 allocations: attribute text has to go back through xmlFree, a whole
// tree through xmlFreeDoc. The overload is picked by the pointer type.
struct FreeXml {
    void operator()(xmlChar* text) const { xmlFree(text); }
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlText = std::unique_ptr<xmlChar, FreeXml>;
using XmlDoc = std::unique_ptr<xmlDoc, FreeXml>;

// Null when the attribute is absent. xmlGetProp returns a fresh copy, owned by the result; a
// temporary passed on with get() lives until the end of that full expression, long enough for
// parseValue.
XmlText attribute(xmlNodePtr element, const char* name) {
    return XmlText(xmlGetProp(element, reinterpret_cast<const xmlChar*>(name)));
}

// The node type is checked as well as the name, since text and comment nodes sit in the same child
// lists. The match is case-sensitive.
bool isElement(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// True when the text held a value of the type; value is untouched otherwise.
template <typename T>
bool extract(const xmlChar* text, T& value) {
    if (!text) return false;
    std::istringstream in(reinterpret_cast<const char*>(text));
    T read{};
    // Reads into a local because a failed numeric extraction writes to its target (zero, or the
    // type's limit on overflow). For an int32_t, "12abc" gives 12, while "99999999999" fails and
    // leaves value alone.
    if (!(in >> read)) return false;
    value = read;
    return true;
}

// Unlike parseValue this overwrites value every time: an absent attribute gives false, and present
// tells it apart from a written "false". The whole text is compared, so " true" with a leading
// space is false.
void readBool(xmlNodePtr element, const char* name, bool& value, bool& present) {
    XmlText text = attribute(element, name);
    present = text != nullptr;
    value = boolFromText(text.get());
}

void readStage(xmlNodePtr element, ShaderKind kind, ShaderStageScript& stage) {
    stage.kind = kind;
    parseValue(attribute(element, "source").get(), stage.source);
    // Vertex and fragment stages stop here and keep the geometry defaults, with both supported
    // flags false; those flags mean something for geometry stages only.
    if (kind != ShaderKind::Geometry) return;
    parseValue(attribute(element, "maxverts").get(), stage.maxVertices);
    std::string input, output;
    parseValue(attribute(element, "input").get(), input);
    parseValue(attribute(element, "output").get(), output);
    // An absent attribute leaves the name empty, which matches no primitive and so takes the same
    // fallback as an unknown name.
    stage.inputSupported = geometryInputFromName(input, stage.inputType);
    if (!stage.inputSupported) stage.inputType = GL_TRIANGLES;
    stage.outputSupported = geometryOutputFromName(output, stage.outputType);
    if (!stage.outputSupported) stage.outputType = GL_TRIANGLE_STRIP;
}

// Appends a stage for each matching child, so a repeated kind is kept twice and the order is that
// of the document. Other children are passed over.
void readShader(xmlNodePtr shader, ScriptElement& element) {
    static const struct {
        const char* name;
        ShaderKind kind;
    } stageKinds[] = {
        {"vertex", ShaderKind::Vertex}, {"fragment", ShaderKind::Fragment}, {"geometry", ShaderKind::Geometry}};
    for (xmlNodePtr child = shader->children; child; child = child->next) {
        for (const auto& stageKind : stageKinds) {
            if (!isElement(child, stageKind.name)) continue;
            ShaderStageScript stage;
            readStage(child, stageKind.kind, stage);
            element.stages.push_back(stage);
        }
    }
}

void readColor(xmlNodePtr color, ColorScript& out) {
    // The table holds references into out, so it is built on each call instead of being static,
    // and writing through a const entry still changes the caller's colour.
    const struct {
        const char* name;
        std::optional<float>& value;
    } fields[] = {
        {"ambient", out.ambient},   {"diffuse", out.diffuse},     {"specular", out.specular},
        {"emission", out.emission}, {"shininess", out.shininess},
    };
    for (const auto& field : fields) {
        float value = 0.0f;
        // Assigned only after a successful read, so a written "0" stays distinct from an absent
        // attribute, which leaves the optional empty.
        if (extract(attribute(color, field.name).get(), value)) field.value = value;
    }
}

MaterialScript describe(xmlDocPtr doc) {
    MaterialScript script;
    if (!doc) return script;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) {
        script.status = ScriptStatus::NoRootElement;
        return script;
    }
    // Counts nodes of every type: an empty root stops here, but one holding just a comment passes
    // and yields Ok with no elements.
    if (!root->children) {
        script.status = ScriptStatus::NoChildren;
        return script;
    }
    script.status = ScriptStatus::Ok;
    parseValue(attribute(root, "name").get(), script.name);
    readBool(root, "light", script.light, script.lightPresent);
    readBool(root, "transparent", script.transparent, script.transparentPresent);

    for (xmlNodePtr child = root->children; child; child = child->next) {
        ScriptElement element;
        if (isElement(child, "texture")) {
            element.kind = ScriptElement::Kind::Texture;
            parseValue(attribute(child, "source").get(), element.texture.source);
            parseValue(attribute(child, "name").get(), element.texture.sampler);
        } else if (isElement(child, "shader")) {
            element.kind = ScriptElement::Kind::Shader;
            readShader(child, element);
        } else if (isElement(child, "color")) {
            element.kind = ScriptElement::Kind::Color;
            readColor(child, element.color);
        } else {
            // Comments, text and unknown elements are skipped without a trace in the result.
            continue;
        }
        script.elements.push_back(std::move(element));
    }
    return script;
}

}  // namespace

MaterialScript readMaterialScript(const std::string& path) {
    // Through the search path: the working directory's data/scripts first,
    // then the game folders and archives.
    std::vector<uint8_t> bytes;
    // xmlReadMemory takes its length as an int, so larger files are refused before the cast below
    // could wrap. They get the same CouldNotOpen status as an unreadable file.
    if (vfsReadFile(path, bytes) != VfsStatus::Ok || bytes.empty() || bytes.size() > size_t(INT_MAX))
        return MaterialScript();
    xmlInitParser();
    XmlDoc doc(xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                             path.c_str(), nullptr, kParseOptions));
    return describe(doc.get());
}

MaterialScript parseMaterialScript(const char* data, size_t size) {
    if (!data || size == 0 || size > size_t(INT_MAX)) return MaterialScript();
    xmlInitParser();
    // The name only labels the document; no such file is opened.
    XmlDoc doc(xmlReadMemory(data, static_cast<int>(size), "memory.xml", nullptr, kParseOptions));
    return describe(doc.get());
}

// Extraction stops at whitespace: "wood floor.png" yields "wood".
void parseValue(const xmlChar* text, std::string& value) {
    extract(text, value);
}

void parseValue(const xmlChar* text, int32_t& value) {
    extract(text, value);
}

void parseValue(const xmlChar* text, float& value) {
    extract(text, value);
}

bool boolFromText(const xmlChar* text) {
    if (!text) return false;
    return lower(reinterpret_cast<const char*>(text)) == "true";
}

// Names match exactly, case included; on false, type is left as it was and the caller picks the
// fallback.
bool geometryInputFromName(const std::string& name, GLint& type) {
    static const struct {
        const char* name;
        GLint type;
    } inputs[] = {
        {"GL_POINTS", GL_POINTS},
        {"GL_LINES", GL_LINES},
        {"GL_TRIANGLES", GL_TRIANGLES},
        {"GL_LINES_ADJACENCY_EXT", GL_LINES_ADJACENCY_EXT},
        {"GL_TRIANGLES_ADJACENCY_EXT", GL_TRIANGLES_ADJACENCY_EXT},
    };
    for (const auto& input : inputs) {
        if (name == input.name) {
            type = input.type;
            return true;
        }
    }
    return false;
}

bool geometryOutputFromName(const std::string& name, GLint& type) {
    static const struct {
        const char* name;
        GLint type;
    } outputs[] = {
        {"GL_POINTS", GL_POINTS},
        {"GL_LINE_STRIP", GL_LINE_STRIP},
        {"GL_TRIANGLE_STRIP", GL_TRIANGLE_STRIP},
    };
    for (const auto& output : outputs) {
        if (name == output.name) {
            type = output.type;
            return true;
        }
    }
    return false;
}

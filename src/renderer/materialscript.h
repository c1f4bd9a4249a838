// A material script read into plain values, without any GL call. The
// material manager builds the Material from this description and prints its
// log lines in the order the values appear; tests and the fuzzer call the
// parser directly.
//
// Scripts come from the user's data folder and may be hostile: parsing never
// reaches the network, never loads an external entity or an external DTD,
// and libxml2's own error printing is silenced (the caller prints one line).
#pragma once

#include <GL/glew.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "renderer/shaderkind.h"

enum class ScriptStatus {
    Ok,
    CouldNotOpen,   // unreadable or not well-formed
    NoRootElement,
    NoChildren,     // the document element has no child nodes at all
};

// One "vertex", "fragment" or "geometry" element of a "shader".
struct ShaderStageScript {
    ShaderKind kind = ShaderKind::None;
    std::string source;  // empty: the element yields no usable object
    // Geometry elements only.
    GLint inputType = GL_TRIANGLES;
    GLint outputType = GL_TRIANGLE_STRIP;
    int32_t maxVertices = 0;         // 0: the driver's maximum
    bool inputSupported = false;     // false: warn, then GL_TRIANGLES
    bool outputSupported = false;    // false: warn, then GL_TRIANGLE_STRIP
};

struct TextureScript {
    std::string source;   // "external": supplied by code, skipped
    std::string sampler;  // may be empty
};

// Each colour attribute carries one number: the red component.
struct ColorScript {
    std::optional<float> ambient;
    std::optional<float> diffuse;
    std::optional<float> specular;
    std::optional<float> emission;
    std::optional<float> shininess;
};

// A child of the document element that is acted on.
struct ScriptElement {
    enum class Kind { Texture, Shader, Color };
    Kind kind = Kind::Texture;
    TextureScript texture;                  // Kind::Texture
    std::vector<ShaderStageScript> stages;  // Kind::Shader, in document order
    ColorScript color;                      // Kind::Color
};

struct MaterialScript {
    ScriptStatus status = ScriptStatus::CouldNotOpen;
    std::string name = "unnamed";
    bool light = false;
    bool lightPresent = false;  // absent attributes are warned about
    bool transparent = false;
    bool transparentPresent = false;
    std::vector<ScriptElement> elements;  // in document order
};

// Only a regular file is read.
MaterialScript readMaterialScript(const std::string& path);
MaterialScript parseMaterialScript(const char* data, size_t size);

// Token readers: one extraction of the destination's type from the text. A
// string gets the first whitespace-delimited token; a number the leading
// number, trailing text ignored. Null, blank or unreadable text leaves the
// destination as it was.
void parseValue(const xmlChar* text, std::string& value);
void parseValue(const xmlChar* text, int32_t& value);
void parseValue(const xmlChar* text, float& value);

// Whether the lower-cased text is "true"; so "TRUE" is, "1" and "yes" are not.
bool boolFromText(const xmlChar* text);

// The GL primitive of the same name, or false for a name a geometry stage
// cannot take on that side.
bool geometryInputFromName(const std::string& name, GLint& type);
bool geometryOutputFromName(const std::string& name, GLint& type);

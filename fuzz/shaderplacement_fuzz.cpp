// Reads arbitrary bytes as GLSL source, as a vertex and as a fragment stage:
// the reader must end and stay inside the text whatever it holds (a NUL
// ends the text, as it does for the driver).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/shaderplacement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    vertexSourceKeepsPlacement(source.c_str());
    fragmentSourceStaysInPlace(source.c_str());
    // The text as both stages of one program, and with a second copy as a
    // second vertex stage, which is never accepted.
    const bool both = programKeepsPlacement({{ShaderKind::Vertex, source.c_str()}, {ShaderKind::Fragment, source.c_str()}});
    if (both && !vertexSourceKeepsPlacement(source.c_str())) __builtin_trap();
    if (programKeepsPlacement({{ShaderKind::Vertex, source.c_str()}, {ShaderKind::Vertex, source.c_str()}})) __builtin_trap();
    return 0;
}

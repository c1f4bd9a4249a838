// Feeds arbitrary bytes to the material script parser (from memory, as a file
// would be read). Whatever the input, the description must be usable as is:
// every string and list is walked so the sanitizer sees anything dangling.
#include <cstddef>
#include <cstdint>

#include "renderer/materialscript.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

size_t touch(const std::string& text) {
    size_t sum = 0;
    for (char c : text) sum += static_cast<unsigned char>(c);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MaterialScript script = parseMaterialScript(reinterpret_cast<const char*>(data), size);
    size_t sum = touch(script.name);
    if (script.status != ScriptStatus::Ok) require(script.elements.empty());
    for (const ScriptElement& element : script.elements) {
        sum += touch(element.texture.source) + touch(element.texture.sampler);
        for (const ShaderStageScript& stage : element.stages) {
            require(stage.kind == ShaderKind::Vertex || stage.kind == ShaderKind::Fragment ||
                    stage.kind == ShaderKind::Geometry);
            sum += touch(stage.source);
        }
    }
    volatile size_t sink = sum;
    (void)sink;
    return 0;
}

// Reads arbitrary bytes as a game's .shader file: it must end, keep every
// token within its cap and note a bounded number of problems.
#include <cstddef>
#include <cstdint>

#include "renderer/shaderfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ShaderFile file = readShaderFile(reinterpret_cast<const char*>(data), size);
    if (file.problems.size() > kMaxShaderProblems) __builtin_trap();
    for (const ShaderFileEntry& entry : file.entries) {
        if (entry.name.empty() || entry.name.size() > kMaxShaderToken || entry.image.size() > kMaxShaderToken)
            __builtin_trap();
    }
    return 0;
}

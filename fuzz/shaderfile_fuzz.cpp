// Reads arbitrary bytes as a game's .shader file: it must end, keep every
// token and count within its cap, note a bounded number of problems and
// skipped keywords, and hold only finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gameshaders/shaderfile.h"

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG; the fuzzer reports
// the trap as a crash and keeps the input.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Fails on infinities as well as NaN. The caller vouches for count, as the pointer carries no
// length.
void checkFinite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) check(std::isfinite(values[i]));
}

void checkWave(const Wave& wave) {
    const float values[] = {wave.base, wave.amp, wave.phase, wave.freq};
    checkFinite(values, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ShaderFile file = readShaderFile(reinterpret_cast<const char*>(data), size);
    check(file.problems.size() <= kMaxShaderProblems);
    check(file.shaders.size() <= kMaxShadersPerFile);
    check(file.skipped.size() <= kMaxSkippedKeywords);
    // Each entry pairs a keyword with how often it was skipped, so a count of 0 would be an entry
    // nobody caused.
    for (const auto& skipped : file.skipped)
        check(!skipped.first.empty() && skipped.first.size() <= kMaxSkippedKeywordBytes && skipped.second > 0);
    // The log line and the list must agree both ways: no line when nothing was skipped, and a line
    // as soon as one keyword was.
    check(file.skipped.empty() == skippedKeywordsLine("f", file).empty());
    for (const GameShader& shader : file.shaders) {
        check(!shader.name.empty() && shader.name.size() <= kMaxShaderToken);
        check(shader.stages.size() <= kMaxShaderStages && shader.deforms.size() <= kMaxShaderDeforms);
        check(shader.farBox.size() <= kMaxShaderToken && shader.nearBox.size() <= kMaxShaderToken);
        const float numbers[] = {shader.sort, shader.cloudHeight, shader.fogDistance};
        checkFinite(numbers, 3);
        checkFinite(shader.fogColour, 3);
        // The distance must be above zero only when fog is on; a shader without fog may keep 0,
        // but the finite check above still applies to it.
        check(!shader.fog || shader.fogDistance > 0.0f);
        for (const Deform& deform : shader.deforms) {
            check(std::isfinite(deform.spread));
            checkFinite(deform.move, 3);
            checkFinite(deform.bulge, 3);
            checkWave(deform.wave);
        }
        for (const ShaderStage& stage : shader.stages) {
            check(stage.images.size() <= kMaxAnimMapFrames && stage.tcMods.size() <= kMaxStageTexMods);
            // Holds in both directions: a stage marked as textured with no image fails, and so
            // does one that lists images with the mark unset.
            check(stage.hasTexture == !stage.images.empty());
            for (const std::string& image : stage.images) check(image.size() <= kMaxShaderToken);
            check(std::isfinite(stage.animFrequency) && std::isfinite(stage.alphaConst));
            checkFinite(stage.rgbConst, 3);
            // Reads six floats on from the start of the first vector, which relies on the vectors
            // lying back to back in memory.
            checkFinite(stage.tcGenVectors[0], 6);
            checkWave(stage.rgbWave);
            checkWave(stage.alphaWave);
            for (const TexMod& mod : stage.tcMods) {
                // All six values are checked whatever the kind of the mod, so those a shorter form
                // such as rotate does not fill must be finite too.
                checkFinite(mod.values, 6);
                checkWave(mod.wave);
            }
        }
    }
    return 0;
}

// Builds a game shader from arbitrary bytes (each byte picks an enum or a
// number, NaN, infinities and huge values among them) and runs the pass
// planner, the program generator (texts only, never compiled here) and the
// uniform list for every variant, then the CPU evaluation of the same shader.
// The texts must stay within a fixed size whatever the shader holds, the
// passes within the shader, and every uniform value finite.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gameshaders/shaderprogram.h"
#include "randomshader.h"
#include "shaderoracle.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

struct InputBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// Far above what the largest capped shader generates, far below what an
// uncapped one would.
constexpr size_t kMaxProgramText = 64 * 1024;
constexpr size_t kMaxUniforms = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputBytes in{data, size};
    GameShader shader = randomshader::shader(in);
    float time = randomshader::number(in);
    size_t total = 0;
    for (bool multipass : {false, true}) {
        std::vector<ShaderPass> passes = planShaderPasses(shader, multipass);
        require(passes.size() <= kMaxShaderStages);
        for (const ShaderPass& pass : passes) {
            require(pass.firstStage >= 0 && pass.stageCount >= 0);
            require(static_cast<size_t>(pass.firstStage + pass.stageCount) <= shader.stages.size());
            for (int variant = 0; variant < 4; ++variant) {
                ProgramVariant v;
                v.fogged = variant & 1;
                v.sky = variant & 2;
                GeneratedProgram program = generatePassProgram(shader, pass, v);
                require(program.vertexSource.size() + program.fragmentSource.size() <= kMaxProgramText);
                std::vector<ShaderUniform> uniforms = passUniforms(shader, pass, v);
                require(uniforms.size() <= kMaxUniforms);
                for (const ShaderUniform& u : uniforms) {
                    require(u.components >= 1 && u.components <= 4);
                    for (float value : u.values) require(std::isfinite(value));
                    total += u.name.size();
                }
                total += program.vertexSource.size();
            }
            Colour texels[kMaxShaderStages] = {};
            FoldResult fold = foldStages(shader, pass.firstStage, pass.stageCount, texels,
                                         static_cast<int>(kMaxShaderStages), Colour{}, time);
            total += fold.discarded;
        }
    }
    SurfacePoint point;
    for (const ShaderStage& stage : shader.stages) {
        int frame = animFrame(stage, time);
        require(frame == 0 || (frame > 0 && static_cast<size_t>(frame) < stage.images.size()));
        TexCoord st = stageTexCoord(stage, point, Vec3(1, 2, 3), time);
        total += st.s > 0.0f;
    }
    for (const Deform& d : shader.deforms) total += deformOffset(d, Vec3(1, 2, 3), Vec3(0, 0, 1), time).x > 0.0f;
    volatile size_t sink = total;
    (void)sink;
    return 0;
}

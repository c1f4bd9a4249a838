/*
 * Small calculations on already parsed values, each guarding its division or cast so that a zero,
 * negative or non-finite input still gives a usable result.
 */
#include "gameshaders/shadereval.h"

#include <cmath>

int animFrame(const ShaderStage& stage, float time) {
    size_t n = stage.images.size();
    if (n == 0 || !(stage.animFrequency > 0.0f)) return 0;
    double v = std::floor(static_cast<double>(time) * static_cast<double>(stage.animFrequency));
    if (!std::isfinite(v)) return 0;
    double frame = std::fmod(v, static_cast<double>(n));
    // fmod keeps the sign: with 4 frames, v = -1 gives -1, which becomes frame 3.
    if (frame < 0.0) frame += static_cast<double>(n);
    int f = static_cast<int>(frame);
    return f >= 0 && static_cast<size_t>(f) < n ? f : 0;
}

TexGen stageTexGen(const ShaderStage& stage) {
    if (stage.source == StageImage::Lightmap && stage.tcGen == TexGen::Base) return TexGen::Lightmap;
    return stage.tcGen;
}

float deformSpreadFactor(const Deform& deform) {
    return deform.spread != 0.0f && std::isfinite(deform.spread) ? 1.0f / deform.spread : 0.0f;
}

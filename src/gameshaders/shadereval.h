// What the viewer itself evaluates of a game shader on the CPU: the frame of
// an animMap to bind, the coordinates a stage starts from (which decide the
// generated program's text) and a wave deformation's phase per unit of
// position (one of its uniforms). The tests' CPU mirror of the programs
// (tests/support/shaderoracle.h) builds on these.
//
// No GL here, nothing allocated. Any number, NaN and infinities included,
// gives a finite result.
#pragma once

#include "gameshaders/gameshader.h"

// animMap's frame: floor(time * F) mod n; 0 without frames, for F <= 0 and
// for values that are not finite.
int animFrame(const ShaderStage& stage, float time);

// The generator a stage's coordinates start from: a $lightmap stage left at
// base reads the lightmap coordinates.
TexGen stageTexGen(const ShaderStage& stage);

// 1 / spread, 0 for a spread of 0 (no phase from the position).
float deformSpreadFactor(const Deform& deform);

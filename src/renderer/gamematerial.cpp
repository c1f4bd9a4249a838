/*
 * Turns a game shader into materials the renderer can draw, one for each pass. The constructor
 * picks a texture for each stage; passes() then builds the passes for a pairing of multipass and
 * fog plane count at its first call and keeps them in variants_. makePasses plans them, gets a
 * program for each, and binds the textures and uniforms that program really reads. An animated
 * stage has one slot texture shared by the variants, so advance() must run before drawing for the
 * current frame to show.
 */
#include "renderer/gamematerial.h"

#include <algorithm>
#include <cmath>

#include "gameshaders/shadereval.h"
#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"

GLenum glBlendFactor(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::DstColor: return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
    }
    return GL_ONE;
}

GamePassRaster passRaster(const ShaderPass& pass) {
    GamePassRaster raster;
    if (pass.blends) {
        raster.blendSrc = glBlendFactor(pass.blendSrc);
        raster.blendDst = glBlendFactor(pass.blendDst);
    }
    raster.depthFunc = pass.depthEqual ? GL_EQUAL : GL_LEQUAL;
    raster.depthWrite = pass.depthWrite;
    return raster;
}

namespace {

// The far box's images: FARBOX + these, in the order of the samplers.
const char* const kSkySides[6] = {"_rt", "_lf", "_bk", "_ft", "_up", "_dn"};

}  // namespace

std::vector<std::pair<std::string, bool>> gameShaderStageImages(const GameShader& shader) {
    std::vector<std::pair<std::string, bool>> images;
    for (const ShaderStage& stage : shader.stages)
        if (stage.source == StageImage::Image)
            for (const std::string& name : stage.images) images.emplace_back(name, stage.clamp);
    return images;
}

// Names and clamping match what makePasses asks of image(), so an image prefetched under this pair
// is the one found later.
std::vector<std::pair<std::string, bool>> gameShaderFarBoxImages(const GameShader& shader) {
    std::vector<std::pair<std::string, bool>> images;
    if (shader.sky && !shader.farBox.empty())
        for (const char* side : kSkySides) images.emplace_back(shader.farBox + side, true);
    return images;
}

namespace {

// Multipass sits in bit 0 with the plane count above it: multipass with 3 planes gives 1 + 6 = 7,
// which madeVariants splits back into 7 & 1 = 1 and 7 / 2 = 3.
int32_t variantKey(bool multipass, int32_t fogPlanes) { return (multipass ? 1 : 0) + 2 * fogPlanes; }

// False as well for a null program or one with handle 0, so such a pass still becomes a material,
// with nothing bound to it.
bool active(glShader* program, const std::string& name) {
    return program && program->handle != 0 && program->cachedUniformLocation(name.c_str()) != -1;
}

UniformKind kindOf(int32_t components) {
    switch (components) {
        case 2: return UniformKind::Vec2;
        case 3: return UniformKind::Vec3;
        case 4: return UniformKind::Vec4;
        default: return UniformKind::Float;
    }
}

}  // namespace

GameMaterial::GameMaterial(const GameShader& shader, const GameMaterialSources& sources)
    : shader_(shader), sources_(sources) {
    orderFree_[0] = passesOrderFree(shader_, false);
    orderFree_[1] = passesOrderFree(shader_, true);
    stageTextures_.assign(shader_.stages.size(), nullptr);
    for (size_t k = 0; k < shader_.stages.size(); ++k) stageTextures_[k] = stageTexture(static_cast<int32_t>(k));
    // The far box is decoded when the sky is first drawn; its files are
    // known now, so that they are watched from the start.
    if (shader_.sky && !shader_.farBox.empty() && sources_.resolve)
        for (const char* side : kSkySides) {
            const std::string file = sources_.resolve(shader_.farBox + side);
            if (!file.empty()) files_.insert(file);
        }
}

// The file is noted even when its image gave no texture, so one that does not decode is still
// watched. White then stands in; the result is null only when sources_.white is null too.
Texture* GameMaterial::image(const std::string& name, bool clamped) {
    Texture* texture = sources_.image ? sources_.image(name, clamped) : nullptr;
    if (sources_.resolve) {
        const std::string file = sources_.resolve(name);
        if (!file.empty()) files_.insert(file);
    }
    if (!texture) texture = sources_.white;
    if (texture) textures_.insert(texture);
    return texture;
}

std::set<const glShader*> GameMaterial::programs() const {
    std::set<const glShader*> programs;
    for (const auto& variant : variants_)
        for (const GamePass& pass : variant.second)
            if (pass.material && pass.material->program) programs.insert(pass.material->program);
    return programs;
}

const Texture* GameMaterial::firstImage() const {
    for (const Texture* texture : stageTextures_)
        if (texture && texture != sources_.lightmapSlot) return texture;
    return nullptr;
}

GameMaterial::~GameMaterial() = default;

Texture* GameMaterial::stageTexture(int32_t stage) {
    const ShaderStage& s = shader_.stages[static_cast<size_t>(stage)];
    if (s.source == StageImage::Lightmap) return sources_.lightmapSlot;
    if (s.source == StageImage::White || s.images.empty()) return sources_.white;
    std::vector<Texture*> frames;
    for (const std::string& name : s.images) frames.push_back(image(name, s.clamp));
    if (frames.size() == 1) return frames.front();
    // Several frames share a Texture that stands for whichever is showing: materials are given the
    // slot's address, and advance() changes only its id. The unique_ptr keeps that address fixed
    // when anims_ grows.
    AnimSlot anim;
    anim.slot = std::make_unique<Texture>();
    anim.slot->id = frames.front() ? frames.front()->id : 0;
    anim.frames = frames;
    anim.stage = stage;
    anims_.push_back(std::move(anim));
    return anims_.back().slot.get();
}

void GameMaterial::advance(float time) {
    for (AnimSlot& anim : anims_) {
        const size_t frame = animFrame(shader_.stages[static_cast<size_t>(anim.stage)], time);
        const Texture* texture = frame < anim.frames.size() ? anim.frames[frame] : nullptr;
        anim.slot->id = texture ? texture->id : 0;
    }
}

std::vector<Material*> GameMaterial::madeMaterials() const {
    std::vector<Material*> all;
    for (const auto& variant : variants_)
        for (const GamePass& pass : variant.second) all.push_back(pass.material);
    return all;
}

std::vector<std::pair<bool, int32_t>> GameMaterial::madeVariants() const {
    std::vector<std::pair<bool, int32_t>> made;
    for (const auto& variant : variants_) made.emplace_back((variant.first & 1) != 0, variant.first / 2);
    return made;
}

const std::vector<GamePass>& GameMaterial::passes(bool multipass, int32_t fogPlanes) {
    // Counts out of range share the passes of the nearest valid one: -1 finds the same entry as 0.
    fogPlanes = std::max<int32_t>(0, std::min<int32_t>(kMaxFogPlanes, fogPlanes));
    const int32_t key = variantKey(multipass, fogPlanes);
    auto found = variants_.find(key);
    if (found == variants_.end()) found = variants_.emplace(key, makePasses(multipass, fogPlanes)).first;
    return found->second;
}

std::vector<GamePass> GameMaterial::makePasses(bool multipass, int32_t fogPlanes) {
    std::vector<GamePass> made;
    const bool fogged = fogPlanes > 0;
    ProgramVariant variant;
    variant.fogged = fogged;
    variant.fogPlanes = fogPlanes;
    variant.sky = shader_.sky;
    std::vector<ShaderPass> plan = planShaderPasses(shader_, multipass && !shader_.sky);
    if (shader_.sky) {
        // The far box is drawn whatever the stages are: the whole sky is one
        // pass over it.
        ShaderPass whole;
        // Even a sky without stages gets its one pass, with stageCount 0.
        whole.firstStage = 0;
        whole.stageCount = static_cast<int32_t>(shader_.stages.size());
        plan.assign(1, whole);
    }
    // Drawn a stage at a time, a fogged surface is fogged once, by a last
    // pass that blends the fog's colour over what the stages left, by the
    // fog's amount.
    const bool fogPass = fogged && !shader_.sky && !plan.empty() && (plan.size() > 1 || plan[0].blends);
    // The stage programs leave fog out, or the surface would be fogged twice. Two stage passes
    // thus become three passes, while a single opaque pass keeps the fog in its own program and
    // stays one.
    if (fogPass) variant.fogged = false;
    // Taken before the fog pass is appended, so index == count marks that pass in the loop below.
    size_t count = plan.size();
    if (fogPass) {
        ShaderPass fog;
        fog.firstStage = 0;
        fog.stageCount = 0;
        fog.blends = true;
        // A fog amount of 0.25 gives a quarter of the fog's colour and three quarters of what was
        // drawn.
        fog.blendSrc = BlendFactor::SrcAlpha;
        fog.blendDst = BlendFactor::OneMinusSrcAlpha;
        // Only fragments at exactly the stored depth are fogged, so a nearer surface covering this
        // one is left alone.
        fog.depthEqual = true;
        fog.depthWrite = false;
        plan.push_back(fog);
    }
    for (size_t index = 0; index < plan.size(); ++index) {
        const ShaderPass& pass = plan[index];
        GeneratedProgram text;
        if (index < count) {
            text = generatePassProgram(shader_, pass, variant);
        } else {
            // Fog was turned off in variant above, so this pass needs a variant of its own with it
            // on.
            ProgramVariant fogOnly;
            fogOnly.fogged = true;
            fogOnly.fogPlanes = fogPlanes;
            text = generatePassProgram(shader_, pass, fogOnly);
            const std::string output = "gl_FragColor = acc;";
            // The last output line is swapped for one that writes the fog's amount as alpha, which
            // the blend factors above weigh by. If the line is not found, the loop ends and the
            // stage passes are returned without a fog pass.
            const size_t at = text.fragmentSource.rfind(output);
            if (at == std::string::npos) break;
            text.fragmentSource.replace(at, output.size(), "gl_FragColor = vec4(fogColour.rgb, fogAmount(vPos));");
        }
        glShader* program = sources_.program ? sources_.program(text) : nullptr;
        std::unique_ptr<Material> owned(new Material(sources_.textureManager));
        Material* material = owned.get();
        material->name = shader_.name;
        material->program = program;
        material->ownsProgram = false;
        material->fixedUnits = true;
        material->opaqueOutput = false;
        for (int32_t k = pass.firstStage; k < pass.firstStage + pass.stageCount; ++k) {
            if (k < 0 || static_cast<size_t>(k) >= stageTextures_.size()) continue;
            // Samplers are numbered by stage within the shader, not within the pass: a pass that
            // starts at stage 2 binds "stage2" first. Lightmap stages are skipped here and share
            // the one "lightmap" sampler bound after the loop.
            const std::string sampler = "stage" + std::to_string(k);
            if (stageTextures_[static_cast<size_t>(k)] != sources_.lightmapSlot && active(program, sampler))
                material->addTexture(stageTextures_[static_cast<size_t>(k)], sampler);
        }
        if (active(program, "lightmap")) material->addTexture(sources_.lightmapSlot, "lightmap");
        if (shader_.sky) {
            static const char* const kSamplers[6] = {"skyRt", "skyLf", "skyBk", "skyFt", "skyUp", "skyDn"};
            for (int side = 0; side < 6; ++side) {
                // Checked before image() is called, so a far box image is asked for only when the
                // program reads it.
                if (!active(program, kSamplers[side])) continue;
                // Clamped: a side's edge pixels meet the next side's, not
                // their own opposite edge.
                material->addTexture(image(shader_.farBox + kSkySides[side], true), kSamplers[side]);
            }
        }
        if (sources_.time && active(program, "time"))
            material->addUniform(UniformBinding("time", const_cast<float*>(sources_.time)));
        if (sources_.eye && active(program, "eye"))
            material->addUniform(UniformBinding("eye", const_cast<Vec3*>(sources_.eye)));
        for (const ShaderUniform& number : passUniforms(shader_, pass, variant)) {
            if (!active(program, number.name)) continue;
            // Four values are stored whatever the component count; kindOf picks the width, so 3
            // components bind as Vec3 and 1 as Float.
            numbers_.push_back({number.values[0], number.values[1], number.values[2], number.values[3]});
            material->addUniform(UniformBinding(number.name, kindOf(number.components), numbers_.back().data()));
        }
        // The material has one owner: the manager's list when there is a manager, otherwise
        // ownPasses_. The pointer returned in the GamePass does not own it.
        if (sources_.materialManager)
            sources_.materialManager->materials.push_back(owned.release());
        else
            ownPasses_.push_back(std::move(owned));
        GamePass drawn;
        drawn.material = material;
        drawn.raster = passRaster(pass);
        // Locations are looked up only where the program computes fog: in the added fog pass, or
        // in the stage passes when variant is still fogged. Other passes keep the values GamePass
        // starts with.
        if ((index >= count || variant.fogged) && program && program->handle != 0) {
            drawn.fogPlanes = program->cachedUniformLocation("fogPlanes");
            drawn.fogColour = program->cachedUniformLocation("fogColour");
        }
        made.push_back(drawn);
    }
    return made;
}

/*
 * Turns a material's bindings into GL calls. The resolve step looks up each binding's location
 * once and stores it beside a pointer to the live value, so later pushes need no name lookup.
 * Binding makes the program current, then puts textures on units, then pushes uniforms, then sets
 * fixed-function state; the order matters because uniforms go to the current program and samplers
 * need their units. Facts read from shader text are cached against a generation counter that each
 * invalidation advances.
 */
#include "renderer/material.h"

#include <iostream>

#include "renderer/glsl.h"
#include "renderer/shaderplacement.h"
#include "renderer/texturemanager.h"

UniformBinding::UniformBinding(const std::string& name_, float* value_)
    : name(name_), kind(UniformKind::Float), value(value_) {}

UniformBinding::UniformBinding(const std::string& name_, int32_t* value_)
    : name(name_), kind(UniformKind::Int), value(value_) {}

UniformBinding::UniformBinding(const std::string& name_, Texture* value_)
    : name(name_), kind(UniformKind::Texture), value(value_) {}

UniformBinding::UniformBinding(const std::string& name_, Vec3* value_)
    : name(name_), kind(UniformKind::Vec3), value(value_) {}

UniformBinding::UniformBinding(const std::string& name_, Vec4* value_)
    : name(name_), kind(UniformKind::Vec4), value(value_) {}

// Nothing checks that the pointer fits the kind: pushUniform casts by kind alone, so a Vec4
// binding must point at four readable floats.
UniformBinding::UniformBinding(const std::string& name_, UniformKind kind_, void* value_)
    : name(name_), kind(kind_), value(value_) {}

namespace {

// Exact comparison with no tolerance, so even the smallest change is sent to GL. A NaN is unequal
// to itself and therefore counts as changed each time.
bool sameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

void pushUniform(const ResolvedUniform& u) {
    switch (u.kind) {
        case UniformKind::Float:
            glUniform1f(u.location, *static_cast<const float*>(u.value));
            return;
        case UniformKind::Int:
            glUniform1i(u.location, *static_cast<const int32_t*>(u.value));
            return;
        case UniformKind::Texture:
            // The unit is read at push time, not at resolve time, because the texture may sit on a
            // different unit at each bind.
            glUniform1i(u.location, static_cast<const Texture*>(u.value)->unit);
            return;
        case UniformKind::Vec3: {
            // Three consecutive floats: a Vec3, or the translation column of
            // a matrix.
            const float* v = static_cast<const float*>(u.value);
            glUniform3f(u.location, v[0], v[1], v[2]);
            return;
        }
        case UniformKind::Vec4: {
            const float* v = static_cast<const float*>(u.value);
            glUniform4f(u.location, v[0], v[1], v[2], v[3]);
            return;
        }
        case UniformKind::Vec2: {
            const float* v = static_cast<const float*>(u.value);
            glUniform2f(u.location, v[0], v[1]);
            return;
        }
    }
}

Material::Material(TextureManager* textureManager) : textureManager_(textureManager) {}

Material::~Material() {
    std::cerr << "Destroying Material " << name << std::endl;
    if (ownsProgram) delete program;
    program = nullptr;
}

void Material::addTexture(Texture* texture, const std::string& samplerName) {
    // bind would hand a missing texture to the texture manager.
    if (!texture) return;
    textures.push_back(texture);
    uniforms.push_back(UniformBinding(samplerName, texture));
    invalidate();
}

void Material::addUniform(const UniformBinding& binding) {
    uniforms.push_back(binding);
    invalidate();
}

void Material::invalidate() {
    resolution_.valid = false;
    // Moves the counter away from the values remembered by keepsPlacement and readFragmentFacts,
    // so both read the shader texts again when next asked.
    ++generation_;
}

const MaterialResolution& Material::resolve() {
    if (resolution_.valid) return resolution_;
    // Set before the early return below, so a material without a program also counts as resolved
    // and is not worked through at every push.
    resolution_.valid = true;
    resolution_.programActive = program && glslAvailable && program->handle != 0 && program->linked;
    resolution_.uniforms.clear();
    // Cleared together with the resolved uniforms, which may hold pointers into this vector.
    planUnits_.clear();
    // Without a program a material ignores its bindings: none is disabled.
    if (!program) return resolution_;
    // One slot per binding is the most the loop can fill, so push_back never reallocates and the
    // addresses taken below stay valid.
    planUnits_.reserve(uniforms.size());
    for (UniformBinding& binding : uniforms) {
        if (!binding.enabled) continue;
        // A binding without a value fails like a missing uniform, so it is
        // disabled rather than read.
        const GLint location = binding.value ? program->cachedUniformLocation(binding.name.c_str()) : -1;
        // GL reports -1 for a name that is not an active uniform of the program.
        if (location == -1) {
            std::cerr << "Material: " << name << " Uniform disabled:" << binding.name << std::endl;
            binding.enabled = false;
            continue;
        }
        if (fixedUnits && binding.kind == UniformKind::Texture) {
            // The sampler is resolved as a plain Int that points at the planned unit, so
            // pushUniform never reads the texture's own unit field, which the fixedUnits path does
            // not set.
            planUnits_.push_back(planUnit(static_cast<const Texture*>(binding.value)));
            resolution_.uniforms.push_back({UniformKind::Int, location, &planUnits_.back()});
            continue;
        }
        resolution_.uniforms.push_back({binding.kind, location, binding.value});
    }
    return resolution_;
}

// For the list A, B, A this gives 0 for A and 1 for B. A is also bound to unit 2, but its sampler
// reads the same image from unit 0. A texture that is not listed gives 0.
int32_t Material::planUnit(const Texture* texture) const {
    int32_t unit = 0;
    for (const Texture* listed : textures) {
        if (listed == texture) return unit;
        ++unit;
    }
    return 0;
}

int32_t Material::plannedUnitLimit() const {
    // One bit per unit in the manager's mask: the units it can hand out.
    const int32_t units = textureManager_ ? textureManager_->maxUnits : 0;
    // With maxUnits 16 the limit is 16, with 48 it is 32, and without a manager it is 0, so no
    // texture is bound.
    return units < 32 ? units : 32;
}

void Material::bindTextures() {
    units_.resize(textures.size());
    size_t i = 0;
    if (fixedUnits) {
        const int32_t limit = plannedUnitLimit();
        for (const Texture* texture : textures) {
            const int32_t unit = static_cast<int32_t>(i);
            // With a limit of 2 and three textures, units_ becomes 0, 1, -1; unbindTextures later
            // skips the -1.
            units_[i++] = unit < limit ? unit : -1;
            if (unit >= limit) continue;
            glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture->id);
        }
        // Texture calls act on the active unit, so unit 0 is selected again for the code that
        // follows.
        glActiveTextureARB(GL_TEXTURE0);
        return;
    }
    for (Texture* texture : textures) {
        const BoundUnit bound = textureManager_ ? textureManager_->bindTexture(texture) : BoundUnit();
        units_[i++] = bound.found ? bound.unit : -1;
    }
}

void Material::unbindTextures() {
    if (fixedUnits) {
        // Unit 0 keeps fixed-function texturing on for the frame: a texture
        // left there would show on whatever is drawn next without a program.
        for (const int32_t unit : units_) {
            if (unit < 0) continue;
            glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTextureARB(GL_TEXTURE0);
        return;
    }
    if (!textureManager_) return;
    for (Texture* texture : textures) textureManager_->unbindTexture(texture);
}

void Material::pushUniforms() {
    // The program must already be current, since glUniform calls carry a location but no program.
    // The first call after an invalidate also does the lookups here.
    for (const ResolvedUniform& uniform : resolve().uniforms) pushUniform(uniform);
}

void Material::setLightingMaterial(FixedFunctionCache* known) {
    // Layout: 0 to 3 ambient, 4 to 7 diffuse, 8 to 11 specular, 12 shininess.
    // FixedFunctionCache::params uses the same order.
    float params[13];
    for (int i = 0; i < 4; ++i) {
        params[i] = ambient[i];
        params[4 + i] = diffuse[i];
        params[8 + i] = specular[i];
    }
    params[12] = shininess;
    // One differing value out of the 13 sends all four parameters again; a null or still unknown
    // cache always sends them.
    if (known && known->paramsKnown && sameFloats(params, known->params, 13)) return;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
    if (known) {
        for (int i = 0; i < 13; ++i) known->params[i] = params[i];
        known->paramsKnown = true;
    }
}

void Material::setFixedFunction(FixedFunctionCache* known) {
    if (light) {
        setLightingMaterial(known);
        // The switches are skipped only when the cache knows lighting is already on. The unlit
        // branch mirrors this for off.
        if (!known || !known->lightingKnown || !known->lightingOn) {
            glEnable(GL_LIGHT0);
            glEnable(GL_LIGHTING);
        }
    } else {
        if (!known || !known->lightingKnown || known->lightingOn) {
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
        }
        // The current colour is cached apart from the lighting parameters, so a lit material drawn
        // in between leaves this entry valid.
        if (!known || !known->colourKnown || !sameFloats(diffuse, known->colour, 4)) {
            glColor4fv(diffuse);
            if (known) {
                for (int i = 0; i < 4; ++i) known->colour[i] = diffuse[i];
                known->colourKnown = true;
            }
        }
    }
    if (known) {
        known->lightingKnown = true;
        known->lightingOn = light;
    }
}

void Material::releaseFixedFunction(FixedFunctionCache* known) {
    // An unlit material already turned lighting off in setFixedFunction, so there is nothing to
    // undo.
    if (!light) return;
    if (!known || !known->lightingKnown || known->lightingOn) {
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
    }
    if (known) {
        known->lightingKnown = true;
        known->lightingOn = false;
    }
}

void Material::bind() {
    if (bound) return;
    bound = true;

    if (program && glslAvailable) program->use();
    bindTextures();
    // A Texture binding sends the unit its texture has just been given.
    pushUniforms();
    // No cache is passed: other code may have changed GL state since the last bind, so everything
    // is set.
    setFixedFunction(nullptr);
}

void Material::unbind() {
    if (!bound) return;

    if (program && glslAvailable) program->unuse();
    releaseFixedFunction(nullptr);
    unbindTextures();
    bound = false;
}

bool Material::keepsPlacement() {
    // The remembered generation starts at UINT32_MAX while the counter starts at 0, so the first
    // call always does the reading.
    if (placementGeneration_ == generation_) return placement_;
    placementGeneration_ = generation_;
    placement_ = true;
    if (!program || !glslAvailable || program->handle == 0 || !program->linked) return placement_;
    std::vector<ShaderStageSource> stages;
    // A null object is passed on as a stage of kind None without source, rather than being dropped
    // from the list.
    for (const glShaderObject* object : program->objects)
        stages.push_back({object ? object->kind : ShaderKind::None, object ? object->source : nullptr});
    placement_ = programKeepsPlacement(stages);
    return placement_;
}

// Works out both facts in one pass, so keepsDepth and writesOpaque share a single reading per
// generation whichever is asked first.
void Material::readFragmentFacts() {
    if (depthGeneration_ == generation_) return;
    depthGeneration_ = generation_;
    keepsDepth_ = true;
    writesOpaque_ = false;
    if (!program || !glslAvailable || program->handle == 0 || !program->linked) return;
    // Counted because opaqueText starts out true: a program with no fragment object would
    // otherwise pass as opaque without any text showing it.
    int fragmentStages = 0;
    bool opaqueText = true;
    for (const glShaderObject* object : program->objects) {
        if (!object) {
            // A missing object has no text to check, so neither fact can be claimed for the
            // program.
            keepsDepth_ = false;
            opaqueText = false;
        } else if (object->kind == ShaderKind::Fragment) {
            ++fragmentStages;
            if (!fragmentSourceKeepsDepth(object->source)) keepsDepth_ = false;
            opaqueText = opaqueText && fragmentSourceWritesOpaque(object->source);
        }
    }
    // With two fragment objects, the one without main may still discard.
    writesOpaque_ = keepsDepth_ && (opaqueOutput || (opaqueText && fragmentStages == 1));
}

bool Material::keepsDepth() {
    readFragmentFacts();
    return keepsDepth_;
}

bool Material::writesOpaque() {
    readFragmentFacts();
    return writesOpaque_;
}

#include "renderer/material.h"

#include <iostream>

#include "renderer/glsl.h"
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

namespace {

// Sends the binding's live value; false when the program would not take it.
// A binding without a value fails like a missing uniform, so it is disabled
// rather than read.
bool push(glShader& program, const UniformBinding& binding) {
    if (!binding.value) return false;
    const char* name = binding.name.c_str();
    switch (binding.kind) {
        case UniformKind::Float:
            return program.setUniform1f(name, *static_cast<const float*>(binding.value));
        case UniformKind::Int:
            return program.setUniform1i(name, *static_cast<const int32_t*>(binding.value));
        case UniformKind::Texture:
            return program.setUniform1i(name, static_cast<const Texture*>(binding.value)->unit);
        case UniformKind::Vec3: {
            // Three consecutive floats: a Vec3, or the translation column of
            // a matrix.
            const float* v = static_cast<const float*>(binding.value);
            return program.setUniform3f(name, v[0], v[1], v[2]);
        }
        case UniformKind::Vec4: {
            const float* v = static_cast<const float*>(binding.value);
            return program.setUniform4f(name, v[0], v[1], v[2], v[3]);
        }
    }
    return false;
}

}  // namespace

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
}

void Material::addUniform(const UniformBinding& binding) {
    uniforms.push_back(binding);
}

void Material::bind() {
    if (bound) return;
    bound = true;

    if (program && glslAvailable) program->use();

    if (textureManager_) {
        for (Texture* texture : textures) textureManager_->bindTexture(texture);
    }

    if (program) {
        for (UniformBinding& binding : uniforms) {
            if (!binding.enabled) continue;
            if (!push(*program, binding)) {
                std::cerr << "Material: " << name << " Uniform disabled:" << binding.name << std::endl;
                binding.enabled = false;
            }
        }
    }

    if (light) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glColor4fv(diffuse);
    }
}

void Material::unbind() {
    if (!bound) return;

    if (program && glslAvailable) program->unuse();

    if (light) {
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
    }

    if (textureManager_) {
        for (Texture* texture : textures) textureManager_->unbindTexture(texture);
    }
    bound = false;
}

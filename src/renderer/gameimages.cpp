#include "renderer/gameimages.h"

#include <GL/glew.h>

#include <iostream>

#include "renderer/imagedecoder.h"
#include "renderer/texturemanager.h"
#include "system/vfs.h"

const char kCheckerImage[] = "*checker";

namespace {

constexpr int kCheckerSize = 64;
constexpr int kCheckerSquare = 8;

// The name found in the search path, or empty.
std::string existing(const std::string& name) {
    std::string found;
    if (vfsFileExists(name) && vfsResolve(name, found)) return found;
    return std::string();
}

std::string withoutExtension(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

// FNV-1a over the bytes and their count: a changed file is told from an
// unchanged one without keeping its bytes.
uint64_t fingerprintOf(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (const uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h ^ bytes.size();
}

}  // namespace

std::string findTextureImage(const std::string& textureName) {
    for (const char* extension : {".tga", ".jpg"}) {
        const std::string found = existing(textureName + extension);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::string findStageImage(const std::string& image) {
    if (image.empty()) return std::string();
    std::string found = existing(image);
    if (!found.empty()) return found;
    const std::string stem = withoutExtension(image);
    for (const char* extension : {".tga", ".jpg"}) {
        found = existing(stem + extension);
        if (!found.empty()) return found;
    }
    return std::string();
}

GameImageCache::GameImageCache(TextureManager* textureManager) : textureManager_(textureManager) {}

const std::string& GameImageCache::resolve(const std::string& name) {
    auto found = resolved_.find(name);
    if (found == resolved_.end()) {
        // The checker is made here, not read: it has no file to look for.
        found = resolved_.emplace(name, name == kCheckerImage ? std::string() : findStageImage(name)).first;
        // Once per name: the stage draws white in its place.
        if (found->second.empty() && name != kCheckerImage)
            std::cout << "Shader image not found: " << name << std::endl;
    }
    return found->second;
}

Texture* GameImageCache::load(const std::string& path, bool clamped, const std::vector<uint8_t>& bytes, bool read,
                              Image& image) {
    image.fingerprint = read ? fingerprintOf(bytes) : 0;
    // A file that cannot be read is left to the texture manager's own
    // reading, for its line saying why.
    Texture* texture = read ? textureManager_->loadTexture(path, bytes) : textureManager_->loadTexture(path);
    if (!texture) return nullptr;
    glBindTexture(GL_TEXTURE_2D, texture->id);
    // A level's surfaces run far into the distance at grazing angles: read
    // from the base level alone, their detail sparkles into noise. The
    // mipmaps are made at upload; a minified read takes the nearest one
    // (blending two as well cost a third of a frame on llvmpipe).
    texture->params.minFilter = GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    if (clamped) {
        texture->params.wrapS = GL_CLAMP_TO_EDGE;
        texture->params.wrapT = GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Texture* GameImageCache::texture(const std::string& name, bool clamped) {
    if (name == kCheckerImage) return checker();
    const std::string path = resolve(name);
    if (path.empty()) return nullptr;
    const auto key = std::make_pair(path, clamped);
    auto known = images_.find(key);
    if (known == images_.end()) {
        known = images_.emplace(key, Image()).first;
        std::vector<uint8_t> bytes;
        const bool read = vfsReadFile(path, bytes, kMaxImageBytes) == VfsStatus::Ok;
        known->second.texture = load(path, clamped, bytes, read, known->second);
    }
    return known->second.texture;
}

ReloadCounts GameImageCache::refresh(std::set<Texture*>& stale) {
    // An image that no longer reads or decodes keeps its old texture, so a
    // file caught half written does not blank the surfaces drawn with it.
    ReloadCounts counts;
    for (auto& entry : images_) {
        Image& image = entry.second;
        std::vector<uint8_t> bytes;
        const bool read = vfsReadFile(entry.first.first, bytes, kMaxImageBytes) == VfsStatus::Ok;
        if (read && image.texture && fingerprintOf(bytes) == image.fingerprint) {
            ++counts.reloaded;  // as on disk: nothing to decode
            continue;
        }
        Image fresh;
        fresh.texture = load(entry.first.first, entry.first.second, bytes, read, fresh);
        if (!fresh.texture) {
            if (image.texture) stale.insert(image.texture);
            ++counts.failed;
            continue;
        }
        // Still held by the materials on screen until they are replaced.
        if (image.texture) retired_.push_back(image.texture);
        image = fresh;
        ++counts.reloaded;
    }
    return counts;
}

void GameImageCache::freeReplaced(const std::set<const Texture*>& held) {
    std::vector<Texture*> kept;
    for (Texture* texture : retired_) {
        if (held.count(texture))
            kept.push_back(texture);
        else
            textureManager_->deleteTexture(texture);
    }
    retired_ = kept;
}

Texture* GameImageCache::white() {
    if (white_) return white_;
    TextureParams params = defaultParams;
    params.format = GL_RGBA;
    params.internalFormat = GL_RGBA;
    params.width = 1;
    params.height = 1;
    static const uint8_t white[4] = {255, 255, 255, 255};
    white_ = textureManager_->createTexture("level material white", params);
    white_->upload(white);
    return white_;
}

Texture* GameImageCache::checker() {
    if (checker_) return checker_;
    TextureParams params = defaultParams;
    params.format = GL_RGB;
    params.internalFormat = GL_RGB;
    params.width = kCheckerSize;
    params.height = kCheckerSize;
    std::vector<uint8_t> pixels(size_t(kCheckerSize) * kCheckerSize * 3);
    for (int y = 0; y < kCheckerSize; ++y)
        for (int x = 0; x < kCheckerSize; ++x) {
            const uint8_t grey = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 ? 112 : 144;
            uint8_t* p = &pixels[(size_t(y) * kCheckerSize + x) * 3];
            p[0] = p[1] = p[2] = grey;
        }
    checker_ = textureManager_->createTexture("level material checker", params);
    checker_->upload(pixels.data());
    return checker_;
}

#include "renderer/gameimages.h"

#include <GL/glew.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "renderer/imagedecoder.h"
#include "renderer/texturemanager.h"
#include "system/vfs.h"
#include "system/workpool.h"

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

// A prefetched image: queued, being decoded by a worker, decoded (its
// bytes held against the budget), or taken (by texture, or dropped).
struct GameImageCache::PrefetchJob {
    enum State { Queued, Running, Done, Taken } state = Queued;
    std::string path;
    Decoded decoded;
    size_t bytes = 0;
};

struct GameImageCache::Prefetch {
    std::mutex lock;
    std::condition_variable changed;
    size_t held = 0;  // bytes of images decoded and not yet taken
    bool unbounded = false;  // settled: what is left is decoded whatever it holds
    bool stopping = false;
    int maxSide = 0;
};

GameImageCache::GameImageCache(TextureManager* textureManager) : textureManager_(textureManager) {}

GameImageCache::~GameImageCache() {
    // Workers waiting for room give up; the pool then waits for the rest.
    if (prefetch_) {
        {
            std::lock_guard<std::mutex> guard(prefetch_->lock);
            prefetch_->stopping = true;
        }
        prefetch_->changed.notify_all();
    }
    pool_.reset();
}

GameImageCache::Decoded GameImageCache::decode(const std::vector<uint8_t>& bytes, bool read, int maxSide) {
    Decoded decoded;
    decoded.read = read;
    if (!read) return decoded;
    decoded.fingerprint = fingerprintOf(bytes);
    decoded.image = decodeImageMemory(bytes.data(), bytes.size(), maxSide);
    // Level images are read through their mipmaps (load below).
    if (decoded.image.ok())
        decoded.levels =
            mipChain(decoded.image.pixels.get(), decoded.image.width, decoded.image.height, decoded.image.channels);
    return decoded;
}

GameImageCache::Decoded GameImageCache::readAndDecode(const std::string& path, int maxSide) {
    std::vector<uint8_t> bytes;
    const bool read = vfsReadFile(path, bytes, kMaxImageBytes) == VfsStatus::Ok;
    return decode(bytes, read, maxSide);
}

namespace {

size_t heldBytes(const DecodedImage& image, const std::vector<MipLevel>& levels) {
    size_t bytes = image.ok() ? size_t(image.width) * size_t(image.height) * size_t(image.channels) : 0;
    for (const MipLevel& level : levels) bytes += level.pixels.size();
    return bytes;
}

}  // namespace

void GameImageCache::prefetch(const std::vector<std::pair<std::string, bool>>& images) {
    if (!prefetch_) {
        prefetch_ = std::make_shared<Prefetch>();
        prefetch_->maxSide = textureManager_->maxTextureSize;
    }
    {
        // Settled before: nothing is queued any more.
        std::lock_guard<std::mutex> guard(prefetch_->lock);
        prefetch_->unbounded = false;
    }
    for (const auto& wanted : images) {
        if (wanted.first.empty() || wanted.first == kCheckerImage) continue;
        auto known = resolved_.find(wanted.first);
        if (known == resolved_.end()) {
            known = resolved_.emplace(wanted.first, findStageImage(wanted.first)).first;
            // Said when the image is asked for, as without prefetching.
            if (known->second.empty()) unsaid_.insert(wanted.first);
        }
        const std::string path = known->second;
        if (path.empty()) continue;
        const auto key = std::make_pair(path, wanted.second);
        if (images_.count(key) || pending_.count(key)) continue;
        auto job = std::make_shared<PrefetchJob>();
        job->path = path;
        pending_.emplace(key, job);
        // A worker per processor, not one but: the GL thread spends much of
        // a level's load waiting for decodes (an eighth of oa_thor's, for
        // its far box at the end), and while it works the cores are shared.
        if (!pool_) pool_ = std::make_unique<WorkPool>(static_cast<int>(std::thread::hardware_concurrency()));
        std::shared_ptr<Prefetch> shared = prefetch_;
        pool_->run([shared, job] {
            {
                std::unique_lock<std::mutex> guard(shared->lock);
                shared->changed.wait(guard, [&] {
                    return shared->stopping || job->state != PrefetchJob::Queued || shared->unbounded ||
                           shared->held < kPrefetchBytes;
                });
                if (shared->stopping || job->state != PrefetchJob::Queued) return;
                job->state = PrefetchJob::Running;
            }
            Decoded decoded = readAndDecode(job->path, shared->maxSide);
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                job->bytes = heldBytes(decoded.image, decoded.levels);
                job->decoded = std::move(decoded);
                shared->held += job->bytes;
                job->state = PrefetchJob::Done;
            }
            shared->changed.notify_all();
        });
    }
}

GameImageCache::Decoded GameImageCache::take(const std::shared_ptr<PrefetchJob>& job) {
    Decoded decoded;
    {
        std::unique_lock<std::mutex> guard(prefetch_->lock);
        if (job->state == PrefetchJob::Queued) {
            // Not begun (the workers are busy, or waiting for room): decoded
            // here rather than waited for; a worker waiting with it moves on.
            job->state = PrefetchJob::Taken;
            guard.unlock();
            prefetch_->changed.notify_all();
        } else {
            prefetch_->changed.wait(guard, [&] { return job->state == PrefetchJob::Done; });
            decoded = std::move(job->decoded);
            prefetch_->held -= job->bytes;
            job->state = PrefetchJob::Taken;
            guard.unlock();
            prefetch_->changed.notify_all();
            return decoded;
        }
    }
    return readAndDecode(job->path, prefetch_->maxSide);
}

void GameImageCache::settle() {
    if (!prefetch_) return;
    std::unique_lock<std::mutex> guard(prefetch_->lock);
    // What is left (a sky's far box, asked for at the first frame) no longer
    // waits for room; images asked for never might hold it all.
    prefetch_->unbounded = true;
    prefetch_->changed.notify_all();
    for (auto& entry : pending_) {
        const PrefetchJob& job = *entry.second;
        prefetch_->changed.wait(guard,
                                [&] { return job.state == PrefetchJob::Done || job.state == PrefetchJob::Taken; });
    }
}

const std::string& GameImageCache::resolve(const std::string& name) {
    auto found = resolved_.find(name);
    if (found != resolved_.end() && unsaid_.erase(name)) {
        std::cout << "Shader image not found: " << name << std::endl;
    } else if (found == resolved_.end()) {
        // The checker is made here, not read: it has no file to look for.
        found = resolved_.emplace(name, name == kCheckerImage ? std::string() : findStageImage(name)).first;
        // Once per name: the stage draws white in its place.
        if (found->second.empty() && name != kCheckerImage)
            std::cout << "Shader image not found: " << name << std::endl;
    }
    return found->second;
}

Texture* GameImageCache::load(const std::string& path, bool clamped, const Decoded& decoded, Image& image) {
    image.fingerprint = decoded.fingerprint;
    // A file that cannot be read is left to the texture manager's own
    // reading, for its line saying why.
    Texture* texture =
        decoded.read ? textureManager_->loadTexture(path, decoded.image, &decoded.levels)
                     : textureManager_->loadTexture(path);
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
        const auto waiting = pending_.find(key);
        Decoded decoded;
        if (waiting != pending_.end()) {
            const std::shared_ptr<PrefetchJob> job = waiting->second;
            pending_.erase(waiting);
            decoded = take(job);
        } else {
            decoded = readAndDecode(path, textureManager_->maxTextureSize);
        }
        known->second.texture = load(path, clamped, decoded, known->second);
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
        fresh.texture =
            load(entry.first.first, entry.first.second, decode(bytes, read, textureManager_->maxTextureSize), fresh);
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

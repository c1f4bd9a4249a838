// The images the game shaders' stages draw: looked up by the names the
// stages give (as written, then as .tga and .jpg, as the game swaps them)
// and decoded once each into textures the texture manager owns. A stage
// that clamps (clampMap, a sky's far box) gets a texture of its own, so that
// the repeating one every `map` of the image shares stays as it is.
//
// Reloading: refresh reads every image's file again and decodes only those
// whose bytes changed; one that no longer reads or decodes keeps its texture.
// A texture replaced by a newer decoding stays until freeReplaced is told
// what is still drawn with. An image is kept once decoded (one texture per
// file and clamping named since the start), so reloads again and again do
// not pile up textures.
//
// Loading: prefetch hands the images a level will ask for to worker
// threads, which read and decode them while the GL thread goes on with the
// level; texture then waits for its image's decoding, if not done yet, and
// uploads it. Lines and results are as without prefetching.
//
// Order: construct -> texture per stage image (GL context current) ->
// refresh, rebuild the materials, freeReplaced ... -> the texture manager's
// shutdown -> delete.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "renderer/imagedecoder.h"
#include "renderer/materialreload.h"
#include "renderer/mipmaps.h"

class TextureManager;
class WorkPool;
struct Texture;

// The image a texture draws with when it has no shader: its own name with
// ".tga", then ".jpg", in the search path. Empty when there is none.
std::string findTextureImage(const std::string& textureName);
// An image a stage names: as written, then with ".tga" and ".jpg" in place of
// its extension, as the game swaps them. Empty when there is none.
std::string findStageImage(const std::string& image);

// The name that stands for the neutral grey checker drawn for a texture
// without an image: never a file's name, as no search path gives a name
// starting with '*'.
extern const char kCheckerImage[];

class GameImageCache {
public:
    explicit GameImageCache(TextureManager* textureManager);
    ~GameImageCache();
    GameImageCache(const GameImageCache&) = delete;
    GameImageCache& operator=(const GameImageCache&) = delete;

    // The search-path name of a stage image ("" none), looked up once; one
    // line "Shader image not found: NAME" the first time it is not found.
    const std::string& resolve(const std::string& name);
    // Starts reading and decoding the images named (stage image names with
    // their clamping) on worker threads, in that order. Silent: a name not
    // found is left for texture to say so. The decoded images not yet asked
    // for hold at most kPrefetchBytes (a worker waits for texture to take
    // them), so that loading takes no more memory than decoding one image
    // at a time did; the images are best asked for in the order given.
    void prefetch(const std::vector<std::pair<std::string, bool>>& images);
    static constexpr size_t kPrefetchBytes = size_t(8) << 20;
    // Waits until every prefetched image is decoded, the room for those not
    // yet asked for no longer bounded. They are made textures at their first
    // texture call.
    void settle();
    // The texture of a stage image, decoded at its first call (or the
    // checker for kCheckerImage); null when there is no such image or it
    // does not decode.
    Texture* texture(const std::string& name, bool clamped);
    // 1 x 1 white: $whiteimage, and the images that are missing.
    Texture* white();
    Texture* checker();

    // Names are looked up again at their next use (the .shader files may
    // have moved them).
    void forgetNames() {
        resolved_.clear();
        unsaid_.clear();
    }
    // Every image's file read again, and decoded again where its bytes
    // changed. Counted per image: reloaded (as on disk now, decoded again or
    // unchanged), or failed (it no longer reads or decodes; its texture
    // stays and goes into `stale`).
    ReloadCounts refresh(std::set<Texture*>& stale);
    // Deletes the textures replaced by a newer decoding that are not in
    // `held`.
    void freeReplaced(const std::set<const Texture*>& held);

    // Images kept (a name and a clamping each, decoded or not).
    size_t size() const { return images_.size(); }

private:
    struct Image {
        Texture* texture = nullptr;  // the texture manager's; null: did not decode
        uint64_t fingerprint = 0;    // of the bytes last decoded
    };
    // A file read and decoded, on any thread.
    struct Decoded {
        bool read = false;  // false: the file could not be read
        uint64_t fingerprint = 0;
        DecodedImage image;
        std::vector<MipLevel> levels;  // its mipmaps, made beside it
    };
    static Decoded decode(const std::vector<uint8_t>& bytes, bool read, int maxSide);
    static Decoded readAndDecode(const std::string& path, int maxSide);
    // The texture of a decoded file, with the fingerprint of what it was
    // decoded from.
    Texture* load(const std::string& path, bool clamped, const Decoded& decoded, Image& image);

    TextureManager* textureManager_;  // not owned
    std::map<std::pair<std::string, bool>, Image> images_;  // by search-path name, clamped
    std::vector<Texture*> retired_;   // replaced by a newer decoding
    std::map<std::string, std::string> resolved_;  // stage image name -> search-path name ("" none)
    std::set<std::string> unsaid_;  // names a prefetch found missing, not yet said so
    Texture* white_ = nullptr;
    Texture* checker_ = nullptr;
    // What the workers share with this thread (gameimages.cpp).
    struct Prefetch;
    struct PrefetchJob;
    // The decoding of a prefetched image: the worker's, or made here when no
    // worker has begun it.
    Decoded take(const std::shared_ptr<PrefetchJob>& job);

    // Prefetched images not yet asked for, by search-path name and clamping.
    std::map<std::pair<std::string, bool>, std::shared_ptr<PrefetchJob>> pending_;
    std::shared_ptr<Prefetch> prefetch_;  // made at the first prefetch
    std::unique_ptr<WorkPool> pool_;      // after prefetch_: goes first
};

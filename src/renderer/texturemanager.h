// The owner of every GL texture: decodes image files (imagedecoder), creates
// textures from parameters for pixels supplied later (lightmaps), hands out
// texture units while materials are bound, and deletes everything at
// shutdown. It keeps no index by name: every load makes a new texture.
//
// Order: construct (no GL) -> init (context current) -> loadTexture /
// createTexture + upload -> bindTexture / unbindTexture per draw -> shutdown.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct DecodedImage;
struct MipLevel;

struct TextureParams {
    GLint minFilter;
    GLint magFilter;
    GLint wrapS;
    GLint wrapT;
    GLenum format;
    GLint internalFormat;
    GLsizei width;
    GLsizei height;
    // Whether upload makes mipmaps. A level's lightmaps, only ever read with
    // GL_LINEAR and many, go without.
    bool mipmaps = true;
};

// GL_LINEAR filters, GL_REPEAT wraps, GL_RGBA formats, 512 x 512.
extern TextureParams defaultParams;

struct Texture {
    GLuint id = 0;
    // The unit the texture is bound to: 0 when created, the unit number after
    // bindTexture, -1 after unbindTexture.
    int32_t unit = 0;
    TextureParams params = defaultParams;

    // Defines the image from params and the bytes (null: storage only), sets
    // filters and wraps, builds mipmaps (of bytes given, as params say),
    // leaves GL_TEXTURE_2D unbound.
    // `levels`, when given and not empty, are the mipmaps below the image
    // (mipChain), uploaded as they are; otherwise they are made here, on the
    // CPU (by GL only for a format mipChain does not know).
    void upload(const void* pixels, const std::vector<MipLevel>* levels = nullptr);
};

// The upload formats for an image of that many channels: GL_LUMINANCE / 1,
// GL_LUMINANCE_ALPHA / 2, GL_RGB / GL_RGB, GL_RGBA / GL_RGBA. False for any
// other count.
bool textureFormatsForChannels(int channels, GLenum& format, GLint& internalFormat);

// What bindTexture gave: the unit, and whether one was free at all (unit 0
// alone cannot say).
struct BoundUnit {
    int32_t unit = 0;
    bool found = false;
};

class TextureManager {
public:
    TextureManager();
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    void init();
    // Null (with a message) when the file cannot be opened or decoded, is too
    // large to be a texture, or has an unsupported channel count.
    Texture* loadTexture(const std::string& path);
    // The same from the file's bytes, already read: the same lines, the
    // texture named by path.
    Texture* loadTexture(const std::string& path, const std::vector<uint8_t>& bytes);
    // The same from an image decoded elsewhere (off the GL thread, with
    // maxTextureSize as its side limit): the same lines.
    // `levels`: its mipmaps, made with it (mipChain); null: made at upload.
    Texture* loadTexture(const std::string& path, const DecodedImage& image,
                         const std::vector<MipLevel>* levels = nullptr);
    Texture* createTexture(const std::string& name, const TextureParams& params);
    // Puts the texture on the lowest free unit. When none is free (or there
    // is no texture) nothing is bound: `found` is false and `unit` 0, as the
    // bare unit number would say; the texture keeps its old `unit`.
    BoundUnit bindTexture(Texture* texture);
    // Frees the unit the texture holds; nothing for a unit of -1.
    void unbindTexture(Texture* texture);
    // Deletes one texture this manager made, with the line shutdown prints
    // for it; false (nothing done) for a texture it does not hold. Its unit
    // must not be held (no material bound).
    bool deleteTexture(Texture* texture);
    void shutdown();

    int32_t maxUnits = 0;
    uint32_t unitMask = 0;          // bit i: unit i is held
    std::list<Texture*> textures;   // owned, in creation order
    int32_t maxTextureSize = 0;     // GL_MAX_TEXTURE_SIZE: larger images are refused

private:
    // The texture of a decoded image, after loadTexture's first words.
    Texture* textureOf(const DecodedImage& image, const std::vector<MipLevel>* levels = nullptr);
    static constexpr int kTrackedUnits = 32;  // one bit of unitMask each
    // Fixed-function texturing (enable, environment) exists only on the
    // first GL_MAX_TEXTURE_UNITS units; shaders can sample from all of them.
    int32_t maxFixedFunctionUnits_ = 0;
    // Which texture holds each unit, so that a texture can only release the
    // unit it was given. Compared, never dereferenced.
    const Texture* holders_[kTrackedUnits] = {};
};

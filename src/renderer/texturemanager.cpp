/*
 * Turns decoded images or bare parameters into GL textures and lends them texture units for
 * drawing. The three ways of loading meet in textureOf, which picks formats by channel count,
 * makes the record and has upload define the image with its mipmaps; createTexture skips decoding
 * and uploads no pixels. Binding keeps three records in step: a bit in unitMask, a pointer in
 * holders_ and the texture's own unit number. init must come before loading and binding, since the
 * limits it reads are 0 until then.
 */
#include "renderer/texturemanager.h"

#include <algorithm>
#include <iostream>

#include "renderer/imagedecoder.h"
#include "renderer/mipmaps.h"

// The braces stop before mipmaps, which keeps its default of true. textureOf replaces the sizes
// and formats for each image.
TextureParams defaultParams = {GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, GL_RGBA, GL_RGBA, 512, 512};

namespace {

// Channels per pixel of an upload format whose mipmaps mipChain makes; 0
// for any other.
int channelsOf(GLenum format) {
    switch (format) {
        case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 0;
    }
}

// The sized format immutable storage takes for an upload format; 0 none.
GLenum sizedFormat(GLenum format) {
    // glTexStorage2D refuses unsized formats and the old component counts 1 and 2 that
    // internalFormat may hold, so the choice is made from the upload format instead.
    switch (format) {
        case GL_LUMINANCE: return GL_LUMINANCE8;
        case GL_LUMINANCE_ALPHA: return GL_LUMINANCE8_ALPHA8;
        case GL_RGB: return GL_RGB8;
        case GL_RGBA: return GL_RGBA8;
        default: return 0;
    }
}

}  // namespace

// Works on whichever unit is active and leaves no 2D texture bound there. id must already be
// generated, and pixels, when given, must hold width * height tightly packed pixels.
void Texture::upload(const void* pixels, const std::vector<MipLevel>* levels) {
    // Mipmaps asked for and not given are made here: GL's own
    // (glGenerateMipmap) renders each level with a blit that llvmpipe first
    // compiles, a tenth of a second at the first texture of a run.
    std::vector<MipLevel> made;
    const int channels = channelsOf(params.format);
    if (pixels && params.mipmaps && (!levels || levels->empty()) && channels > 0) {
        // made lives outside this block because levels points at it until the last level is
        // uploaded.
        made = mipChain(static_cast<const uint8_t*>(pixels), params.width, params.height, channels);
        levels = &made;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    // Decoded rows are tightly packed; GL's default 4-byte row alignment
    // would read past the end of a 1- or 3-channel image whose row length is
    // not a multiple of four.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // An RGB image 3 pixels wide has rows of 9 bytes; with an alignment of 4, GL would step 12
    // bytes per row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool madeLevels = pixels && levels && !levels->empty();
    // GLEW leaves glTexStorage2D null where the driver lacks it. That, or a format with no sized
    // counterpart, gives 0 and so the glTexImage2D path. Immutable storage can be defined only
    // once for an id.
    const GLenum storage = madeLevels && glTexStorage2D ? sizedFormat(params.format) : 0;
    if (storage) {
        // Every level in one allocation. Defined level by level instead,
        // the driver keeps each apart until the first draw gathers them:
        // a level's textures all held twice while it loads.
        glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels->size() + 1), storage, params.width,
                       params.height);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, params.width, params.height, params.format, GL_UNSIGNED_BYTE,
                        pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, params.internalFormat, params.width, params.height, 0, params.format,
                     GL_UNSIGNED_BYTE, pixels);
    }
    if (madeLevels) {
        // Level 0 is the image itself, so the index rises before its first use: three entries fill
        // levels 1 to 3 of the four allocated.
        GLint index = 0;
        for (const MipLevel& level : *levels) {
            ++index;
            if (storage)
                glTexSubImage2D(GL_TEXTURE_2D, index, 0, 0, level.width, level.height, params.format,
                                GL_UNSIGNED_BYTE, level.pixels.data());
            else
                glTexImage2D(GL_TEXTURE_2D, index, params.internalFormat, level.width, level.height, 0,
                             params.format, GL_UNSIGNED_BYTE, level.pixels.data());
        }
    }
    // The alignment belongs to the context, not the texture, so the earlier value is put back for
    // other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // Mipmaps are sampled only under one of GL's mipmap filters; GL_LINEAR reads level 0 alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, params.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, params.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, params.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, params.wrapT);
    // Storage alone has nothing to make mipmaps of; a 1 x 1 image has none.
    if (!madeLevels && pixels && params.mipmaps && channels == 0 && glGenerateMipmapEXT)
        glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool textureFormatsForChannels(int channels, GLenum& format, GLint& internalFormat) {
    // Row n - 1 serves n channels: 3 channels read table[2], GL_RGB for both. The bare 1 and 2 are
    // GL's old component counts, still valid as internal formats for glTexImage2D.
    static const struct {
        GLenum format;
        GLint internalFormat;
    } table[] = {
        {GL_LUMINANCE, 1},
        {GL_LUMINANCE_ALPHA, 2},
        {GL_RGB, GL_RGB},
        {GL_RGBA, GL_RGBA},
    };
    // Tested before the table is indexed; on false both outputs keep their old values.
    if (channels < 1 || channels > 4) return false;
    format = table[channels - 1].format;
    internalFormat = table[channels - 1].internalFormat;
    return true;
}

TextureManager::TextureManager() {
    // Assigned again so that a new manager starts from these values even if the global was changed
    // before.
    defaultParams = {GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, GL_RGBA, GL_RGBA, 512, 512};
}

TextureManager::~TextureManager() {
    // Only the records: the GL names went with shutdown or with the context.
    for (Texture* texture : textures) delete texture;
    textures.clear();
}

void TextureManager::init() {
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &maxFixedFunctionUnits_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Only the bookkeeping is reset here; nothing is unbound in GL.
    unitMask = 0;
    std::fill(std::begin(holders_), std::end(holders_), nullptr);
    std::cout << "Texture Manager Init" << std::endl;
    std::cout << "Max Texture Units: " << maxUnits << std::endl;
}

Texture* TextureManager::loadTexture(const std::string& path) {
    // The line is left open: textureOf ends it with the ID or the reason for failure.
    std::cout << "TextureManager: Loading Texture " << path << ",";
    return textureOf(decodeImageFile(path, maxTextureSize));
}

Texture* TextureManager::loadTexture(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::cout << "TextureManager: Loading Texture " << path << ",";
    return textureOf(decodeImageMemory(bytes.data(), bytes.size(), maxTextureSize));
}

Texture* TextureManager::loadTexture(const std::string& path, const DecodedImage& image,
                                     const std::vector<MipLevel>* levels) {
    std::cout << "TextureManager: Loading Texture " << path << ",";
    return textureOf(image, levels);
}

Texture* TextureManager::textureOf(const DecodedImage& image, const std::vector<MipLevel>* levels) {
    if (!image.ok()) {
        std::cout << " could not load: " << image.error << std::endl;
        return nullptr;
    }
    // A copy, so that one image's size and formats do not leak into the defaults of the next.
    TextureParams params = defaultParams;
    params.width = image.width;
    params.height = image.height;
    if (!textureFormatsForChannels(image.channels, params.format, params.internalFormat)) {
        std::cout << "unsupported number of channels: " << image.channels << std::endl;
        return nullptr;
    }

    Texture* texture = new Texture;
    texture->unit = 0;
    texture->params = params;
    glGenTextures(1, &texture->id);
    // GL copies the pixels during the call, so the image and its levels need not outlive it.
    texture->upload(image.pixels.get(), levels);
    std::cout << "ID:" << texture->id << std::endl;
    // From here the list owns the record; callers hold a plain pointer that dies with
    // deleteTexture, shutdown or the manager.
    textures.push_back(texture);
    return texture;
}

Texture* TextureManager::createTexture(const std::string& name, const TextureParams& params) {
    std::cout << "TextureManager: Creating Empty Default Texture " << name << ", ";
    Texture* texture = new Texture;
    texture->unit = 0;
    texture->params = params;
    glGenTextures(1, &texture->id);
    // Without pixels GL reserves level 0 with undefined contents and no mipmaps are made; a later
    // upload supplies both.
    texture->upload(nullptr);
    std::cout << "ID:" << texture->id << std::endl;
    textures.push_back(texture);
    return texture;
}

BoundUnit TextureManager::bindTexture(Texture* texture) {
    if (!texture || maxUnits <= 0) return BoundUnit();
    // unitMask has 32 bits, so units past that are never handed out, and the shifts below stay
    // within its width.
    int limit = std::min<int>(maxUnits, kTrackedUnits);
    // With units 0, 1 and 3 held (mask 1011 in binary) the search stops at unit 2, and the mask
    // becomes 1111.
    int unit = 0;
    while (unit < limit && (unitMask & (1u << unit))) ++unit;
    if (unit == limit) return BoundUnit();

    unitMask |= 1u << unit;
    holders_[unit] = texture;
    bool fixedFunction = unit < maxFixedFunctionUnits_;
    // Enable, bind and environment calls all act on the active unit, so it is selected first.
    glActiveTextureARB(GL_TEXTURE0 + unit);
    if (fixedFunction) glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    if (fixedFunction) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    texture->unit = unit;
    return BoundUnit{unit, true};
}

void TextureManager::unbindTexture(Texture* texture) {
    if (!texture) return;
    int unit = texture->unit;
    // A texture never bound also says unit 0. Comparing the holder keeps it from releasing that
    // unit under another texture; the range test must come first, as it guards the index.
    if (unit < 0 || unit >= kTrackedUnits || holders_[unit] != texture) return;

    unitMask &= ~(1u << unit);
    holders_[unit] = nullptr;
    glActiveTextureARB(GL_TEXTURE0 + unit);
    if (unit < maxFixedFunctionUnits_) glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture->unit = -1;
}

bool TextureManager::deleteTexture(Texture* texture) {
    // The pointer is only compared until it is found in the list, so an unknown one is never
    // dereferenced.
    auto it = std::find(textures.begin(), textures.end(), texture);
    if (!texture || it == textures.end()) return false;
    textures.erase(it);
    std::cout << "Destroying texture: " << texture->id << std::endl;
    glDeleteTextures(1, &texture->id);
    // A later Texture may get the same address; a stale holder would then match it. The bit in
    // unitMask is not cleared here, which is why the unit has to be released first.
    std::replace(std::begin(holders_), std::end(holders_), static_cast<const Texture*>(texture),
                 static_cast<const Texture*>(nullptr));
    delete texture;
    return true;
}

void TextureManager::shutdown() {
    std::cerr << "Destroying TextureManager" << std::endl;
    // Needs the context still current. Each record leaves the list before it is deleted, so the
    // destructor finds none to delete again.
    while (!textures.empty()) {
        Texture* texture = textures.front();
        textures.pop_front();
        std::cout << "Destroying texture: " << texture->id << std::endl;
        glDeleteTextures(1, &texture->id);
        std::replace(std::begin(holders_), std::end(holders_), static_cast<const Texture*>(texture),
                     static_cast<const Texture*>(nullptr));
        delete texture;
    }
}

/*
 * Runs the texture manager against a live GL context, from loading image files and creating empty
 * textures to handing out texture units and shutting down. The fixture initialises the manager,
 * captures the text of each call for comparison, and shuts it down again after the test. Unit
 * tests compare the manager's own record, where bit n of unitMask stands for unit n, with what GL
 * reports as bound. Several helpers leave the active unit without a texture, so the order of
 * creating, binding and reading matters.
 */
#include "renderer/texturemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture.h"
#include "gltestcontext.h"
#include "scratchdir.h"
#include "testimages.h"

namespace {

// Leaves nothing bound to the active unit, so it must not run between binding a texture and
// checking that binding. The result stays -1 if GL rejects the query.
GLint textureLevelParameter(GLuint id, GLint level, GLenum name) {
    GLint value = -1;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// channels must agree with the texture's format, because GL writes by the format while the buffer
// is sized by channels.
std::vector<unsigned char> readTexture(const Texture& texture, int channels) {
    std::vector<unsigned char> pixels(static_cast<size_t>(texture.params.width * texture.params.height * channels));
    // Rows are packed without padding to match the buffer. At the default alignment of 4, a 5-byte
    // row would take 8 bytes and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glGetTexImage(GL_TEXTURE_2D, 0, texture.params.format, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// What unit `unit` has bound and whether fixed-function texturing is on there.
struct UnitState {
    GLint binding;
    bool enabled;
};

// Looks at one unit and then restores the previously active one, so a test can inspect units
// without disturbing the active unit it is about to check.
UnitState unitState(int unit) {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    UnitState state{0, false};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.binding);
    GLint fixedUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixedUnits);
    // The enable flag exists only for fixed-function units. Asking about a higher unit would raise
    // a GL error, so such a unit is reported as not enabled.
    if (unit < fixedUnits) state.enabled = glIsEnabled(GL_TEXTURE_2D);
    glActiveTexture(static_cast<GLenum>(active));
    return state;
}

class TextureManagerTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        initOutput_ = capture([&] { textures_.init(); });
        // Clears errors raised during initialisation, so that later checks count only those of the
        // test itself.
        gltest::drainGLErrors();
    }

    void TearDown() override {
        // This also runs after the test that has already called shutdown, so shutdown has to
        // accept repeated calls.
        capture([&] { textures_.shutdown(); });
        // Binding moves the active unit, so it is set back to 0 for the tests that follow.
        glActiveTexture(GL_TEXTURE0);
    }

    // Null means that loading failed, and lastOutput_ then holds the reason. The test does not
    // delete the result; shutdown releases its GL texture.
    Texture* load(const std::string& path) {
        Texture* texture = nullptr;
        lastOutput_ = capture([&] { texture = textures_.loadTexture(path); });
        return texture;
    }

    Texture* create(const std::string& name, const TextureParams& params = defaultParams) {
        Texture* texture = nullptr;
        lastOutput_ = capture([&] { texture = textures_.createTexture(name, params); });
        return texture;
    }

    TextureManager textures_;
    ScratchDir dir_;
    Output initOutput_;
    Output lastOutput_;
};

TEST_F(TextureManagerTest, InitReportsTheUnits) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    EXPECT_EQ(textures_.maxUnits, units);
    EXPECT_EQ(textures_.unitMask, 0u);
    EXPECT_EQ(initOutput_.out, "Texture Manager Init\nMax Texture Units: " + std::to_string(units) + "\n");
}

TEST_F(TextureManagerTest, ImagesKeepTheirChannelsAndRows) {
    const struct {
        int channels;
        GLenum format;
        // The values 1 and 2 are GL's old component counts, meaning luminance and luminance with
        // alpha.
        GLint internalFormat;
        GLenum sizeWithData;   // a component the texture must store
        GLenum sizeWithout;    // one it must not
    } cases[] = {
        {1, GL_LUMINANCE, 1, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_ALPHA_SIZE},
        {2, GL_LUMINANCE_ALPHA, 2, GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_RED_SIZE},
        {3, GL_RGB, GL_RGB, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE},
        {4, GL_RGBA, GL_RGBA, GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE},
    };
    // The odd width exposes a wrong unpack alignment: an RGB row of 15 bytes would be read as 16,
    // and each later row would start one byte further off.
    const int width = 5, height = 3;  // rows of 5, 10, 15, 20 bytes: not all 4-byte aligned
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        const std::vector<unsigned char> pixels = testPixels(width, height, c.channels);
        const std::string path =
            dir_.write("image" + std::to_string(c.channels) + ".png",
                       encodeImage(ImageFormat::Png, width, height, c.channels, pixels));
        Texture* texture = load(path);
        ASSERT_NE(texture, nullptr) << lastOutput_.out;
        EXPECT_EQ(lastOutput_.out, "TextureManager: Loading Texture " + path + ",ID:" + std::to_string(texture->id) +
                                       "\n");
        EXPECT_EQ(texture->unit, 0);
        EXPECT_EQ(texture->params.width, width);
        EXPECT_EQ(texture->params.height, height);
        EXPECT_EQ(texture->params.format, c.format);
        EXPECT_EQ(texture->params.internalFormat, c.internalFormat);
        EXPECT_EQ(texture->params.wrapS, GL_REPEAT);
        EXPECT_EQ(texture->params.minFilter, GL_LINEAR);

        EXPECT_EQ(textureLevelParameter(texture->id, 0, GL_TEXTURE_WIDTH), width);
        EXPECT_GT(textureLevelParameter(texture->id, 0, c.sizeWithData), 0);
        EXPECT_EQ(textureLevelParameter(texture->id, 0, c.sizeWithout), 0);
        // Half of 5 rounds down to 2. Without a second level this query would give 0.
        EXPECT_EQ(textureLevelParameter(texture->id, 1, GL_TEXTURE_WIDTH), 2);  // mipmaps were built
        // PNG is lossless, so the bytes must come back exactly, in the same row and channel order.
        EXPECT_EQ(readTexture(*texture, c.channels), pixels);
    }
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    GLint alignment = 0;
    // Loading must leave the default alignment behind, since other uploads may count on it.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(textures_.textures.size(), 4u);
}

TEST_F(TextureManagerTest, EveryLoadMakesANewTexture) {
    // The same path is loaded twice to show that nothing is shared: each call yields its own GL
    // texture and its own entry.
    const std::string path = dir_.write("same.tga", encodeImage(ImageFormat::Tga, 4, 4, 3));
    Texture* first = load(path);
    Texture* second = load(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(textures_.textures.size(), 2u);
}

TEST_F(TextureManagerTest, UnreadableImagesGiveNullAndNoTexture) {
    const std::vector<unsigned char> jpegCut = {0xFF, 0xD8, 0xFF, 0xE0};
    // Only an 18-byte header with no pixels behind it. Sizes are stored low byte first, so 0x60,
    // 0xEA reads as 0xEA60, which is 60000. Since the size is the expected complaint, it has to be
    // checked before pixel data is decoded.
    std::vector<unsigned char> hugeTga(18, 0);
    hugeTga[2] = 2;
    hugeTga[12] = 0x60, hugeTga[13] = 0xEA, hugeTga[14] = 0x60, hugeTga[15] = 0xEA;  // 60000 x 60000
    hugeTga[16] = 32;
    // One more than the limit the manager reports, so this image is well formed and fails by its
    // width alone.
    const int tooWide = textures_.maxTextureSize + 1;

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_.path("missing.png"), "cannot open file"},
        {dir_.path(""), "cannot open file"},
        {dir_.write("cut.jpg", jpegCut), ""},
        {dir_.write("huge.tga", hugeTga), "image too large: 60000 x 60000"},
        {dir_.write("wide.png", encodeImage(ImageFormat::Png, tooWide, 1, 1)),
         "image too large: " + std::to_string(tooWide) + " x 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(load(c.path), nullptr);
        const std::string prefix = "TextureManager: Loading Texture " + c.path + ", could not load: ";
        EXPECT_EQ(lastOutput_.out.rfind(prefix, 0), 0u) << lastOutput_.out;
        // An empty reason means that the wording comes from the decoder and is not fixed here, so
        // only the prefix is compared.
        if (!c.reason.empty()) {
            EXPECT_EQ(lastOutput_.out, prefix + c.reason + "\n");
        }
    }
    // A failed load must not leave an entry behind in the list.
    EXPECT_TRUE(textures_.textures.empty());
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(TextureManagerTest, CreatedTexturesTakeTheirParametersAndPixelsLater) {
    TextureParams params = defaultParams;
    params.width = 3;
    params.height = 2;
    params.format = GL_RGB;
    params.internalFormat = GL_RGB;
    // Loaded images are expected to repeat, so clamping shows that the caller's parameters are
    // really applied.
    params.wrapS = GL_CLAMP;
    params.wrapT = GL_CLAMP;
    Texture* texture = create("level.bsp:lightmap:0", params);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(lastOutput_.out, "TextureManager: Creating Empty Default Texture level.bsp:lightmap:0, ID:" +
                                   std::to_string(texture->id) + "\n");
    // Storage of the right size exists before any pixels have been supplied.
    EXPECT_EQ(textureLevelParameter(texture->id, 0, GL_TEXTURE_WIDTH), 3);
    EXPECT_EQ(textureLevelParameter(texture->id, 0, GL_TEXTURE_HEIGHT), 2);

    const std::vector<unsigned char> pixels = testPixels(3, 2, 3);
    texture->upload(pixels.data());
    EXPECT_EQ(readTexture(*texture, 3), pixels);
    // readTexture has just unbound the texture, so it must be bound again before its wrap mode can
    // be read.
    glBindTexture(GL_TEXTURE_2D, texture->id);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap, GL_CLAMP);
}

TEST_F(TextureManagerTest, UnitsAreHandedOutLowestFirst) {
    // All four are created before any is bound, because creating one later would clear the binding
    // of the active unit.
    Texture* a = create("a");
    Texture* b = create("b");
    Texture* c = create("c");
    Texture* d = create("d");
    const BoundUnit first = textures_.bindTexture(a);
    EXPECT_EQ(first.unit, 0);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(textures_.bindTexture(b).unit, 1);
    EXPECT_EQ(textures_.bindTexture(c).unit, 2);
    EXPECT_EQ(textures_.unitMask, 0b111u);
    EXPECT_EQ(unitState(1).binding, static_cast<GLint>(b->id));
    EXPECT_TRUE(unitState(1).enabled);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // The most recently bound unit stays active. The unitState calls above do not disturb this, as
    // they restore it.
    EXPECT_EQ(active, GL_TEXTURE2);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);

    // Releasing clears bit 1, so the mask goes from 0b111 to 0b101, and the texture's own unit
    // becomes -1.
    textures_.unbindTexture(b);
    EXPECT_EQ(b->unit, -1);
    EXPECT_EQ(textures_.unitMask, 0b101u);
    EXPECT_EQ(unitState(1).binding, 0);
    EXPECT_FALSE(unitState(1).enabled);

    // The gap at unit 1 is filled before unit 3 is touched.
    EXPECT_EQ(textures_.bindTexture(d).unit, 1);
    EXPECT_EQ(d->unit, 1);
    EXPECT_EQ(textures_.unitMask, 0b111u);
}

TEST_F(TextureManagerTest, WithEveryUnitHeldABindChangesNothing) {
    // The mask has 32 bits, so no more than 32 units can be tracked even when the driver offers
    // more.
    const int units = std::min(textures_.maxUnits, 32);
    // All created first: an upload leaves the active unit with no texture.
    std::vector<Texture*> held;
    for (int i = 0; i < units; ++i) held.push_back(create("held"));
    Texture* extra = create("extra");
    for (int i = 0; i < units; ++i) EXPECT_EQ(textures_.bindTexture(held[i]).unit, i);
    // Saved so that the failed bind can be shown to leave the active unit alone as well as the
    // mask.
    GLint activeBefore = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeBefore);
    const uint32_t maskBefore = textures_.unitMask;

    // The bare unit number (0) cannot tell this from unit 0; the result can.
    const BoundUnit none = textures_.bindTexture(extra);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.unit, 0);
    EXPECT_EQ(extra->unit, 0);  // a new texture's value, not a unit it holds
    EXPECT_EQ(textures_.unitMask, maskBefore);
    GLint activeAfter = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeAfter);
    EXPECT_EQ(activeAfter, activeBefore);
    // The last unit is the active one, so a bind that went ahead without a free unit would have
    // replaced its texture.
    EXPECT_EQ(unitState(units - 1).binding, static_cast<GLint>(held.back()->id));

    // Releasing it must not free unit 0, which another texture holds.
    textures_.unbindTexture(extra);
    EXPECT_EQ(textures_.unitMask, maskBefore);
    EXPECT_EQ(unitState(0).binding, static_cast<GLint>(held.front()->id));
    // Units past the fixed-function ones are bound without GL errors.
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(TextureManagerTest, UnbindIgnoresUnitsTheTextureDoesNotHold) {
    Texture* held = create("held");
    ASSERT_TRUE(textures_.bindTexture(held).found);
    Texture* other = create("other");
    // Covers negative numbers, numbers past the 32 bits of the mask, where a shift would be
    // undefined, and 0, which is a valid unit but belongs to held.
    for (int unit : {-1, -5, 32, 1000, 0}) {
        SCOPED_TRACE(unit);
        other->unit = unit;
        textures_.unbindTexture(other);
        // Nothing was released, so the number stays as it was and does not become -1.
        EXPECT_EQ(other->unit, unit);
        EXPECT_EQ(textures_.unitMask, 1u);
    }
    // Null is accepted by both calls: unbinding does nothing and binding reports that no unit was
    // found.
    textures_.unbindTexture(nullptr);
    EXPECT_FALSE(textures_.bindTexture(nullptr).found);
    EXPECT_EQ(textures_.unitMask, 1u);
}

TEST_F(TextureManagerTest, ShutdownDeletesEveryTextureInOrder) {
    // With no textures yet, shutdown prints only its own line, on the error stream. The lines for
    // single textures go to standard output.
    Output empty = capture([&] { textures_.shutdown(); });
    EXPECT_EQ(empty.err, "Destroying TextureManager\n");
    EXPECT_EQ(empty.out, "");

    Texture* a = create("a");
    Texture* b = create("b");
    // The ids are copied first, because the Texture objects must not be read once shutdown has
    // emptied the list.
    const GLuint ids[] = {a->id, b->id};
    Output output = capture([&] { textures_.shutdown(); });
    EXPECT_EQ(output.err, "Destroying TextureManager\n");
    EXPECT_EQ(output.out, "Destroying texture: " + std::to_string(ids[0]) + "\nDestroying texture: " +
                              std::to_string(ids[1]) + "\n");
    EXPECT_TRUE(textures_.textures.empty());
    // GL stops recognising a name once its texture is deleted, so this shows that the textures
    // themselves are gone and not just the list entries.
    for (GLuint id : ids) EXPECT_FALSE(glIsTexture(id));
}

}  // namespace

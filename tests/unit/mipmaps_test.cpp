/*
 * Checks mipChain, which shrinks an 8-bit image with interleaved channels level by level down to 1
 * x 1 and leaves the full-size image out of its result. The tests cover the level sizes, the
 * averaging on small hand-computed images, and the inputs that must give an empty chain.
 */
#include "renderer/mipmaps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Each side halves by integer division but never drops below 1, so 5 x 3 gives 2 x 1 and then 1 x
// 1, while a 1 x 1 image has no further levels.
TEST(MipChain, SizesHalveDownToOnePixelRoundedDown) {
    const struct {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {1, 1, {}},
        {2, 2, {{1, 1}}},
        {8, 2, {{4, 1}, {2, 1}, {1, 1}}},
        {1, 4, {{1, 2}, {1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},
        {256, 128, {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        for (int channels = 1; channels <= 4; ++channels) {
            const std::vector<uint8_t> image(size_t(c.width) * c.height * channels, 7);
            const std::vector<MipLevel> chain = mipChain(image.data(), c.width, c.height, channels);
            const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                                     std::to_string(channels);
            // Must stop on a mismatch, because the loop below indexes the expected levels by the
            // chain's length.
            ASSERT_EQ(chain.size(), c.levels.size()) << what;
            for (size_t i = 0; i < chain.size(); ++i) {
                EXPECT_EQ(chain[i].width, c.levels[i].first) << what;
                EXPECT_EQ(chain[i].height, c.levels[i].second) << what;
                ASSERT_EQ(chain[i].pixels.size(), size_t(chain[i].width) * chain[i].height * channels) << what;
                // A flat image stays flat all the way down.
                for (uint8_t v : chain[i].pixels) ASSERT_EQ(v, 7) << what;
            }
        }
    }
}

TEST(MipChain, EachPixelIsTheRoundedMeanOfWhatItCovers) {
    // 3 x 2, two channels: the last odd column is left out.
    const std::vector<uint8_t> image = {
        0, 255, 10, 0, 99, 99,  //
        1, 255, 20, 0, 99, 99,  //
    };
    const std::vector<MipLevel> chain = mipChain(image.data(), 3, 2, 2);
    ASSERT_EQ(chain.size(), 1u);
    ASSERT_EQ(chain[0].width, 1);
    ASSERT_EQ(chain[0].height, 1);
    EXPECT_EQ(chain[0].pixels, (std::vector<uint8_t>{8, 128}));  // (0+10+1+20+2)/4, (255+0+255+0+2)/4

    // A row: pairs side by side.
    const std::vector<uint8_t> row = {0, 1, 200, 255};
    const std::vector<MipLevel> rowChain = mipChain(row.data(), 4, 1, 1);
    ASSERT_EQ(rowChain.size(), 2u);
    EXPECT_EQ(rowChain[0].pixels, (std::vector<uint8_t>{1, 228}));
    // Built from the rounded level before it: (1 + 228 + 1) / 2 = 115, whereas averaging the four
    // source values directly would give 114.
    EXPECT_EQ(rowChain[1].pixels, (std::vector<uint8_t>{115}));
}

TEST(MipChain, NothingForWhatIsNotAnImage) {
    // Only four bytes, fewer than some sizes below claim, so bad arguments have to be rejected
    // before pixels are read.
    const uint8_t pixel[4] = {};
    EXPECT_TRUE(mipChain(nullptr, 4, 4, 3).empty());
    EXPECT_TRUE(mipChain(pixel, 0, 4, 3).empty());
    EXPECT_TRUE(mipChain(pixel, 4, -1, 3).empty());
    EXPECT_TRUE(mipChain(pixel, 2, 2, 0).empty());
    EXPECT_TRUE(mipChain(pixel, 2, 2, 5).empty());
}

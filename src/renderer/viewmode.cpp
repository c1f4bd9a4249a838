/*
 * Supplies the names, order and colours of the view modes. Naming, parsing, cycling and the usage
 * text rely on kNames following the order of the enum. Cluster numbers become colours by
 * arithmetic, through fromHsv and toByte, while overdraw counts index a fixed scale. overdrawKey
 * takes its squares from that same scale and its writing from the glyph patterns. No state is kept
 * between calls.
 */
#include "renderer/viewmode.h"

#include <cmath>

namespace {

const char* const kNames[kViewModeCount] = {"normal", "lightmap", "fullbright", "clusters", "overdraw"};

// Clamps before scaling, so the cast cannot overflow: 0.78 gives 198.9, rounded to 199.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); }

// Hue counts in turns and wraps. Hue 0.5, saturation 0.85, value 1 falls in sector 3 with f = 0,
// giving (0.15, 1, 1), or bytes (38, 255, 255).
Rgb8 fromHsv(double hue, double saturation, double value) {
    const double h = (hue - std::floor(hue)) * 6.0;
    // A tiny negative hue can round up to a full turn, h = 6; the remainder brings it back to
    // sector 0 instead of past the table.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation), q = value * (1 - saturation * f),
                 t = value * (1 - saturation * (1 - f));
    const double rgb[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                              {p, q, value}, {t, p, value}, {value, p, q}};
    return {toByte(rgb[sector][0]), toByte(rgb[sector][1]), toByte(rgb[sector][2])};
}

// Glyphs of 3 x 5 cells, top row first, for the key's writing.
const char* const kDigits[6][5] = {
    {".#.", "##.", ".#.", ".#.", "###"},  // 1
    {"##.", "..#", ".#.", "#..", "###"},  // 2
    {"##.", "..#", ".#.", "..#", "##."},  // 3
    {"#.#", "#.#", "###", "..#", "..#"},  // 4
    {"###", "#..", "##.", "..#", "##."},  // 5
    {"...", ".#.", "###", ".#.", "..."},  // +
};

constexpr int32_t kKeyMargin = 8;
constexpr int32_t kKeySquare = 24;
constexpr int32_t kKeyGap = 4;
constexpr int32_t kGlyphCell = 2;

void addGlyph(std::vector<KeyRect>& rects, int glyph, int32_t left, int32_t bottom) {
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 3; ++column) {
            if (kDigits[glyph][row][column] != '#') continue;
            KeyRect cell;
            cell.x0 = left + column * kGlyphCell;
            cell.x1 = cell.x0 + kGlyphCell;
            // Patterns run from the top down but window y runs up, so row 0 lands highest: with
            // bottom 15 it covers y from 23 up to 25.
            cell.y0 = bottom + (4 - row) * kGlyphCell;
            cell.y1 = cell.y0 + kGlyphCell;
            rects.push_back(cell);
        }
}

}  // namespace

const char* viewModeName(ViewMode mode) {
    const int index = static_cast<int>(mode);
    // A value cast from outside the enum gets a name too, rather than an index past the array.
    return index >= 0 && index < kViewModeCount ? kNames[index] : "normal";
}

bool parseViewMode(const std::string& name, ViewMode& mode) {
    for (int i = 0; i < kViewModeCount; ++i)
        if (name == kNames[i]) {
            mode = static_cast<ViewMode>(i);
            return true;
        }
    return false;
}

ViewMode nextViewMode(ViewMode mode) {
    return static_cast<ViewMode>((static_cast<int>(mode) + 1) % kViewModeCount);
}

std::string viewModeChoices() {
    std::string text;
    for (int i = 0; i < kViewModeCount; ++i) {
        // The last name is joined by "or", those between by commas.
        if (i > 0) text += i + 1 == kViewModeCount ? " or " : ", ";
        text += kNames[i];
    }
    return text;
}

bool viewModeOverridesMaterials(ViewMode mode) {
    return mode == ViewMode::Lightmap || mode == ViewMode::Fullbright || mode == ViewMode::Clusters;
}

Rgb8 clusterColour(int32_t cluster) {
    if (cluster < 0) return kNoClusterColour;
    // Consecutive multiples of the golden ratio's fraction stay at least a
    // third of the circle apart; a bit of a hash of the number varies the
    // brightness too, so that clusters whose hues come close again (far
    // apart in number) still tell apart.
    constexpr double kGolden = 0.6180339887498949;
    const double hue = std::fmod(static_cast<double>(cluster) * kGolden, 1.0);
    // Unsigned, so the product wraps by definition. The multiplier ends in binary 01, which leaves
    // the low two bits equal to the cluster's own; the shift below mixes higher bits into them
    // before they are tested.
    uint32_t h = static_cast<uint32_t>(cluster) * 2654435761u;
    h ^= h >> 15;
    const double value = (h & 1u) ? 1.0 : 0.78;
    const double saturation = (h & 2u) ? 0.85 : 0.65;
    // Cluster 0 has hue 0 and both bits clear, so value 0.78 and saturation 0.65 give (199, 70,
    // 70).
    return fromHsv(hue, saturation, value);
}

Rgb8 overdrawColour(uint32_t count) {
    static const Rgb8 kScale[kOverdrawSteps + 1] = {
        {0, 0, 0}, {40, 90, 255}, {0, 200, 0}, {255, 230, 0}, {255, 140, 0}, {255, 0, 0},
    };
    return kScale[count < kOverdrawSteps ? count : kOverdrawSteps];
}

std::vector<KeyRect> overdrawKey(int32_t viewportWidth, int32_t viewportHeight) {
    std::vector<KeyRect> rects;
    const int32_t steps = static_cast<int32_t>(kOverdrawSteps);
    // The row needs 16 + 5 * 24 + 4 * 4 = 152 pixels across and 16 + 24 = 40 up.
    if (viewportWidth < 2 * kKeyMargin + steps * kKeySquare + (steps - 1) * kKeyGap ||
        viewportHeight < 2 * kKeyMargin + kKeySquare)
        return rects;
    for (int32_t k = 1; k <= steps; ++k) {
        KeyRect square;
        square.x0 = kKeyMargin + (k - 1) * (kKeySquare + kKeyGap);
        square.x1 = square.x0 + kKeySquare;
        square.y0 = kKeyMargin;
        square.y1 = square.y0 + kKeySquare;
        square.colour = overdrawColour(static_cast<uint32_t>(k));
        rects.push_back(square);
    }
    const int32_t glyphWidth = 3 * kGlyphCell, glyphHeight = 5 * kGlyphCell;
    // Glyphs are 6 by 10 pixels, so the writing starts at 8 + (24 - 10) / 2 = 15.
    const int32_t bottom = kKeyMargin + (kKeySquare - glyphHeight) / 2;
    // A second pass keeps the writing after every square, so drawing in list order puts it on top.
    // Glyph k - 1 is the digit k, and 5 is the plus.
    for (int32_t k = 1; k <= steps; ++k) {
        const int32_t square = kKeyMargin + (k - 1) * (kKeySquare + kKeyGap);
        if (k < steps) {
            addGlyph(rects, k - 1, square + (kKeySquare - glyphWidth) / 2, bottom);
        } else {
            // Two glyphs and a gap of one cell make 14 pixels: in the last square, from x = 120,
            // the digit starts at 125 and the plus at 133.
            const int32_t width = 2 * glyphWidth + kGlyphCell;
            addGlyph(rects, k - 1, square + (kKeySquare - width) / 2, bottom);
            addGlyph(rects, 5, square + (kKeySquare - width) / 2 + glyphWidth + kGlyphCell, bottom);
        }
    }
    return rects;
}

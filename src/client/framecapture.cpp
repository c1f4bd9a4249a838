/*
 * Copies a drawn frame out of GL as tightly packed RGB bytes. readFrame returns an empty image for
 * a size of zero or less, and otherwise ends with flipRows.
 */
#include "client/framecapture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>

void flipRows(FrameImage& image) {
    const size_t row = static_cast<size_t>(image.width) * 3;
    if (row == 0 || image.rgb.size() < row * static_cast<size_t>(image.height)) return;
    // The two rows close in on the middle: with height 5, rows 0 and 4, then 1 and 3 change
    // places, and row 2 stays.
    for (int32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(image.rgb.begin() + static_cast<std::ptrdiff_t>(top * row),
                         image.rgb.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         image.rgb.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    }
}

FrameImage readFrame(int32_t width, int32_t height) {
    FrameImage image;
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // With the alignment of 4, a row 3 pixels wide would take 12 bytes instead of 9 and overrun
    // rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    flipRows(image);
    return image;
}

// Reading back the frame the viewer drew, as an image top row first.
#pragma once

#include <cstdint>

#include "renderer/pngwriter.h"

// GL rows come bottom row first; this turns them around in place.
void flipRows(FrameImage& image);

// Reads the current draw buffer of the given size (before the swap, so it
// is the frame about to be shown). Needs a current GL context.
FrameImage readFrame(int32_t width, int32_t height);

// Saving an RGB image as a PNG file: encoded in memory with libspng,
// then written with writeFileAtomically, so a failed write leaves whatever
// file had the name untouched and no partial PNG behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/filewrite.h"

// An image as rows of RGB bytes, top row first.
struct FrameImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

// False with a one-line reason in `error` when the image is empty or cannot
// be encoded, or the file cannot be written; `errorNumber`, when given,
// receives the errno of the failing call (0 if none was involved), EEXIST
// only when CreateNew found the name taken.
bool writePng(const std::string& path, const FrameImage& image, WriteMode mode, std::string& error,
              int* errorNumber = nullptr);

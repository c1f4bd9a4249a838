// Numbered screenshots in "screenshots/" under the working directory.
//
// Screenshots are named trv-0001.png upward, one past the highest number
// already in the folder, and a file is only ever created, never overwritten:
// when a name is taken meanwhile (another viewer saving at the same moment),
// the next number is tried. Reading the frame is framecapture.h's job,
// writing the PNG pngwriter.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/pngwriter.h"

// One past the highest N among names of the form trv-N.png (N decimal digits
// only, no sign); 1 when there is none. Other names are ignored.
int32_t nextScreenshotNumber(const std::vector<std::string>& names);

// "trv-0001.png": at least four digits.
std::string screenshotName(int32_t number);

// Saves the image as screenshots/trv-NNNN.png under the working directory,
// making the folder when missing. On success `path` is the relative name
// written; on failure `error` says why in one line.
bool saveScreenshot(const FrameImage& image, std::string& path, std::string& error);

// Saving what the viewer drew: PNG files written with stb_image_write, the
// numbering of screenshots in "screenshots/" and the read-back of a frame.
//
// Screenshots are named trv-0001.png upward, one past the highest number
// already in the folder, and a file is only ever created, never overwritten:
// when a name is taken meanwhile, the next number is tried.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One past the highest N among names of the form trv-N.png (N decimal digits
// only, no sign); 1 when there is none. Other names are ignored.
int32_t nextScreenshotNumber(const std::vector<std::string>& names);

// "trv-0001.png": at least four digits.
std::string screenshotName(int32_t number);

// A frame as rows of RGB bytes, top row first.
struct FrameImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

// GL rows come bottom row first; this turns them around in place.
void flipRows(FrameImage& image);

// Reads the current draw buffer of the given size (before the swap, so it
// is the frame about to be shown). Needs a current GL context.
FrameImage readFrame(int32_t width, int32_t height);

enum class WriteMode {
    Replace,    // an existing file is replaced
    CreateNew,  // fails when the file exists
};

// Writes the image as a PNG. False with a one-line reason in `error` when
// the file cannot be created or written (a partly written file is removed);
// `errorNumber`, when given, receives the errno of the failure (0 if none).
bool writePng(const std::string& path, const FrameImage& image, WriteMode mode, std::string& error,
              int* errorNumber = nullptr);

// Saves the image as screenshots/trv-NNNN.png under the working directory,
// making the folder when missing. On success `path` is the relative name
// written; on failure `error` says why in one line.
bool saveScreenshot(const FrameImage& image, std::string& path, std::string& error);

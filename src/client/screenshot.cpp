#include "client/screenshot.h"

#include <GL/glew.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* const kScreenshotFolder = "screenshots";
// Enough tries to step over names other viewers take at the same moment.
const int kCreateAttempts = 100;

void appendToFile(void* context, void* data, int size) {
    FILE* file = static_cast<FILE*>(context);
    if (size > 0) std::fwrite(data, 1, static_cast<size_t>(size), file);
}

}  // namespace

int32_t nextScreenshotNumber(const std::vector<std::string>& names) {
    int32_t highest = 0;
    for (const std::string& name : names) {
        const std::string prefix = "trv-", suffix = ".png";
        if (name.size() <= prefix.size() + suffix.size()) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        int64_t value = 0;
        bool ok = true;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            value = value * 10 + (c - '0');
            // Past this the next number would not fit; such a name is not ours.
            if (value >= INT32_MAX) {
                ok = false;
                break;
            }
        }
        if (ok && value > highest) highest = static_cast<int32_t>(value);
    }
    return highest + 1;
}

std::string screenshotName(int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "trv-%04d.png", static_cast<int>(number));
    return name;
}

void flipRows(FrameImage& image) {
    const size_t row = static_cast<size_t>(image.width) * 3;
    if (row == 0 || image.rgb.size() < row * static_cast<size_t>(image.height)) return;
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
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    flipRows(image);
    return image;
}

bool writePng(const std::string& path, const FrameImage& image, WriteMode mode, std::string& error,
              int* errorNumber) {
    if (errorNumber) *errorNumber = 0;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        error = "no image to write";
        return false;
    }
    // "x": create only, failing on an existing file, so that no screenshot is
    // ever written over.
    FILE* file = std::fopen(path.c_str(), mode == WriteMode::CreateNew ? "wbx" : "wb");
    if (!file) {
        const int openErrno = errno;
        if (errorNumber) *errorNumber = openErrno;
        error = std::strerror(openErrno);
        return false;
    }
    const int encoded = stbi_write_png_to_func(appendToFile, file, image.width, image.height, 3, image.rgb.data(),
                                               image.width * 3);
    const bool written = encoded != 0 && !std::ferror(file);
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (errorNumber) *errorNumber = savedErrno ? savedErrno : EIO;
        error = encoded == 0 ? "the image could not be encoded" : std::strerror(savedErrno ? savedErrno : EIO);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool saveScreenshot(const FrameImage& image, std::string& path, std::string& error) {
    if (mkdir(kScreenshotFolder, 0777) != 0 && errno != EEXIST) {
        error = std::string(kScreenshotFolder) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    std::error_code listing;
    for (std::filesystem::directory_iterator it(kScreenshotFolder, listing), end; !listing && it != end;
         it.increment(listing))
        names.push_back(it->path().filename().string());
    if (listing) {
        error = std::string(kScreenshotFolder) + ": " + listing.message();
        return false;
    }
    int32_t number = nextScreenshotNumber(names);
    for (int attempt = 0; attempt < kCreateAttempts && number < INT32_MAX; ++attempt, ++number) {
        path = std::string(kScreenshotFolder) + "/" + screenshotName(number);
        int errorNumber = 0;
        if (writePng(path, image, WriteMode::CreateNew, error, &errorNumber)) return true;
        if (errorNumber != EEXIST) {
            error = path + ": " + error;
            return false;
        }
    }
    error = path + ": " + error;
    return false;
}

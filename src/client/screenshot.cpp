/*
 * Saves a frame under the next free number: it makes the folder, lists its names, takes the number
 * after the highest one and tries to create that file. The listing only gives a starting point;
 * the create-only write decides whether a name is free, and a taken one moves the number on.
 */
#include "client/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* const kScreenshotFolder = "screenshots";
// Enough tries to step over names other viewers take at the same moment.
const int kCreateAttempts = 100;

}  // namespace

// Leading zeros do not matter: trv-0007.png and trv-12.png give 13.
int32_t nextScreenshotNumber(const std::vector<std::string>& names) {
    int32_t highest = 0;
    for (const std::string& name : names) {
        const std::string prefix = "trv-", suffix = ".png";
        // Also drops "trv-.png", which has no digits, and keeps the substr length below from
        // wrapping.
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
            // value is below INT32_MAX before each step, so the 64-bit product cannot overflow.
            value = value * 10 + (c - '0');
            // Past this the next number would not fit; such a name is not ours.
            if (value >= INT32_MAX) {
                ok = false;
                break;
            }
        }
        if (ok && value > highest) highest = static_cast<int32_t>(value);
    }
    // Accepted values stay below INT32_MAX, so adding one still fits.
    return highest + 1;
}

std::string screenshotName(int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "trv-%04d.png", static_cast<int>(number));
    return name;
}

bool saveScreenshot(const FrameImage& image, std::string& path, std::string& error) {
    // An existing folder is the usual case; a plain file of that name also passes here, and the
    // listing then fails.
    if (mkdir(kScreenshotFolder, 0777) != 0 && errno != EEXIST) {
        error = std::string(kScreenshotFolder) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    std::error_code listing;
    // The error_code forms report a failure instead of throwing, and a partial list is never
    // numbered from.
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
        // Only a taken name is worth another number; writePng reports the
        // errno of the call that failed, so EEXIST means just that.
        if (errorNumber != EEXIST) {
            error = path + ": " + error;
            return false;
        }
    }
    error = path + ": " + error;
    return false;
}

// A scratch folder (scratchdir.h) made the working directory, for tests that
// load files by the relative paths the viewer uses; on destruction the
// previous working directory comes back and the folder is removed with its
// contents.
#pragma once

#include <filesystem>
#include <string>

#include "scratchdir.h"

class ScratchWorkingDir {
public:
    // prefix: the folder name's start, e.g. "trv-level".
    explicit ScratchWorkingDir(const std::string& prefix);
    ~ScratchWorkingDir();
    ScratchWorkingDir(const ScratchWorkingDir&) = delete;
    ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;

    // False when the folder could not be made (the working directory is then unchanged).
    bool made() const { return dir_.made(); }
    std::filesystem::path path() const { return dir_.root(); }
    const std::filesystem::path& previous() const { return previous_; }

private:
    std::filesystem::path previous_;
    ScratchDir dir_;  // made after previous_ is taken, removed after it is restored
};

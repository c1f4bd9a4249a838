#include "scratchworkingdir.h"

#include <stdlib.h>

#include <vector>

ScratchWorkingDir::ScratchWorkingDir(const std::string& prefix) : previous_(std::filesystem::current_path()) {
    const std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return;
    path_ = buffer.data();
    std::filesystem::current_path(path_);
}

ScratchWorkingDir::~ScratchWorkingDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// The committed test files (shaders, JPEG images) in tests/data/renderer, by
// absolute path, so tests find them from any working directory.
#pragma once

#include <string>

inline std::string testDataPath(const char* name) {
    return std::string(TRV_SOURCE_DIR) + "/tests/data/renderer/" + name;
}

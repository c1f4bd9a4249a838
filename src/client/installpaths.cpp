/*
 * Finds the data folder from the running binary's path, which Linux gives through /proc, so the
 * working directory has no influence; file system errors give an empty string.
 */
#include "client/installpaths.h"

#include <filesystem>

#ifndef TRV_DATA_FROM_BIN
#define TRV_DATA_FROM_BIN "../share/trv"
#endif

std::string installedDataRoot() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    const fs::path root = fs::weakly_canonical(binary.parent_path() / TRV_DATA_FROM_BIN, ec);
    if (ec || !fs::is_directory(root / "data", ec)) return std::string();
    return root.string();
}

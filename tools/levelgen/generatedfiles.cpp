#include "levelgen/generatedfiles.h"

#include <cstdio>

bool writeGeneratedFiles(const std::string& root, const std::vector<GeneratedFile>& files) {
    bool ok = true;
    for (const GeneratedFile& f : files) {
        const std::string path = root + "/" + f.path;
        FILE* out = std::fopen(path.c_str(), "wb");
        bool written = out != nullptr;
        if (out) {
            written = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
            written = std::fclose(out) == 0 && written;
        }
        if (written) {
            std::printf("wrote %s (%zu bytes)\n", path.c_str(), f.bytes.size());
        } else {
            std::printf("could not write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

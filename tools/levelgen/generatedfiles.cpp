#include "levelgen/generatedfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace {

// Makes the folders on the way to a file (a generated game folder has
// maps/, scripts/ and textures/ below it); an existing one is fine.
void makeParentFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return;
    }
}

}  // namespace

bool writeGeneratedFiles(const std::string& root, const std::vector<GeneratedFile>& files) {
    bool ok = true;
    for (const GeneratedFile& f : files) {
        const std::string path = root + "/" + f.path;
        makeParentFolders(path);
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

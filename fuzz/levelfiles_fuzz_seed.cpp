// Writes the starting corpus of levelfiles_fuzz into the folder given as
// argv[1]: the portal files the generator makes for the bundled level (with
// its hint) and a grid level, and the grid level's leak file; a portal file
// with every way of marking a hint, CRLF line ends and blank lines; one
// whose counts lie and whose lines are damaged in each way the reader
// counts; and a leak file with points that are not finite.
#include <cstdio>
#include <string>
#include <vector>

#include "levelgen/basin.h"
#include "levelgen/portalwriter.h"
#include "levelgen/shaderlevel.h"

namespace {

bool write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    return write(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    const std::vector<GeneratedFile> grid = shaderLevelCompilerFiles("seed", 2);
    bool ok = write(dir + "/basin.prt", portalFileText(levelPortalFile(basinLevel())));
    ok = write(dir + "/grid.prt", grid[0].bytes) && ok;
    ok = write(dir + "/grid.lin", grid[1].bytes) && ok;
    ok = write(dir + "/hints.prt",
               "PRT1\r\n3\r\n4\r\n1\r\n\r\n"
               "4 0 1 ( 0 0 0 ) ( 0 64 0 ) ( 0 64 64 ) ( 0 0 64 )\r\n"
               "3 1 2 hint (1.5 -2 3) (4 5 6) (7 8 9e1)\r\n"
               "3 2 0 1 (1 1 1)(2 2 2)(3 3 3)\r\n"
               "3 2 1 0\t(-0.25 0 0) (0 -1e-3 0) (0 0 1024)\r\n"
               "3 0 (0 0 0) (1 0 0) (0 1 0)\r\n\r\n") &&
         ok;
    ok = write(dir + "/damaged.prt",
               "PRT1\n2\n9\n1\n"
               "0 0 1\n"
               "2 0 1 (0 0 0) (1 1 1)\n"
               "70 0 1 (0 0 0)\n"
               "3 -1 1 (0 0 0) (1 0 0) (0 1 0)\n"
               "3 0 2 (0 0 0) (1 0 0) (0 1 0)\n"
               "3 0 1 (nan 0 0) (1 0 0) (0 1e39 0)\n"
               "3 0 1 2 (0 0 0) (1 0 0) (0 1 0)\n"
               "4 0 1 (0 0 0) (1 0 0) (0 1 0)\n"
               "3 0 1 (0 0 0) (1 0 0) (0 1 0\n"
               "3 1 (0 0 0) (0 0 1) (0 1 0)\n"
               "3 5 (0 0 0) (0 0 1) (0 1 0)\n") &&
         ok;
    ok = write(dir + "/damaged.lin", "0 0 24\r\nnan 0 0\r\n\r\n512 -64.5 1e3\r\n0 0 inf\r\n") && ok;
    return ok ? 0 : 1;
}

// Writes a game folder whose level is drawn with the game's shaders, for
// the viewer to open by its command line:
//
//   shader_fixture DIR
//
// DIR/maps/shaders-1k.bsp, DIR/scripts/generated.shader and its images: the
// generator's smallest game-shader level (shaderlevel.h), whose spawn room
// shows scrolling, turbulent, pulsing and blended surfaces, a sky and a fog;
// beside the level its portal file and a leak file (shaders-1k.prt, .lin).
#include <cstdio>
#include <utility>

#include "levelgen/generatedfiles.h"
#include "levelgen/shaderlevel.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::vector<GeneratedFile> files = shaderGameFiles();
    files.push_back(shaderLevelFile("shaders-1k", 2));
    for (GeneratedFile& f : shaderLevelCompilerFiles("shaders-1k", 2)) files.push_back(std::move(f));
    return writeGeneratedFiles(argv[1], files) ? 0 : 1;
}

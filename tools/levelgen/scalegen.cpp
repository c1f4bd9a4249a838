// Writes the levels for scaling measurements into a folder (default: the
// working directory), one at a time:
//   scalegen [DIR]
// scale-1k, scale-10k and scale-100k grow a grid of the same rooms, so a
// camera in the middle room sees about as much in each; dense-100k has
// rooms of small faces, so that far more is visible at once; mixed-10k is
// scale-10k with materials and lightmaps changing from one face to the next,
// as on built levels, so that few consecutive faces share a draw;
// interleaved-10k has each side's faces cycle through six materials and
// four runs of lightmaps, as the frames of real levels meet them.
// shaders-1k and shaders-10k are scale-1k and scale-10k drawn with the game's
// shaders, in the game folder DIR/shaders (shaderlevel.h):
//   trv-bench maps/shaders-10k.bsp --game DIR/shaders
// Each level has its portal file beside it (NAME.prt, portalwriter.h); the
// game-shader levels also a leak file (NAME.lin). They are measurement
// inputs, written into build folders, never committed.
#include <string>
#include <utility>
#include <vector>

#include "levelgen/generatedfiles.h"
#include "levelgen/gridlevel.h"
#include "levelgen/levelbuilder.h"
#include "levelgen/portalwriter.h"
#include "levelgen/shaderlevel.h"

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    struct Level {
        const char* name;
        int roomsPerSide;
        int faceSize;
        bool mixed;
        int interleave;
    };
    const Level levels[] = {
        {"scale-1k", 2, 128, false, 0},
        {"scale-10k", 7, 128, false, 0},
        {"scale-100k", 22, 128, false, 0},
        {"dense-100k", 6, 32, false, 0},
        {"mixed-10k", 7, 128, true, 0},
        {"interleaved-10k", 7, 128, false, 6},
    };
    bool ok = true;
    for (const Level& level : levels) {
        GridLevelParams params;
        params.roomsPerSide = level.roomsPerSide;
        params.faceSize = level.faceSize;
        params.mixed = level.mixed;
        params.interleave = level.interleave;
        const LevelDesc desc = gridLevel(params);
        const std::string portals = portalFileText(levelPortalFile(desc));
        ok = writeGeneratedFiles(root, {{std::string(level.name) + ".bsp", buildLevel(desc).build()},
                                        {std::string(level.name) + ".prt",
                                         std::vector<uint8_t>(portals.begin(), portals.end())}}) &&
             ok;
    }
    std::vector<GeneratedFile> game = shaderGameFiles();
    for (const auto& [name, roomsPerSide] : {std::pair<const char*, int>{"shaders-1k", 2}, {"shaders-10k", 7}}) {
        game.push_back(shaderLevelFile(name, roomsPerSide));
        for (GeneratedFile& f : shaderLevelCompilerFiles(name, roomsPerSide)) game.push_back(std::move(f));
    }
    ok = writeGeneratedFiles(root + "/shaders", game) && ok;
    return ok ? 0 : 1;
}

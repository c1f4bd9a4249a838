// Opens arbitrary bytes as a .pk3 archive in memory, the way the viewer opens
// a level named on its command line: mount it, find its first map, read it
// with the cap, read and validate the level, and read the archive's .shader
// files. Nothing may read outside its arrays, hang, or take more than the cap.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/leveldata.h"
#include "renderer/levelmaterials.h"
#include "client/levelargument.h"
#include "system/vfs.h"

namespace {

bool setUp() {
    std::string error;
    if (!vfsInit(nullptr, error)) __builtin_trap();
    // The loader's lines are not what is tested.
    std::cout.rdbuf(nullptr);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const std::string name = "fuzz.pk3";
    std::string error;
    if (!vfsMountMemory(data, size, name, error)) return 0;
    const std::vector<std::string> maps = archiveMaps(name);
    if (!maps.empty()) {
        std::vector<uint8_t> bytes;
        if (vfsReadFile(maps.front(), bytes) == VfsStatus::Ok) {
            if (bytes.size() > kMaxVfsFileBytes) __builtin_trap();
            BspLevelData level;
            Lump<BspTexture> textures;
            Lump<BspLightmap> lightmaps;
            readLevelFile(BspFileBytes{bytes.data(), bytes.size()}, level, textures, lightmaps);
        }
    }
    std::ostringstream log;
    readGameShaderFiles(log);
    vfsUnmount(name);
    return 0;
}

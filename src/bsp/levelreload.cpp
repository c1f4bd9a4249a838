#include "bsp/levelreload.h"

#include <memory>

#include "bsp/bsplevel.h"

bool reloadLevelInPlace(BspLevel*& level, const std::string& path, std::ostream& log) {
    std::unique_ptr<BspLevel> next = level ? level->loadSuccessor(path) : nullptr;
    if (!next) {
        log << "Level reload failed: " << path << " kept as it was" << std::endl;
        return false;
    }
    const int32_t was = level->data.faces.num;
    level->releaseLightmapTextures();
    delete level;
    level = next.release();
    log << "Level reloaded: " << path << ", " << level->data.faces.num << " faces (was " << was << ")" << std::endl;
    return true;
}

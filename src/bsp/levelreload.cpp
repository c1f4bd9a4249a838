/*
 * Replaces a level by a newly loaded successor, touching the old one only once the load has
 * succeeded.
 */
#include "bsp/levelreload.h"

#include <utility>

#include "bsp/bsplevel.h"

bool reloadLevelInPlace(std::unique_ptr<BspLevel>& level, const std::string& path, std::ostream& log) {
    // With no level to succeed, the call ends as a failed load does.
    std::unique_ptr<BspLevel> next = level ? level->loadSuccessor(path) : nullptr;
    if (!next) {
        log << "Level reload failed: " << path << " kept as it was" << std::endl;
        return false;
    }
    // Read before the swap, which destroys the old level.
    const int32_t was = level->data.faces.num;
    level->releaseLightmapTextures();
    // The old level goes here, its successor holding what it shared.
    level = std::move(next);
    log << "Level reloaded: " << path << ", " << level->data.faces.num << " faces (was " << was << ")" << std::endl;
    return true;
}

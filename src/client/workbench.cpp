#include "client/workbench.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "bsp/levelreload.h"
#include "client/camera.h"
#include "client/clientloop.h"
#include "client/clientstate.h"
#include "client/entityview.h"
#include "client/framecapture.h"
#include "client/screenshot.h"
#include "renderer/materialreload.h"
#include "system/vfs.h"

Workbench workbench;

namespace {

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The camera stands this far above a player start, about eye height.
constexpr float kSpawnEyeHeight = 40.0f;

// The archive the search path reads the file from, or empty.
std::string archiveOf(const std::string& name) {
    const std::string root = vfsRootOf(name);
    std::error_code ec;
    return !root.empty() && std::filesystem::is_regular_file(root, ec) ? root : std::string();
}

// A file is watched where it really is: the search path may have found it
// under another spelling, in another root, or inside an archive.
std::string watchedName(const std::string& name) {
    const std::string disk = vfsDiskPath(name);
    return disk.empty() ? name : disk;
}

}  // namespace

void Workbench::configure(const CommandLine& options) {
    watch_ = options.watch;
    levelNamed_ = !options.level.empty();
    // Where start-up put the camera, for the tour to go on from.
    // Numbers on the command line put it at no player start: F6 begins at 0.
    if ((levelNamed_ || options.spawnGiven) && !options.cameraGiven) spawn_ = options.spawn;
    shotPath_ = options.shotPath;
    shotFrames_ = options.shotFrames;
    // A shot that never happens (no window, no context) is a failure too.
    if (!shotPath_.empty()) exitStatus_ = 1;
}

void Workbench::start(ClientState& s) {
    // A level inside an archive changes when the archive is written; F5 and
    // --watch read it through the archive mounted again.
    levelArchive_ = archiveOf(s.levelPath);
    const LevelEntities entities = readEntities(s);
    // The bundled level's run keeps its lines as they always were.
    if (levelNamed_) std::cout << entitiesLine(entities) << std::endl;
    if (!watch_) return;
    watchSources(s);
    watchLevel(s);
    std::cout << "Watching " << fileWatch_.fileCount() + levelWatch_.fileCount() << " files in "
              << fileWatch_.folderCount() + levelWatch_.folderCount() << " folders" << std::endl;
}

void Workbench::watchSources(ClientState& s) {
    std::string error;
    std::vector<std::string> files = s.materialManager.sourceFiles();
    if (s.level) {
        const std::vector<std::string> levelSources = s.level->levelMaterialSources();
        files.insert(files.end(), levelSources.begin(), levelSources.end());
    }
    sourceArchives_.clear();
    for (std::string& file : files) {
        const std::string archive = archiveOf(file);
        if (!archive.empty()) sourceArchives_.insert(archive);
        file = watchedName(file);
    }
    watching_ = fileWatch_.watch(files, error) || fileWatch_.folderCount() > 0;
    if (!error.empty()) std::cerr << "Cannot watch " << error << std::endl;
}

void Workbench::watchLevel(ClientState& s) {
    std::string error;
    watchingLevel_ = levelWatch_.watch({watchedName(s.levelPath)}, error) || levelWatch_.folderCount() > 0;
    if (!error.empty()) std::cerr << "Cannot watch " << error << std::endl;
}

LevelEntities Workbench::readEntities(ClientState& s) {
    const LevelEntities entities = s.level ? readLevelEntities(entityText(s.level->data.entities)) : LevelEntities();
    entityMarkers_ = entities.markers;
    return entities;
}

void Workbench::reloadLevel(ClientState& s) {
    if (!levelArchive_.empty()) {
        std::string error;
        if (!vfsRemount({levelArchive_}, error)) std::cout << "Search path: " << error << std::endl;
    }
    if (reloadLevelInPlace(s.level, s.levelPath, std::cout)) {
        readEntities(s);
        // New textures bring new scripts and images.
        if (watching_) watchSources(s);
    }
    // Files saved while the reload ran ask for another one.
    if (watchingLevel_ && levelWatch_.changed()) levelChanges_.noteChange(secondsNow());
}

void Workbench::tourSpawns(ClientState& s, int step) {
    const std::vector<SpawnPoint> spawns = s.level ? spawnPoints(entityText(s.level->data.entities))
                                                   : std::vector<SpawnPoint>();
    if (spawns.empty()) {
        std::cout << "No player starts in the level" << std::endl;
        return;
    }
    const int32_t count = static_cast<int32_t>(spawns.size());
    if (spawn_ < 0)
        spawn_ = step > 0 ? 0 : count - 1;
    else
        spawn_ = ((spawn_ + step) % count + count) % count;
    const SpawnPoint& point = spawns[static_cast<size_t>(spawn_)];
    placeCamera(spawnCamera(point, kSpawnEyeHeight), spawnYaw(point));
    std::cout << "Spawn point " << spawn_ << " of " << count << std::endl;
}

void Workbench::drawInWorld(ClientState&) {
    if (showEntities_) drawEntityMarkers(entityMarkers_);
}

void Workbench::reload(ClientState& s) {
    // An archive written anew is read through the directory it had when it
    // was mounted until it is mounted again.
    if (!sourceArchives_.empty()) {
        std::string error;
        const std::vector<std::string> archives(sourceArchives_.begin(), sourceArchives_.end());
        if (!vfsRemount(archives, error)) std::cout << "Search path: " << error << std::endl;
    }
    ReloadCounts counts = s.materialManager.reloadMaterials();
    if (s.level) {
        // Materials the level made without a script, from the game's
        // .shader files and images; counted per material, as above.
        const ReloadCounts images = s.level->reloadLevelMaterialImages(std::cout);
        counts.reloaded += images.reloaded;
        counts.failed += images.failed;
        // Which faces are transparent or "project" faces follows the materials.
        s.level->refreshMaterialFacts();
    }
    std::cout << reloadSummary(counts.reloaded, counts.failed) << std::endl;
    if (watching_) {
        // Files saved while the reload ran ask for another one.
        if (fileWatch_.changed()) changes_.noteChange(secondsNow());
        // A script may now name other files.
        watchSources(s);
    }
}

bool Workbench::keyDown(ClientState& s, int32_t key) {
    switch (key) {
        case kKeyReload:
            reloadLevel(s);
            reload(s);
            return true;
        case kKeyEntities:
            showEntities_ = !showEntities_;
            if (showEntities_)
                std::cout << "Entity view on, " << entityMarkers_.size() << " boxes" << std::endl;
            else
                std::cout << "Entity view off" << std::endl;
            return true;
        case kKeyNextSpawn:
            tourSpawns(s, 1);
            return true;
        case kKeyPrevSpawn:
            tourSpawns(s, -1);
            return true;
        case kKeyScreenshot:
            // Taken from the next frame before it is shown: after the swap the
            // back buffer's contents are undefined.
            screenshotPending_ = true;
            return true;
        case kKeyFrameStats: {
            const LevelFrameStats stats = s.level ? s.level->lastFrame : LevelFrameStats{};
            std::cout << frameStatsLine(frameTimes_.median(), frameTimes_.size(), stats.faces, stats.draws)
                      << std::endl;
            // In the words of the command line, to come back to this view.
            std::cout << "Camera: --camera " << formatCameraPlacement(cameraPlacementNow()) << std::endl;
            return true;
        }
    }
    return false;
}

void Workbench::beforeSwap(ClientState& s) {
    ++framesDrawn_;
    const bool shotNow = !shotPath_.empty() && framesDrawn_ == shotFrames_;
    if (!screenshotPending_ && !shotNow) return;
    const FrameImage image =
        readFrame(static_cast<int32_t>(s.window.width), static_cast<int32_t>(s.window.height));
    if (screenshotPending_) {
        screenshotPending_ = false;
        std::string path, error;
        if (saveScreenshot(image, path, error))
            std::cout << "Screenshot " << path << std::endl;
        else
            std::cerr << "Screenshot not saved: " << error << std::endl;
    }
    if (shotNow) {
        std::string error;
        if (writePng(shotPath_, image, WriteMode::Replace, error)) {
            exitStatus_ = 0;
        } else {
            std::cerr << "Could not write " << shotPath_ << ": " << error << std::endl;
            exitStatus_ = 1;
        }
        s.running = false;
    }
}

void Workbench::endFrame(ClientState& s) {
    frameTimes_.add(s.timer.delta * 1000.0);
    if (!watchingLevel_ && !watching_) return;
    const double now = secondsNow();
    const bool levelChanged = watchingLevel_ && levelWatch_.changed();
    const bool sourcesChanged = watching_ && fileWatch_.changed();
    // Events the kernel could not queue may have been about anything.
    const bool lost = levelWatch_.overflowed() || fileWatch_.overflowed();
    if (lost) std::cout << "File events were lost; reloading the level and every material" << std::endl;
    if (levelChanged || lost) levelChanges_.noteChange(now);
    if (sourcesChanged || lost) changes_.noteChange(now);
    if (watchingLevel_ && levelChanges_.due(now)) reloadLevel(s);
    if (watching_ && changes_.due(now)) reload(s);
}

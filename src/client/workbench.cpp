#include "client/workbench.h"

#include <chrono>
#include <iostream>

#include "client/clientstate.h"
#include "client/framecapture.h"
#include "client/screenshot.h"
#include "renderer/materialreload.h"

Workbench workbench;

namespace {

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Workbench::configure(const CommandLine& options) {
    watch_ = options.watch;
    shotPath_ = options.shotPath;
    shotFrames_ = options.shotFrames;
    // A shot that never happens (no window, no context) is a failure too.
    if (!shotPath_.empty()) exitStatus_ = 1;
}

void Workbench::start(ClientState& s) {
    if (!watch_) return;
    watchSources(s);
    std::cout << "Watching " << fileWatch_.fileCount() << " files in " << fileWatch_.folderCount() << " folders"
              << std::endl;
}

void Workbench::watchSources(ClientState& s) {
    std::string error;
    watching_ = fileWatch_.watch(s.materialManager.sourceFiles(), error) || fileWatch_.folderCount() > 0;
    if (!error.empty()) std::cerr << "Cannot watch " << error << std::endl;
}

void Workbench::reload(ClientState& s) {
    ReloadCounts counts = s.materialManager.reloadMaterials();
    if (s.level) {
        // Materials the level made from images without a script.
        const ReloadCounts images = s.level->reloadLevelMaterialImages();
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
            reload(s);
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
    if (!watching_) return;
    const double now = secondsNow();
    if (fileWatch_.changed()) changes_.noteChange(now);
    if (changes_.due(now)) reload(s);
}

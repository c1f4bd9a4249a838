/*
 * Carries out the level maker's keys and options at fixed points of the frame loop. The keys
 * change the level's own options or flags kept here. prepareFrame lends the frame its overdraw
 * target and, after F3, the sample counter; afterFrame then prints the figures. Compiler files
 * become outline vertices that drawInWorld draws, and endFrame reads the files again after a
 * change on disk. configure must run before start, which acts on what it stored.
 */
#include "client/lens.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "bsp/bsplevel.h"
#include "client/clientstate.h"
#include "client/frame.h"
#include "client/framestats.h"
#include "client/lensview.h"
#include "client/workbench.h"
#include "system/vfs.h"

Lens lens;

namespace {

// A steady clock, so that setting the system's time cannot upset the intervals between file
// changes.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void printLock(const BspLevel& level) {
    const int32_t cluster = viewClusterOf(level.data, level.findLeaf(level.options.lockedAt));
    std::cout << "Visible set locked at cluster " << cluster;
    if (cluster < 0) std::cout << " (no cluster here: every leaf is drawn)";
    std::cout << std::endl;
}

}  // namespace

void Lens::configure(const CommandLine& options) {
    levelNamed_ = !options.level.empty();
    watch_ = options.watch;
    viewGiven_ = options.viewGiven;
    view_ = options.view;
}

void Lens::start(ClientState& s) {
    if (!s.level) return;
    // Without --view the level keeps the mode already in its options; view_ is not applied.
    if (viewGiven_) {
        s.level->options.viewMode = view_;
        std::cout << "View mode: " << viewModeName(view_) << std::endl;
    }
    // The bundled level's run keeps its lines as they always were, though
    // its portal file lies beside it.
    if (!levelNamed_) return;
    readCompilerFiles(s);
    if (watch_) watchCompilerFiles(s);
}

void Lens::readCompilerFiles(ClientState& s) {
    // The old set is kept for comparison, so a removed file is reported once, by the first read
    // that misses it.
    const CompilerFiles before = std::move(files_);
    files_ = ::readCompilerFiles(s.levelPath, std::cout);
    if (before.portalsFound && !files_.portalsFound)
        std::cout << "Portal file removed: " << besideLevel(s.levelPath, ".prt") << std::endl;
    if (before.leakFound && !files_.leakFound)
        std::cout << "Leak file removed: " << besideLevel(s.levelPath, ".lin") << std::endl;
    // Rebuilt on each read, also when a file is gone, so that no outlines of an earlier read stay
    // on screen.
    portalLines_ = portalOutlines(files_.portals);
    leakLine_ = leakPath(files_.leak);
}

void Lens::watchCompilerFiles(ClientState& s) {
    // A level inside an archive brings its files in the archive: they are
    // read again with it (F5), not watched apart.
    const std::string root = vfsRootOf(s.levelPath);
    std::error_code ec;
    if (!root.empty() && std::filesystem::is_regular_file(root, ec)) return;
    const std::string level = vfsDiskPath(s.levelPath);
    if (level.empty()) return;
    // Where the search path finds them, or where a compiler would write them.
    std::vector<std::string> names;
    for (const char* extension : {".prt", ".lin"}) {
        const std::string found = vfsDiskPath(besideLevel(s.levelPath, extension));
        names.push_back(found.empty() ? besideLevel(level, extension) : found);
    }
    std::string error;
    // Watching part of the names is enough to go on: with at least one folder watched, endFrame
    // keeps polling even though the error is printed.
    watchingCompilerFiles_ = compilerWatch_.watch(names, error) || compilerWatch_.folderCount() > 0;
    if (!error.empty()) std::cerr << "Cannot watch " << error << std::endl;
}

bool Lens::keyDown(ClientState& s, int32_t key) {
    switch (key) {
        case kKeyLockVisibleSet:
            if (!s.level) return true;
            s.level->options.visibilityLocked = !s.level->options.visibilityLocked;
            if (s.level->options.visibilityLocked) {
                // Stored only as the lock goes on, so the place stays put while the camera moves.
                // It must be set before printLock, which looks up the cluster from it.
                s.level->options.lockedAt = cameraPosition(s.cameraTransform);
                printLock(*s.level);
            } else {
                std::cout << "Visible set unlocked" << std::endl;
            }
            return true;
        case kKeyViewMode:
            if (!s.level) return true;
            s.level->options.viewMode = nextViewMode(s.level->options.viewMode);
            std::cout << "View mode: " << viewModeName(s.level->options.viewMode) << std::endl;
            return true;
        case kKeyCompilerFiles:
            showCompilerFiles_ = !showCompilerFiles_;
            std::cout << "Portal and leak drawing " << (showCompilerFiles_ ? "on" : "off");
            if (showCompilerFiles_ && portalLines_.empty() && leakLine_.empty())
                std::cout << " (no portal or leak file)";
            std::cout << std::endl;
            return true;
        case kKeyFrameStats:
            // The samples can only be counted while a frame is drawn, so the request waits for the
            // next one. A second press before then still prints one line.
            figuresPending_ = true;
            return false;
        case kKeyReload:
            // After the workbench has read the level again.
            if (levelNamed_) readCompilerFiles(s);
            return false;
    }
    return false;
}

void Lens::prepareFrame(FrameScene& scene) {
    scene.overdraw = &overdraw_;
    scene.samples = figuresPending_ ? &samples_ : nullptr;
}

void Lens::afterFrame(ClientState& s) {
    // Without a level the request stays pending and is answered after the first frame that has
    // one.
    if (!figuresPending_ || !s.level) return;
    figuresPending_ = false;
    const int64_t pixels = static_cast<int64_t>(s.window.width) * static_cast<int64_t>(s.window.height);
    std::cout << viewFiguresLine(viewFigures(*s.level, cameraPosition(s.cameraTransform), samples_.result(), pixels))
              << std::endl;
}

void Lens::drawInWorld(ClientState& s) {
    // Comes before the test of showCompilerFiles_, so the marker shows even with the portal
    // drawing off.
    if (s.level && s.level->options.visibilityLocked)
        drawLockMarker(s.level->options.lockedAt, cameraPosition(s.cameraTransform));
    if (!showCompilerFiles_) return;
    drawOutlines(portalLines_, GL_LINES, 1.0f);
    drawOutlines(leakLine_, GL_LINE_STRIP, 3.0f);
}

void Lens::endFrame(ClientState& s) {
    if (!watchingCompilerFiles_) return;
    const double now = secondsNow();
    if (compilerWatch_.changed()) compilerChanges_.noteChange(now);
    // Reading waits until the coalescer says it is due, which is asked in every frame, not only in
    // those where a change was seen.
    if (compilerChanges_.due(now)) readCompilerFiles(s);
}

void Lens::release() {
    overdraw_.release();
    samples_.release();
}

// The workbench's decisions without GL: screenshot numbering and writing,
// frame statistics, the all-or-nothing reload rule, and coalescing of file
// changes (with real inotify on a scratch folder).
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/framecapture.h"
#include "client/framestats.h"
#include "client/screenshot.h"
#include "fullfilesystem.h"
#include "renderer/materialreload.h"
#include "renderer/samplecounter.h"
#include "scratchdir.h"
#include "system/filewatch.h"

namespace {

TEST(ScreenshotNumbering, OnePastTheHighestOfOurNames) {
    struct Case {
        std::vector<std::string> names;
        int32_t next;
    };
    const std::vector<Case> cases = {
        {{}, 1},
        {{"trv-0001.png"}, 2},
        {{"trv-0002.png", "trv-0007.png", "trv-0003.png"}, 8},  // a gap is not filled: numbers only go up
        {{"trv-9999.png"}, 10000},
        {{"trv-12345.png"}, 12346},
        {{"trv-.png", "trv-00a1.png", "trv--001.png", "trv-0004.jpg", "xtrv-0009.png", "trv-0009.png.bak"}, 1},
        {{"trv-99999999999999999999.png", "trv-0002.png"}, 3},  // too large to be ours
        {{"notes.txt", "trv-0005.png"}, 6},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& n : c.names) list += n + " ";
        EXPECT_EQ(nextScreenshotNumber(c.names), c.next) << list;
    }
    EXPECT_EQ(screenshotName(1), "trv-0001.png");
    EXPECT_EQ(screenshotName(10000), "trv-10000.png");
}

FrameImage gradient(int32_t w, int32_t h) {
    FrameImage image;
    image.width = w;
    image.height = h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            image.rgb.push_back(static_cast<uint8_t>(x * 40));
            image.rgb.push_back(static_cast<uint8_t>(y * 60));
            image.rgb.push_back(7);
        }
    return image;
}

TEST(ScreenshotWriting, RowsFlipAndThePngReadsBackExactly) {
    FrameImage image = gradient(3, 4);
    FrameImage flipped = image;
    flipRows(flipped);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(flipped.rgb[y * 9 + i], image.rgb[(3 - y) * 9 + i]);

    ScratchDir dir;
    const std::string path = dir.path("frame.png");
    std::string error;
    ASSERT_TRUE(writePng(path, image, WriteMode::CreateNew, error)) << error;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 36), image.rgb);
    stbi_image_free(pixels);

    // Never over an existing file, unless asked to replace.
    int errorNumber = 0;
    EXPECT_FALSE(writePng(path, gradient(2, 2), WriteMode::CreateNew, error, &errorNumber));
    EXPECT_EQ(errorNumber, EEXIST);
    EXPECT_TRUE(writePng(path, gradient(2, 2), WriteMode::Replace, error)) << error;

    // A folder that does not exist gives the reason and no file.
    EXPECT_FALSE(writePng(dir.path("absent/frame.png"), image, WriteMode::Replace, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    FrameImage empty;
    EXPECT_FALSE(writePng(dir.path("empty.png"), empty, WriteMode::Replace, error));
}

TEST(ScreenshotWriting, NumberedFilesUnderTheWorkingDirectory) {
    ScratchDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path("").c_str()), 0);
    std::string path, error;
    EXPECT_TRUE(saveScreenshot(gradient(2, 2), path, error)) << error;
    EXPECT_EQ(path, "screenshots/trv-0001.png");
    std::ofstream("screenshots/trv-0041.png") << "someone else's";
    EXPECT_TRUE(saveScreenshot(gradient(2, 2), path, error)) << error;
    EXPECT_EQ(path, "screenshots/trv-0042.png");
    std::ifstream kept("screenshots/trv-0041.png");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");

    // Where the folder cannot be made (a file holds its name): one reason,
    // nothing saved. A file, not permissions, so that it holds for root too.
    std::rename("screenshots", "kept");
    std::ofstream("screenshots") << "a file";
    EXPECT_FALSE(saveScreenshot(gradient(2, 2), path, error));
    EXPECT_NE(error.find("screenshots: Not a directory"), std::string::npos) << error;
    ASSERT_EQ(chdir(previous), 0);
}

// A full disk: one attempt with the disk's own reason (not a number stepped
// past for an errno left over from earlier calls), and the file a --shot
// would replace stays as it was.
TEST(ScreenshotWriting, AFullDeviceGivesItsReasonAndKeepsTheFiles) {
    FullFileSystem device;
    if (!device.unavailable().empty()) GTEST_SKIP() << device.unavailable();
    ASSERT_EQ(mkdir(device.path("screenshots").c_str(), 0777), 0);
    std::ofstream(device.path("screenshots/trv-0003.png")) << "an earlier one";
    std::ofstream(device.path("thumb.png")) << "the user's thumbnail";
    ASSERT_TRUE(device.fill());
    const FrameImage image = gradient(4, 4);

    std::string error;
    EXPECT_FALSE(writePng(device.path("thumb.png"), image, WriteMode::Replace, error));
    EXPECT_EQ(error, "No space left on device");
    std::ifstream thumb(device.path("thumb.png"));
    std::string text;
    std::getline(thumb, text);
    EXPECT_EQ(text, "the user's thumbnail");

    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(device.path("").c_str()), 0);
    std::string path;
    errno = EEXIST;
    EXPECT_FALSE(saveScreenshot(image, path, error));
    EXPECT_EQ(error, "screenshots/trv-0004.png: No space left on device");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("screenshots"))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"trv-0003.png"});
    ASSERT_EQ(chdir(previous), 0);
}

TEST(FrameStatistics, MedianAndLine) {
    EXPECT_EQ(medianOf({}), 0.0);
    EXPECT_EQ(medianOf({5.0}), 5.0);
    EXPECT_EQ(medianOf({9.0, 1.0, 5.0}), 5.0);
    EXPECT_EQ(medianOf({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_EQ(medianOf({1.0, 1.0, 100.0}), 1.0);  // a stall does not move it

    EXPECT_EQ(frameStatsLine(8.4, 100, 7371, 3320), "Frame: 8.4 ms median of the last 100, 119 fps, 7371 faces, 3320 draws");
    EXPECT_EQ(frameStatsLine(0.0, 0, 0, 0), "Frame: 0.0 ms median of the last 0, 0 fps, 0 faces, 0 draws");

    FrameTimes times(100);
    for (int i = 0; i < 100; ++i) times.add(50.0);  // slow start-up frames...
    for (int i = 0; i < 60; ++i) times.add(2.0);    // ...pushed out by the last 100
    EXPECT_EQ(times.size(), 100u);
    EXPECT_EQ(times.median(), 2.0);
}

// F3's figures: samples over pixels, and the lock named where it is on.
TEST(FrameStatistics, ViewFiguresLine) {
    ViewFigures f;
    f.mode = ViewMode::Clusters;
    f.cameraCluster = 3;
    f.visibleClusters = 5;
    f.clusters = 12;
    f.leaves = 40;
    f.faces = 120;
    f.triangles = 2400;
    f.draws = 30;
    f.samples = 883200;  // 1.84 times 800 x 600
    f.pixels = 480000;
    EXPECT_EQ(viewFiguresLine(f),
              "View: clusters, cluster 3, clusters 5/12, leaves 40, faces 120, triangles 2400, draws 30, "
              "1.84 samples per pixel");
    f.locked = true;
    f.lockedCluster = 2;
    f.mode = ViewMode::Normal;
    f.samples = 0;
    EXPECT_EQ(viewFiguresLine(f),
              "View: normal, cluster 3, locked at cluster 2, clusters 5/12, leaves 40, faces 120, triangles 2400, "
              "draws 30, 0.00 samples per pixel");
    EXPECT_EQ(samplesPerPixel(480000, 480000), 1.0);
    EXPECT_EQ(samplesPerPixel(7, 0), 0.0);
    EXPECT_EQ(samplesPerPixel(1200, 800), 1.5);
}

TEST(ReloadDecision, AllOrNothing) {
    RebuildOutcome good;
    good.scriptRead = true;
    good.stages = {{true, true, true}, {true, true, true}};
    good.programs = 1;
    good.programsLinked = 1;
    good.texturesNamed = 2;
    good.texturesLoaded = 2;
    EXPECT_TRUE(rebuildSucceeded(good));

    struct Case {
        const char* what;
        void (*spoil)(RebuildOutcome&);
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"script unreadable", [](RebuildOutcome& o) { o.scriptRead = false; }, false},
        {"source unreadable", [](RebuildOutcome& o) { o.stages[1].sourceRead = false; }, false},
        {"compile failed", [](RebuildOutcome& o) { o.stages[0].compiled = false; }, false},
        {"link failed", [](RebuildOutcome& o) { o.programsLinked = 0; }, false},
        {"image missing", [](RebuildOutcome& o) { o.texturesLoaded = 1; }, false},
        // A stage the driver cannot make is left out at every load.
        {"geometry stage without driver support",
         [](RebuildOutcome& o) { o.stages.push_back({true, false, false}); }, true},
        {"unsupported stage whose file is gone",
         [](RebuildOutcome& o) { o.stages.push_back({false, false, false}); }, false},
        {"no GLSL: nothing links", [](RebuildOutcome& o) {
             o.linkingPossible = false;
             o.programsLinked = 0;
             for (StageOutcome& s : o.stages) s.compiled = s.driverSupports = false;
         }, true},
        {"no shader at all", [](RebuildOutcome& o) {
             o.stages.clear();
             o.programs = o.programsLinked = 0;
         }, true},
    };
    for (const Case& c : cases) {
        RebuildOutcome o = good;
        c.spoil(o);
        EXPECT_EQ(rebuildSucceeded(o), c.succeeds) << c.what;
    }
    EXPECT_EQ(reloadSummary(7, 1), "Reloaded 7 materials, 1 failed");
}

TEST(FileChanges, ABurstGivesOneReloadOnceItSettles) {
    ChangeCoalescer changes(0.15);
    EXPECT_FALSE(changes.due(10.0));
    changes.noteChange(10.00);
    changes.noteChange(10.05);
    EXPECT_FALSE(changes.due(10.10));  // still changing
    changes.noteChange(10.12);
    EXPECT_FALSE(changes.due(10.20));
    EXPECT_TRUE(changes.due(10.30));
    EXPECT_FALSE(changes.due(10.50));  // once per burst
    changes.noteChange(11.0);
    EXPECT_TRUE(changes.due(11.2));

    EXPECT_EQ(folderAndName("data/shaders/a.frag"), std::make_pair(std::string("data/shaders"), std::string("a.frag")));
    EXPECT_EQ(folderAndName("a.xml"), std::make_pair(std::string("."), std::string("a.xml")));
    EXPECT_EQ(folderAndName("/a.xml"), std::make_pair(std::string("/"), std::string("a.xml")));
}

TEST(FileChanges, InotifySeesSavesInPlaceAndRenamesOverButNotOtherFiles) {
    ScratchDir dir;
    const std::string watched = dir.write("water.frag", "one");
    dir.write("other.frag", "x");
    FileWatch watch;
    std::string error;
    ASSERT_TRUE(watch.watch({watched, dir.path("missing.png")}, error)) << error;
    EXPECT_EQ(watch.fileCount(), 2u);
    EXPECT_EQ(watch.folderCount(), 1u);
    EXPECT_FALSE(watch.changed());

    dir.write("other.frag", "y");
    std::rename(dir.path("other.frag").c_str(), dir.path("other2.frag").c_str());
    EXPECT_FALSE(watch.changed());

    dir.write("water.frag", "two");  // written in place
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());  // every queued event was read

    // An editor's save: a new file renamed over the old one.
    dir.write(".water.frag.swp", "three");
    std::rename(dir.path(".water.frag.swp").c_str(), watched.c_str());
    EXPECT_TRUE(watch.changed());

    // A file that appears where a script expects it.
    dir.write("missing.png", "now here");
    EXPECT_TRUE(watch.changed());

    // A change queued while the list is set again (after a reload) is kept.
    dir.write("water.frag", "three and a half");
    ASSERT_TRUE(watch.watch({watched, dir.path("other2.frag")}, error)) << error;
    EXPECT_TRUE(watch.changed());

    // Watching anew replaces the old list.
    ASSERT_TRUE(watch.watch({dir.path("other2.frag")}, error)) << error;
    dir.write("water.frag", "four");
    EXPECT_FALSE(watch.changed());
    EXPECT_FALSE(watch.watch({dir.path("nofolder/x.frag")}, error));
    EXPECT_NE(error.find("nofolder"), std::string::npos) << error;
}

// A leak file deleted means the leak was fixed; a shader source deleted
// means nothing until it is back.
TEST(FileChanges, AFileGoingAwayCountsOnlyWhereAsked) {
    ScratchDir dir;
    const std::string leak = dir.write("x.lin", "0 0 0\n1 1 1\n");
    FileWatch plain, removals(true);
    std::string error;
    ASSERT_TRUE(plain.watch({leak}, error)) << error;
    ASSERT_TRUE(removals.watch({leak}, error)) << error;
    std::filesystem::remove(leak);
    EXPECT_FALSE(plain.changed());
    EXPECT_TRUE(removals.changed());
    dir.write("x.lin", "2 2 2\n3 3 3\n");
    EXPECT_TRUE(plain.changed());
    EXPECT_TRUE(removals.changed());
    std::rename(leak.c_str(), dir.path("y.lin").c_str());
    EXPECT_FALSE(plain.changed());
    EXPECT_TRUE(removals.changed());
    dir.write("other.lin", "x");
    std::filesystem::remove(dir.path("other.lin"));
    EXPECT_FALSE(removals.changed());
}

TEST(FileChanges, AFolderDeletedAndMadeAgainIsWatchedAgain) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("maps"));
    const std::string level = dir.write("maps/x.bsp", "one");
    FileWatch watch;
    std::string error;
    ASSERT_TRUE(watch.watch({level}, error)) << error;
    std::filesystem::remove_all(dir.path("maps"));
    EXPECT_FALSE(watch.changed());  // gone, nothing to reload yet
    EXPECT_EQ(watch.folderCount(), 0u);
    std::filesystem::create_directory(dir.path("maps"));
    EXPECT_TRUE(watch.changed());  // back: its files may be new
    EXPECT_EQ(watch.folderCount(), 1u);
    dir.write("maps/x.bsp", "two");
    EXPECT_TRUE(watch.changed());
    // Moved away: the watch does not follow it to its new name.
    std::filesystem::rename(dir.path("maps"), dir.path("old"));
    EXPECT_FALSE(watch.changed());
    dir.write("old/x.bsp", "three");
    EXPECT_FALSE(watch.changed());
    std::filesystem::create_directory(dir.path("maps"));
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.overflowed());
}

TEST(FileChanges, LostEventsCountAsAChange) {
    ScratchDir dir;
    FileWatch watch;
    std::string error;
    ASSERT_TRUE(watch.watch({dir.path("watched.frag")}, error)) << error;
    int queue = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
    ASSERT_LT(queue, 200000) << "a queue this long takes too many files to fill";
    // Each new file queues two events (created, closed after writing); none
    // of them is a watched name.
    for (int i = 0; i < queue / 2 + 16; ++i) dir.write("f" + std::to_string(i), "");
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.overflowed());
    EXPECT_FALSE(watch.changed());
    EXPECT_FALSE(watch.overflowed());
}

}  // namespace

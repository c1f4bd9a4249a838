// The search path over real folders and real zip archives written here:
// order of the roots, names without regard to case, names and links that
// would escape the roots, lying and damaged archives, and how the LEVEL word
// of the command line is resolved against it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/levelmaterials.h"
#include "client/commandline.h"
#include "client/levelargument.h"
#include "levelgen/zipwriter.h"
#include "scratchdir.h"
#include "system/vfs.h"

namespace {

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class Vfs : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vfsInit(nullptr, error)) << error;
    }
    void TearDown() override { vfsShutdown(); }

    std::string read(const std::string& name, VfsStatus expected = VfsStatus::Ok) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(vfsReadFile(name, bytes), expected) << name;
        return text(bytes);
    }

    ScratchDir dir_;
};

TEST_F(Vfs, WorkingFolderFirstThenGameFolderThenLaterArchivesFirst) {
    std::filesystem::create_directories(dir_.path("work/data"));
    std::filesystem::create_directories(dir_.path("game/textures"));
    dir_.write("work/data/a.txt", "work");
    dir_.write("game/textures/loose.txt", "loose");
    ASSERT_TRUE(writeZipFile(dir_.path("game/pak0.pk3"),
                             {{"data/a.txt", "pak0"}, {"textures/loose.txt", "pak0"}, {"only0.txt", "zero"},
                              {"both.txt", "pak0"}}));
    ASSERT_TRUE(writeZipFile(dir_.path("game/PAK1.PK3"), {{"both.txt", "pak1"}}));
    ASSERT_TRUE(writeZipFile(dir_.path("game/zz.pk3"), {{"both.txt", "zz"}}));
    dir_.write("game/notes.zip", "not an archive the games read");

    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    std::ostringstream log;
    ASSERT_TRUE(vfsAddGameFolder(dir_.path("game"), log, error)) << error;
    EXPECT_EQ(log.str(), "");

    EXPECT_EQ(read("data/a.txt"), "work");
    EXPECT_EQ(read("textures/loose.txt"), "loose");
    EXPECT_EQ(read("only0.txt"), "zero");
    // Name order is byte order: "PAK1.PK3" < "pak0.pk3" < "zz.pk3".
    EXPECT_EQ(read("both.txt"), "zz");
    EXPECT_EQ(vfsRootOf("both.txt"), dir_.path("game/zz.pk3"));
}

TEST_F(Vfs, NamesMatchWithoutRegardToCase) {
    ASSERT_TRUE(writeZipFile(dir_.path("a.pk3"), {{"textures/Base/wall.TGA", "tga"}, {"maps/Q.bsp", "bsp"}}));
    std::filesystem::create_directories(dir_.path("work/Data/Scripts"));
    dir_.write("work/Data/Scripts/Floor.xml", "xml");
    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("a.pk3"), error)) << error;

    const struct {
        const char* asked;
        const char* found;
    } cases[] = {
        {"textures/base/wall.tga", "textures/Base/wall.TGA"},
        {"TEXTURES/BASE/WALL.tga", "textures/Base/wall.TGA"},
        {"data/scripts/floor.xml", "Data/Scripts/Floor.xml"},
        {"maps/q.bsp", "maps/Q.bsp"},
    };
    for (const auto& c : cases) {
        std::string found;
        EXPECT_TRUE(vfsResolve(c.asked, found)) << c.asked;
        EXPECT_EQ(found, c.found);
        EXPECT_TRUE(vfsFileExists(c.asked)) << c.asked;
    }
    EXPECT_EQ(read("TEXTURES/base/WALL.tga"), "tga");
    EXPECT_EQ(read("textures/base/wall.jpg", VfsStatus::NotFound), "");
}

// Under a listing hold a folder is listed once: a file added on disk
// meanwhile is found by its exact name only, and by any case once the hold
// ends or the search path changes.
TEST_F(Vfs, ListingsHeldWhileALevelLoadsAreForgottenAfter) {
    std::filesystem::create_directories(dir_.path("work/textures"));
    dir_.write("work/textures/Old.tga", "old");
    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    {
        const VfsListingHold hold;
        EXPECT_TRUE(vfsFileExists("textures/old.tga"));
        dir_.write("work/textures/New.tga", "new");
        EXPECT_TRUE(vfsFileExists("textures/New.tga"));   // as written: no listing needed
        EXPECT_FALSE(vfsFileExists("textures/new.tga"));  // the folder's listing is the held one
        {
            const VfsListingHold inner;
            EXPECT_FALSE(vfsFileExists("textures/new.tga"));
        }
        EXPECT_FALSE(vfsFileExists("textures/new.tga"));  // held until the last hold ends
    }
    EXPECT_TRUE(vfsFileExists("textures/new.tga"));
    EXPECT_EQ(read("textures/NEW.tga"), "new");

    const VfsListingHold hold;
    EXPECT_FALSE(vfsFileExists("textures/newer.tga"));
    dir_.write("work/textures/Newer.tga", "newer");
    ASSERT_TRUE(writeZipFile(dir_.path("b.pk3"), {{"maps/x.bsp", "bsp"}}));
    ASSERT_TRUE(vfsMountArchive(dir_.path("b.pk3"), error)) << error;  // a mount forgets the listings
    EXPECT_TRUE(vfsFileExists("textures/newer.tga"));
}

TEST_F(Vfs, NothingEscapesTheRoots) {
    std::filesystem::create_directories(dir_.path("work/sub"));
    dir_.write("outside.txt", "secret");
    dir_.write("work/inside.txt", "inside");
    ASSERT_EQ(symlink(dir_.path("outside.txt").c_str(), dir_.path("work/link.txt").c_str()), 0);
    ASSERT_EQ(symlink(dir_.path("").c_str(), dir_.path("work/sub/up").c_str()), 0);
    ASSERT_EQ(mkfifo(dir_.path("work/pipe").c_str(), 0600), 0);
    ASSERT_TRUE(writeZipFile(dir_.path("work.pk3"), {{"../outside.txt", "dots"}, {"ok.txt", "ok"}}));
    // A link inside an archive, even one that loops back on itself: the
    // archive is refused whole (its listing would never end).
    ASSERT_TRUE(writeZipFile(dir_.path("links.pk3"),
                             {{"zlink.txt", "/etc/passwd", true}, {"maps/l.bsp", "../../maps/l.bsp", true}}));
    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("work.pk3"), error)) << error;
    EXPECT_FALSE(vfsMountArchive(dir_.path("links.pk3"), error));
    EXPECT_EQ(error, "holds symbolic links");
    const std::string links = zipArchive({{"maps/l.bsp", "../../maps/l.bsp", true}});
    EXPECT_FALSE(vfsMountMemory(reinterpret_cast<const uint8_t*>(links.data()), links.size(), "m.pk3", error));

    EXPECT_EQ(read("inside.txt"), "inside");
    EXPECT_EQ(read("ok.txt"), "ok");
    const std::string refused[] = {"../outside.txt", "sub/../inside.txt", "./inside.txt", dir_.path("outside.txt"),
                                   "link.txt", "sub/up/outside.txt", "zlink.txt", "", "sub//x"};
    for (const std::string& name : refused) {
        std::vector<uint8_t> bytes;
        const VfsStatus status = vfsReadFile(name, bytes);
        EXPECT_NE(status, VfsStatus::Ok) << name;
        EXPECT_TRUE(bytes.empty()) << name;
        EXPECT_FALSE(vfsFileExists(name)) << name;
    }
    // A pipe is no regular file: refused at once, never waited on.
    EXPECT_EQ(read("pipe", VfsStatus::NotRegular), "");
    EXPECT_EQ(read("sub", VfsStatus::NotRegular), "");
}

// Runs body in a child process and gives its verdict: "" when it passed,
// what went wrong otherwise. A child still busy after the deadline is killed:
// PhysicsFS caught in an endless loop ends no other way.
std::string inChild(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(channel[0]);
        const std::string verdict = body();
        if (!verdict.empty() && write(channel[1], verdict.data(), verdict.size()) < 0) _exit(2);
        _exit(verdict.empty() ? 0 : 1);
    }
    close(channel[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            close(channel[0]);
            return "still running after 10 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string verdict;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) verdict.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && verdict.empty())) return "child ended badly";
    return verdict;
}

// Archives with a link entry that PhysicsFS would follow for ever while it
// lists a folder: "../..o" is a part its link resolver never gets past.
// Every one is refused in one line, whatever system the entry claims to be
// made by and however its directory is found.
TEST_F(Vfs, ArchivesWithLinksAreRefusedBeforeTheyAreListed) {
    const auto link = [](const std::string& name, uint32_t madeBy = 0x4314) {
        return ZipEntry{name, "../..oetc/passwd", true, 0, madeBy};
    };
    const std::string found = zipArchive({link("maps/l.bsp")});
    ASSERT_EQ(found.size(), 134u);  // the archive the fuzzer found, byte for byte in its fields
    const std::string junk(300, 'j');  // a self-extractor's code ahead of the archive
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"made by an unknown system", found},
        {"made by MS-DOS", zipArchive({{"a.txt", "a"}, link("maps/l.bsp", 0x0014)})},
        {"made by Unix", zipArchive({link("maps/l.bsp", 0x0314)})},
        {"behind prepended data", junk + zipArchive({{"a.txt", "a"}, link("maps/l.bsp")})},
        {"ZIP64", zipArchive({{"a.txt", "a"}, link("maps/l.bsp")}, true)},
        {"ZIP64 behind prepended data", junk + zipArchive({link("maps/l.bsp")}, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string level = dir_.path("level.pk3");
        dir_.write("level.pk3", c.bytes);
        std::filesystem::remove_all(dir_.path("game"));
        std::filesystem::create_directories(dir_.path("game"));
        dir_.write("game/a.pk3", c.bytes);
        // As LEVEL: a usage error, before anything is listed.
        EXPECT_EQ(inChild([&] {
                      CommandLine commandLine;
                      commandLine.level = level;
                      StartPlan plan;
                      std::ostringstream log;
                      std::string problem;
                      if (planStart(commandLine, plan, log, problem)) return std::string("started");
                      const std::string expected = "cannot open archive " + level + ": holds symbolic links";
                      return problem == expected && log.str().empty() ? std::string() : problem + "|" + log.str();
                  }),
                  "");
        // In a game folder: left out with one line; the game's shader files
        // (the link's folder renamed scripts/) are still listed.
        std::string inScripts = c.bytes;
        for (size_t at = 0; (at = inScripts.find("maps/l.bsp", at)) != std::string::npos;)
            inScripts.replace(at, 10, "scripts/ls");
        dir_.write("game/a.pk3", inScripts);
        ASSERT_TRUE(writeZipFile(dir_.path("game/b.pk3"), {{"scripts/b.shader", "textures/b { }\n"}}));
        EXPECT_EQ(inChild([&] {
                      CommandLine commandLine;
                      commandLine.games = {dir_.path("game")};
                      StartPlan plan;
                      std::ostringstream log;
                      std::string problem;
                      if (!planStart(commandLine, plan, log, problem)) return problem;
                      const std::string expected =
                          "Archive left out: " + dir_.path("game/a.pk3") + ": holds symbolic links\n";
                      if (log.str() != expected) return log.str();
                      const auto shaders = readGameShaderFiles(log);
                      return shaders.count("textures/b") == 1 ? std::string() : std::string("no shaders");
                  }),
                  "");
        std::string error;
        EXPECT_FALSE(vfsMountMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "m.pk3", error));
        EXPECT_EQ(error, "holds symbolic links");
    }
    // A ZIP64 locator naming an offset past its record: PhysicsFS asserts
    // that cannot be and stops the program.
    std::string early = zipArchive({{"a.txt", "a"}}, true);
    early[early.size() - 22 - 20 + 8] += 1;
    dir_.write("early.pk3", early);
    std::string reason;
    EXPECT_FALSE(vfsMountArchive(dir_.path("early.pk3"), reason));
    EXPECT_EQ(reason, "ZIP64 end record before where its locator says");
    // Too short to hold an end record: refused without a read past the bytes.
    std::string error;
    // (Files: PhysicsFS keeps a little of each archive in memory it fails to
    // open.)
    const std::string tiny = found.substr(found.size() - 21);
    EXPECT_FALSE(vfsMountMemory(reinterpret_cast<const uint8_t*>(tiny.data()), 0, "t.pk3", error));
    for (size_t size : {0, 1, 21}) {
        dir_.write("tiny.pk3", tiny.substr(0, size));
        EXPECT_FALSE(vfsMountArchive(dir_.path("tiny.pk3"), error)) << size;
    }
    // The same layouts without the link are read.
    dir_.write("plain64.pk3", junk + zipArchive({{"a/b.txt", "zip64"}}, true));
    ASSERT_TRUE(vfsMountArchive(dir_.path("plain64.pk3"), error)) << error;
    dir_.write("plain.pk3", junk + zipArchive({{"a/c.txt", "prepended"}}));
    ASSERT_TRUE(vfsMountArchive(dir_.path("plain.pk3"), error)) << error;
    EXPECT_EQ(read("a/b.txt"), "zip64");
    EXPECT_EQ(read("a/c.txt"), "prepended");
}

TEST_F(Vfs, LyingAndDamagedArchives) {
    std::vector<ZipEntry> many;
    for (int i = 0; i < 30000; ++i) many.push_back({"many/e" + std::to_string(i), "x"});
    many.push_back({"many/last.txt", "last"});
    std::filesystem::create_directories(dir_.path("game"));
    ASSERT_TRUE(writeZipFile(dir_.path("game/a.pk3"), {{"huge.bin", "tiny", false, 0xFFFFFF00u},
                                                       {"short.bin", "abc", false, 1u << 20}, {"fine.txt", "fine"}}));
    ASSERT_TRUE(writeZipFile(dir_.path("game/b.pk3"), many));
    std::string archive = zipArchive({{"good.txt", "good"}});
    dir_.write("game/c.pk3", archive.substr(0, archive.size() - 10));  // directory cut off
    dir_.write("game/d.pk3", "PK\x03\x04 and then junk");
    std::string error;
    std::ostringstream log;
    ASSERT_TRUE(vfsAddGameFolder(dir_.path("game"), log, error)) << error;
    // One line per damaged archive; the others are read.
    const std::string lines = log.str();
    EXPECT_NE(lines.find("Archive left out: " + dir_.path("game/c.pk3") + ": "), std::string::npos) << lines;
    EXPECT_NE(lines.find("Archive left out: " + dir_.path("game/d.pk3") + ": "), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;

    EXPECT_EQ(read("fine.txt"), "fine");
    EXPECT_EQ(read("huge.bin", VfsStatus::TooLarge), "");
    EXPECT_EQ(read("short.bin", VfsStatus::ReadError), "");
    EXPECT_EQ(read("many/last.txt"), "last");
    EXPECT_EQ(read("many/E29999"), "x");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(vfsReadFile("fine.txt", bytes, 3), VfsStatus::TooLarge);
}

// Archives are read through a buffer: small files packed around a large one
// (bigger than the buffer, starting and ending inside one) read back whole,
// from two threads at once as the image workers read them.
TEST_F(Vfs, ArchiveFilesReadWholeAroundTheReadersBuffer) {
    std::string large(200 * 1024 + 7, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back({"small/s" + std::to_string(i), std::string(1500 + i, char('a' + i % 26))});
    entries.push_back({"large.bin", large});
    for (int i = 40; i < 80; ++i) entries.push_back({"small/s" + std::to_string(i), std::string(1500 + i, char('a' + i % 26))});
    ASSERT_TRUE(writeZipFile(dir_.path("pak.pk3"), entries));
    std::string error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("pak.pk3"), error)) << error;
    const auto readAll = [&](int& wrong) {
        for (const ZipEntry& e : entries) {
            std::vector<uint8_t> bytes;
            if (vfsReadFile(e.name, bytes) != VfsStatus::Ok || text(bytes) != e.data) ++wrong;
        }
    };
    int wrongHere = 0, wrongThere = 0;
    std::thread other([&] { readAll(wrongThere); });
    readAll(wrongHere);
    other.join();
    EXPECT_EQ(wrongHere, 0);
    EXPECT_EQ(wrongThere, 0);
    // Mounting a mounted archive again changes nothing.
    ASSERT_TRUE(vfsMountArchive(dir_.path("pak.pk3"), error)) << error;
    EXPECT_EQ(read("large.bin"), large);
}

TEST_F(Vfs, LevelArgumentResolution) {
    std::filesystem::create_directories(dir_.path("work/data/maps"));
    std::filesystem::create_directories(dir_.path("game/maps"));
    dir_.write("work/data/maps/basin.bsp", "basin");
    dir_.write("game/maps/Loose.bsp", "loose");
    dir_.write("elsewhere.bsp", "elsewhere");
    ASSERT_TRUE(writeZipFile(dir_.path("game/pak.pk3"), {{"maps/inpak.bsp", "inpak"}}));
    ASSERT_TRUE(writeZipFile(dir_.path("maps3.pk3"), {{"maps/c.bsp", "c"}, {"Maps/A.bsp", "a"},
                                                      {"maps/b.BSP", "b"}, {"maps/readme.txt", "t"}}));
    ASSERT_TRUE(writeZipFile(dir_.path("nomaps.pk3"), {{"textures/x.tga", "x"}}));
    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("maps3.pk3"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("nomaps.pk3"), error)) << error;
    std::ostringstream log;
    ASSERT_TRUE(vfsAddGameFolder(dir_.path("game"), log, error)) << error;

    const struct {
        std::string level;
        std::string path;  // empty: not found
        std::string others;
    } cases[] = {
        {"data/maps/basin.bsp", "data/maps/basin.bsp", ""},
        {"maps/loose.bsp", "maps/Loose.bsp", ""},
        {"loose", "maps/Loose.bsp", ""},
        {"inpak", "maps/inpak.bsp", ""},
        {"inpak.bsp", "maps/inpak.bsp", ""},
        {dir_.path("elsewhere.bsp"), dir_.path("elsewhere.bsp"), ""},
        {dir_.path("maps3.pk3"), "Maps/A.bsp", "maps/b.BSP maps/c.bsp"},
        {dir_.path("nomaps.pk3"), "", ""},
        {"nothere", "", ""},
        {"maps/nothere.bsp", "", ""},
    };
    for (const auto& c : cases) {
        LevelChoice choice;
        std::string problem;
        const bool found = resolveLevelArgument(c.level, choice, problem);
        EXPECT_EQ(found, !c.path.empty()) << c.level << ": " << problem;
        if (!found) {
            EXPECT_NE(problem, "") << c.level;
            continue;
        }
        EXPECT_EQ(choice.path, c.path) << c.level;
        std::string others;
        for (const std::string& m : choice.otherMaps) others += (others.empty() ? "" : " ") + m;
        EXPECT_EQ(others, c.others) << c.level;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(vfsReadFile(choice.path, bytes), VfsStatus::Ok) << c.level;
    }
}

TEST_F(Vfs, DiskPathsAreWhereTheSearchPathFoundTheFile) {
    std::filesystem::create_directories(dir_.path("work/Data/Maps"));
    dir_.write("work/Data/Maps/Q.bsp", "bsp");
    dir_.write("named.bsp", "named");
    ASSERT_TRUE(writeZipFile(dir_.path("a.pk3"), {{"scripts/x.shader", "x"}}));
    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("a.pk3"), error)) << error;
    vfsAddNamedFile(dir_.path("named.bsp"));
    const struct {
        std::string asked;
        std::string disk;
    } cases[] = {
        {"data/maps/q.bsp", dir_.path("work/Data/Maps/Q.bsp")},  // folders and case as found
        {"SCRIPTS/x.shader", dir_.path("a.pk3")},                // inside an archive: the archive
        {dir_.path("named.bsp"), dir_.path("named.bsp")},
        {"data/maps/none.bsp", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vfsDiskPath(c.asked), c.disk) << c.asked;
}

TEST_F(Vfs, AnArchiveWrittenAnewIsReadAnewOnceRemounted) {
    std::filesystem::create_directories(dir_.path("work"));
    dir_.write("work/both.txt", "work");
    ASSERT_TRUE(writeZipFile(dir_.path("level.pk3"), {{"maps/a.bsp", "one"}, {"both.txt", "level"}}));
    ASSERT_TRUE(writeZipFile(dir_.path("game.pk3"), {{"only.txt", "game"}}));
    std::string error;
    ASSERT_TRUE(vfsMountFolder(dir_.path("work"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("level.pk3"), error)) << error;
    ASSERT_TRUE(vfsMountArchive(dir_.path("game.pk3"), error)) << error;
    EXPECT_EQ(read("maps/a.bsp"), "one");

    // Renamed over, as a compiler writes it.
    ASSERT_TRUE(writeZipFile(dir_.path("new.pk3"), {{"maps/a.bsp", "two, longer"}, {"maps/b.bsp", "b"}}));
    std::filesystem::rename(dir_.path("new.pk3"), dir_.path("level.pk3"));
    ASSERT_TRUE(vfsRemount({dir_.path("game.pk3"), dir_.path("level.pk3")}, error)) << error;
    EXPECT_EQ(read("maps/a.bsp"), "two, longer");
    EXPECT_EQ(read("maps/b.bsp"), "b");
    // The order of the roots is kept.
    EXPECT_EQ(read("both.txt"), "work");
    EXPECT_EQ(read("only.txt"), "game");
    EXPECT_EQ(vfsRootOf("only.txt"), dir_.path("game.pk3"));

    EXPECT_FALSE(vfsRemount({dir_.path("other.pk3")}, error));
    // An archive damaged meanwhile is left out, the roots after it kept.
    dir_.write("level.pk3", "half a zip");
    EXPECT_FALSE(vfsRemount({dir_.path("level.pk3")}, error));
    EXPECT_NE(error.find("level.pk3"), std::string::npos) << error;
    read("maps/a.bsp", VfsStatus::NotFound);
    EXPECT_EQ(read("only.txt"), "game");
    // Repaired, it comes back in its place.
    ASSERT_TRUE(writeZipFile(dir_.path("level.pk3"), {{"maps/a.bsp", "three"}, {"only.txt", "level"}}));
    ASSERT_TRUE(vfsRemount({dir_.path("level.pk3")}, error)) << error;
    EXPECT_EQ(read("maps/a.bsp"), "three");
    EXPECT_EQ(read("only.txt"), "level");
}

TEST(StartPlace, SpawnPointKOrTheOriginOrAProblem) {
    const std::string two =
        "{ \"classname\" \"info_player_deathmatch\" \"origin\" \"10 20 30\" \"angle\" \"90\" }\n"
        "{ \"classname\" \"info_player_start\" \"origin\" \"-5 0 8\" }\n";
    StartPlace place;
    std::string problem;
    ASSERT_TRUE(chooseStartPlace(two, 0, false, place, problem));
    EXPECT_FLOAT_EQ(place.camera.col[3].x, 10.0f);
    EXPECT_FLOAT_EQ(place.camera.col[3].z, 70.0f);  // 40 above
    EXPECT_NEAR(place.camera.col[0].y, 1.0f, 1e-6f);  // looking along +y
    EXPECT_NEAR(place.yaw, 1.5707963f, 1e-6f);
    ASSERT_TRUE(chooseStartPlace(two, 1, true, place, problem));
    EXPECT_FLOAT_EQ(place.camera.col[3].x, -5.0f);
    EXPECT_FLOAT_EQ(place.camera.col[3].z, 48.0f);
    EXPECT_FALSE(chooseStartPlace(two, 2, true, place, problem));
    EXPECT_EQ(problem, "no spawn point 2; the level has 2");
    // None in the level: the origin, unless one was asked for.
    ASSERT_TRUE(chooseStartPlace("{ \"classname\" \"worldspawn\" }", 0, false, place, problem));
    EXPECT_FLOAT_EQ(place.camera.col[3].z, 0.0f);
    EXPECT_FALSE(chooseStartPlace("", 0, true, place, problem));
}

TEST(VfsWithoutSearchPath, ReadsPlainFilesWithTheSameRules) {
    ScratchDir dir;
    dir.write("plain.txt", "plain");
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
    ASSERT_FALSE(vfsActive());
    std::vector<uint8_t> bytes;
    EXPECT_EQ(vfsReadFile(dir.path("plain.txt"), bytes), VfsStatus::Ok);
    EXPECT_EQ(text(bytes), "plain");
    EXPECT_EQ(vfsReadFile(dir.path("pipe"), bytes), VfsStatus::NotRegular);
    EXPECT_EQ(vfsReadFile(dir.path("missing"), bytes), VfsStatus::NotFound);
    EXPECT_EQ(vfsReadFile(dir.path("plain.txt"), bytes, 2), VfsStatus::TooLarge);
}

}  // namespace

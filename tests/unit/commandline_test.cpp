// The command line: what each form of the words yields, and the one-line
// problems of the forms that stop the program before any window.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/commandline.h"

namespace {

// The words come by value, so putting the program name in front as argv[0] changes a copy and a
// const table row can be passed again. Nothing is cleared here: `out` and `problem` hold whatever
// the caller gave them until parseCommandLine writes to them.
CommandLineResult parse(std::vector<const char*> words, CommandLine& out, std::string& problem) {
    words.insert(words.begin(), "trv");
    return parseCommandLine(static_cast<int>(words.size()), words.data(), out, problem);
}

TEST(CommandLine, NoArgumentsKeepTheBundledLevel) {
    CommandLine line;
    std::string problem;
    ASSERT_EQ(parse({}, line, problem), CommandLineResult::Run);
    EXPECT_TRUE(line.level.empty());
    EXPECT_TRUE(line.games.empty());
    // 0 is also a spawn point the user may ask for, so the number alone cannot tell "--spawn 0"
    // from no option; spawnGiven can.
    EXPECT_EQ(line.spawn, 0);
    EXPECT_FALSE(line.spawnGiven);
    EXPECT_FALSE(line.cameraGiven);
    EXPECT_FALSE(line.watch);
    EXPECT_FALSE(line.designOrder);
    EXPECT_FALSE(line.timeGiven);
    EXPECT_FALSE(line.multipass);
    EXPECT_FALSE(line.viewGiven);
    EXPECT_EQ(line.view, ViewMode::Normal);
    EXPECT_TRUE(line.shotPath.empty());
    // The frame count has its default even though no shot was asked for, so "--shot" alone works
    // without "--frames".
    EXPECT_EQ(line.shotFrames, 10);
}

TEST(CommandLine, EveryOptionInAnyOrder) {
    CommandLine line;
    std::string problem;
    // The level stands between options and "--game" comes twice, once on each side of it, so
    // neither the place of the level nor a repeated option may matter. The camera's value starts
    // with a minus sign and must still be taken as a value, not as an unknown option.
    ASSERT_EQ(parse({"--game", "q3", "--spawn", "3", "maps/x.bsp", "--game", "mod", "--watch",
                     "--frames", "25", "--design-order", "--shot", "out.png", "--time", "2.5", "--multipass",
                     "--camera", "-10.5,20,30,90,-15", "--view", "clusters"},
                    line, problem),
              CommandLineResult::Run)
        << problem;
    EXPECT_EQ(line.level, "maps/x.bsp");
    // Folders add up in the order given; a second "--game" does not replace the first.
    EXPECT_EQ(line.games, (std::vector<std::string>{"q3", "mod"}));
    EXPECT_EQ(line.spawn, 3);
    EXPECT_TRUE(line.spawnGiven);
    EXPECT_TRUE(line.watch);
    EXPECT_TRUE(line.designOrder);
    EXPECT_EQ(line.shotPath, "out.png");
    EXPECT_EQ(line.shotFrames, 25);
    EXPECT_TRUE(line.timeGiven);
    // 2.5 has an exact float form, so a plain comparison is enough.
    EXPECT_EQ(line.time, 2.5f);
    EXPECT_TRUE(line.multipass);
    EXPECT_TRUE(line.cameraGiven);
    // Comparing the formatted text checks all five numbers at once, and that formatCameraPlacement
    // gives back the form that "--camera" reads.
    EXPECT_EQ(formatCameraPlacement(line.camera), "-10.5,20,30,90,-15");
    EXPECT_TRUE(line.viewGiven);
    EXPECT_EQ(line.view, ViewMode::Clusters);
}

TEST(CommandLine, ProblemsNameTheWord) {
    // Each row holds the exact text of the problem. Numbers must use the whole word and fit their
    // type: "2x" and "3s" have a tail, "+5" has a sign that is refused, 99999999999 is beyond 32
    // bits, and 1e99 is finite as a double but not as a float. View names match exactly, so
    // "Overdraw" fails on its capital.
    const struct {
        std::vector<const char*> words;
        const char* problem;
    } cases[] = {
        {{"--fly"}, "unknown option --fly"},
        {{"a.bsp", "b.bsp"}, "more than one level: a.bsp and b.bsp"},
        {{"--game"}, "missing value after --game"},
        {{"x", "--spawn"}, "missing value after --spawn"},
        {{"--spawn", "-1"}, "bad spawn point '-1' (a number from 0)"},
        {{"--spawn", "2x"}, "bad spawn point '2x' (a number from 0)"},
        {{"--spawn", "99999999999"}, "bad spawn point '99999999999' (a number from 0)"},
        {{"--frames", "0"}, "bad frame count '0' (a number from 1)"},
        {{"--frames", "+5"}, "bad frame count '+5' (a number from 1)"},
        {{"--shot", ""}, "empty file name after --shot"},
        {{"--game", ""}, "empty folder after --game"},
        {{"--time"}, "missing value after --time"},
        {{"--time", "nan"}, "bad time 'nan' (seconds, a finite number)"},
        {{"--time", "1e99"}, "bad time '1e99' (seconds, a finite number)"},
        {{"--time", "3s"}, "bad time '3s' (seconds, a finite number)"},
        {{"--camera"}, "missing value after --camera"},
        {{"--camera", "1,2,3"}, "bad --camera '1,2,3' (X,Y,Z,YAW,PITCH: five finite numbers)"},
        {{"--camera", "1,2,3,4,nan"}, "bad --camera '1,2,3,4,nan' (X,Y,Z,YAW,PITCH: five finite numbers)"},
        {{"--camera", "1e999,0,0,0,0"}, "bad --camera '1e999,0,0,0,0' (X,Y,Z,YAW,PITCH: five finite numbers)"},
        {{"--camera", ""}, "bad --camera '' (X,Y,Z,YAW,PITCH: five finite numbers)"},
        {{"--view"}, "missing value after --view"},
        {{"--view", "cluster"}, "bad view 'cluster' (normal, lightmap, fullbright, clusters or overdraw)"},
        {{"--view", "Overdraw"}, "bad view 'Overdraw' (normal, lightmap, fullbright, clusters or overdraw)"},
        {{"--view", ""}, "bad view '' (normal, lightmap, fullbright, clusters or overdraw)"},
        {{""}, "empty level name"},
    };
    for (const auto& c : cases) {
        // A fresh line and problem for each row, so that a level or message from the row before
        // cannot decide this one.
        CommandLine line;
        std::string problem;
        EXPECT_EQ(parse(c.words, line, problem), CommandLineResult::Error) << c.problem;
        EXPECT_EQ(problem, c.problem);
        std::ostringstream out, err;
        // The returned number is the exit status: 2 for a bad command line, 0 for help and
        // version. For "--fly" the error stream gets "trv: unknown option --fly", then the usage,
        // while standard output stays empty.
        EXPECT_EQ(reportCommandLine(CommandLineResult::Error, problem, out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), std::string("trv: ") + c.problem + "\n" + commandLineUsage() + "\n");
    }
}

TEST(CommandLine, HelpPrintsTheUsageAndSucceeds) {
    CommandLine line;
    std::string problem;
    // A level before "--help" does not turn the result into Run.
    ASSERT_EQ(parse({"maps/x.bsp", "--help"}, line, problem), CommandLineResult::Help);
    std::ostringstream out, err;
    EXPECT_EQ(reportCommandLine(CommandLineResult::Help, problem, out, err), 0);
    // Help that was asked for goes to standard output, where it can be piped; after an error the
    // same usage goes to the error stream.
    EXPECT_EQ(out.str(), std::string(commandLineUsage()) + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST(CommandLine, VersionPrintsTheVersionAndSucceeds) {
    CommandLine line;
    std::string problem;
    ASSERT_EQ(parse({"maps/x.bsp", "--version"}, line, problem), CommandLineResult::Version);
    // --help wins: it says how to ask for the version too.
    EXPECT_EQ(parse({"--version", "--help"}, line, problem), CommandLineResult::Help);
    std::ostringstream out, err;
    EXPECT_EQ(reportCommandLine(CommandLineResult::Version, problem, out, err), 0);
    EXPECT_EQ(out.str(), std::string(versionLine()) + "\n");
    // The version the build was configured with, not the fallback.
    EXPECT_TRUE(std::regex_match(versionLine(), std::regex(R"(trv [0-9]+\.[0-9]+\.[0-9]+)"))) << versionLine();
    EXPECT_EQ(err.str(), "");
}

}  // namespace

// Whole-file writes that never cost the file that was there: the new bytes
// take the name only when complete, CreateNew never takes a name in use, the
// reason is the failing call's own errno, and no temporary file is left
// behind whatever happens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fullfilesystem.h"
#include "scratchdir.h"
#include "system/filewrite.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.insert(entry.path().filename());
    return out;
}

TEST(FileWriting, OnlyACompleteFileTakesTheName) {
    const struct {
        const char* name;
        bool existing;
        WriteMode mode;
        bool written;
        int errorNumber;
        const char* reason;
    } cases[] = {
        {"new file, replace", false, WriteMode::Replace, true, 0, ""},
        {"new file, create", false, WriteMode::CreateNew, true, 0, ""},
        {"existing file, replace", true, WriteMode::Replace, true, 0, ""},
        {"existing file, create", true, WriteMode::CreateNew, false, EEXIST, "File exists"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string path = dir.path("out.bin");
        if (c.existing) dir.write("out.bin", "old");
        std::string error;
        int errorNumber = -1;
        const std::string bytes("new\0bytes", 9);
        EXPECT_EQ(writeFileAtomically(path, bytes.data(), bytes.size(), c.mode, error, &errorNumber), c.written)
            << c.name;
        EXPECT_EQ(errorNumber, c.errorNumber) << c.name;
        if (!c.written) {
            EXPECT_EQ(error, c.reason) << c.name;
        }
        EXPECT_EQ(contents(path), c.written ? bytes : "old") << c.name;
        EXPECT_EQ(names(dir.root()), std::set<std::string>{"out.bin"}) << c.name;
    }

    // Permissions as for any file the user makes, not a temporary file's 0600.
    ScratchDir dir;
    const mode_t mask = umask(022);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(dir.path("plain"), "x", 1, WriteMode::CreateNew, error)) << error;
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(dir.path("plain").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A folder that does not exist: its reason, and nothing made.
    int errorNumber = 0;
    EXPECT_FALSE(writeFileAtomically(dir.path("absent/out.bin"), "x", 1, WriteMode::Replace, error, &errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.path("absent")));
}

TEST(FileWriting, AFullDeviceLeavesTheOldFileAsItWas) {
    FullFileSystem device;
    if (!device.unavailable().empty()) GTEST_SKIP() << device.unavailable();
    const std::string path = device.path("kept.bin");
    {
        std::ofstream(path, std::ios::binary) << "the user's file";
    }
    ASSERT_TRUE(device.fill());
    const std::string bytes(20000, 'n');
    for (WriteMode mode : {WriteMode::Replace, WriteMode::CreateNew}) {
        // Whatever errno held before is not the reason.
        errno = EEXIST;
        std::string error;
        int errorNumber = 0;
        EXPECT_FALSE(writeFileAtomically(path, bytes.data(), bytes.size(), mode, error, &errorNumber));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_EQ(errorNumber, ENOSPC);
        EXPECT_EQ(contents(path), "the user's file");
        EXPECT_EQ(names(device.path("")), (std::set<std::string>{"filler", "kept.bin"}));
    }
}

}  // namespace

// A private folder for files a test writes (images, scripts, shaders,
// levels), removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ScratchDir {
public:
    // prefix: the start of the folder's name.
    explicit ScratchDir(const std::string& prefix = "trv-test") {
        std::string pattern = testing::TempDir() + prefix + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path_ = buffer.data();
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // False when the folder could not be made.
    bool made() const { return !path_.empty(); }
    const std::string& root() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        std::string file = path(name);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }

    std::string fifo(const std::string& name) const {
        std::string file = path(name);
        mkfifo(file.c_str(), 0600);
        return file;
    }

private:
    std::string path_;
};

// Files a generator produces, kept in memory so that tests can compare them
// with the committed copies before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GeneratedFile {
    std::string path;  // relative to the project root
    std::vector<uint8_t> bytes;
};

// Writes every file below root, making the folders on the way, printing one line per file written and one
// per failure. False when any file could not be written.
bool writeGeneratedFiles(const std::string& root, const std::vector<GeneratedFile>& files);

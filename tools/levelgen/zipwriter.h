// A small writer of zip archives (the games' .pk3 files) for tests, fuzz
// seeds and benchmark fixtures: entries are stored, not compressed. Entries
// can be made to lie the ways damaged or hostile archives do: a size larger
// than the data, a symbolic link, any name, any "made by" system, ZIP64 end
// records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    std::string data;
    bool symlink = false;       // marked as a Unix symbolic link to data
    uint32_t claimedSize = 0;   // non-zero: the size the directory claims
    uint32_t madeBy = 0x0314;   // "version made by": the system in the high byte (3: Unix)
};

// zip64: the directory is found through a ZIP64 end record and its locator,
// the classic end record holding only "see ZIP64" values.
std::string zipArchive(const std::vector<ZipEntry>& entries, bool zip64 = false);
bool writeZipFile(const std::string& path, const std::vector<ZipEntry>& entries);

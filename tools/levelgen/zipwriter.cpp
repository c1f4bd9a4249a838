/*
 * Builds a zip archive in memory and can write it to disk. Each entry goes straight to the output
 * as local header, name and data, while its directory record collects in a second string that is
 * appended after the last entry. The end records then point back to that directory.
 */
#include "levelgen/zipwriter.h"

#include <cstdio>

namespace {

// Table-driven CRC-32 as zip uses it, one byte per step. The table is filled on the first call and
// kept; empty data gives 0.
uint32_t crc32(const std::string& data) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Low byte first, as zip requires; bits above the lowest 16 are dropped. 0x0314 becomes 14 03.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

std::string zipArchive(const std::vector<ZipEntry>& entries, bool zip64) {
    std::string out;
    std::string directory;
    for (const ZipEntry& e : entries) {
        // Taken before the header is added, because the directory must point at the header's first
        // byte.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(e.data);
        // A claimed size replaces both the stored and the unpacked size in both headers, while the
        // CRC and the bytes written still come from the real data.
        const uint32_t size = e.claimedSize ? e.claimedSize : static_cast<uint32_t>(e.data.size());
        put32(out, 0x04034b50);
        put16(out, 10);  // version needed
        put16(out, 0);   // flags
        put16(out, 0);   // stored
        put16(out, 0);   // time
        put16(out, 0x21);  // date: 1980-01-01
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(directory, 0x02014b50);
        put16(directory, e.madeBy);
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<uint32_t>(e.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        // Unix file type and permissions in octal, a link or a regular file; they belong in the
        // upper half of the external attributes.
        const uint32_t mode = e.symlink ? 0120777u : 0100644u;
        put32(directory, mode << 16);
        put32(directory, offset);
        directory += e.name;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    if (zip64) {
        // The locator below needs the offset at which the ZIP64 record starts.
        const uint64_t record = out.size();
        put32(out, 0x06064b50);
        // Two 2-byte, two 4-byte and four 8-byte fields follow: 4 + 8 + 32 = 44.
        put64(out, 44);  // the record's size after this field
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, directory.size());
        put64(out, directoryOffset);
        put32(out, 0x07064b50);  // the locator
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // All ones in these fields sends a reader to the ZIP64 record for the real value.
    put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put32(out, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(directory.size()));
    put32(out, zip64 ? 0xFFFFFFFFu : directoryOffset);
    put16(out, 0);
    return out;
}

bool writeZipFile(const std::string& path, const std::vector<ZipEntry>& entries) {
    const std::string bytes = zipArchive(entries);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so the file is closed even after a short write, and a failed final flush
    // also counts as failure.
    return std::fclose(f) == 0 && ok;
}

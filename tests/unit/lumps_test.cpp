/*
 * Builds small level files in memory, changes their bytes or directory entries, and reads them
 * back as typed records and visibility vectors. Sound entries must come back byte for byte, with
 * leftover bytes dropped. Damaged ones must give an empty result, a false return and exactly one
 * line on stdout that names the lump. Messages are checked by capturing stdout around the call, so
 * each capture has to be fetched before the next one starts. The last test covers indexing, where
 * a bad index gives a zeroed record instead of memory outside the lump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "bsp/lumps.h"

namespace {

// Hands over the vector's own pointer and size, so the vector must stay alive and keep its size
// while the result is in use.
BspFileBytes bytesOf(const std::vector<uint8_t>& file) { return {file.data(), file.size()}; }

// A directory entry is two 32-bit numbers, so field 0 is the offset and field 1 the length.
// Nothing is checked here: the file must still hold its whole directory.
int32_t directoryField(const std::vector<uint8_t>& file, int lump, int field) {
    int32_t value;
    // Copied byte by byte because a position in a byte buffer need not be aligned for an int32_t.
    std::memcpy(&value, file.data() + kBspHeaderSize + 8 * lump + 4 * field, sizeof value);
    return value;
}

// Counts line ends, so a message without its final newline would count as 0 and fail the tests
// that expect one line.
int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

BspFace faceWithTexture(int32_t texture) {
    BspFace f;
    // Clearing the whole record gives the fields not set below a known value, so two levels built
    // alike have the same bytes. The test of magic and version compares files that way.
    std::memset(&f, 0, sizeof f);
    f.texture = texture;
    f.type = FACE_POLYGON;
    return f;
}

// The contents tell the records apart: textures 10 to 12 by face, and lightmaps filled with 0x40
// and 0x41. A reader that starts at the wrong offset or mixes up the order gives values the tests
// can see.
BspWriter sampleLevel() {
    BspWriter w;
    w.entities = "{ \"classname\" \"worldspawn\" }";
    w.faces = {faceWithTexture(10), faceWithTexture(11), faceWithTexture(12)};
    w.lightmaps.resize(2);
    for (size_t i = 0; i < w.lightmaps.size(); ++i) {
        std::memset(w.lightmaps[i].rgb, static_cast<int>(0x40 + i), sizeof w.lightmaps[i].rgb);
    }
    w.nodes = {BspNode{7, -1, -3, {0, 0, 0}, {1, 1, 1}}};
    // Three vectors of one byte each, matching the three bytes of visBits; tests that need a
    // contradiction replace one or both.
    w.visHeader = {3, 1};
    w.visBits = {0x01, 0x02, 0x04};
    return w;
}

// Reads `lump` with its record type and returns num, or -1 when the
// directory entry was refused.
int32_t readCount(const std::vector<uint8_t>& file, int lump) {
    const BspFileBytes bytes = bytesOf(file);
    // The record type is fixed when compiling while the lump number is known only at run time, so
    // each lump used needs its own case.
    switch (lump) {
        case LUMP_ENTITIES: {
            Lump<char> l;
            return readLump(bytes, lump, l) ? l.num : -1;
        }
        case LUMP_FACES: {
            Lump<BspFace> l;
            return readLump(bytes, lump, l) ? l.num : -1;
        }
        case LUMP_LIGHTMAPS: {
            Lump<BspLightmap> l;
            return readLump(bytes, lump, l) ? l.num : -1;
        }
        // A value apart from -1, so a lump missing from this switch is not taken for a refused
        // entry.
        default:
            return -2;
    }
}

// The count is the length divided by the record size, rounded down. For faces of 104 bytes, 210
// gives 2 with 2 bytes over, and 103 gives 0. Such a remainder is not damage, so the read still
// succeeds.
TEST(Lumps, RecordCountIgnoresBytesThatDoNotFillARecord) {
    const struct {
        int lump;
        int32_t length;
        int32_t expected;
    } cases[] = {
        {LUMP_FACES, 0, 0},
        {LUMP_FACES, 210, 2},
        {LUMP_FACES, 103, 0},
        {LUMP_LIGHTMAPS, 2 * 49152, 2},
        {LUMP_LIGHTMAPS, 49151, 0},
        {LUMP_ENTITIES, 5, 5},
    };
    const std::vector<uint8_t> original = sampleLevel().build();
    for (const auto& c : cases) {
        std::vector<uint8_t> file = original;
        // The offset is written back unchanged, so the length is all that differs from the sound
        // file.
        BspWriter::setDirectoryEntry(file, c.lump, directoryField(file, c.lump, 0), c.length);
        EXPECT_EQ(readCount(file, c.lump), c.expected)
            << "lump " << c.lump << " length " << c.length;
    }
}

TEST(Lumps, RecordsAreCopiedFromTheLumpOffset) {
    const BspWriter w = sampleLevel();
    const std::vector<uint8_t> file = w.build();
    const BspFileBytes bytes = bytesOf(file);

    Lump<BspFace> faces;
    ASSERT_TRUE(readLump(bytes, LUMP_FACES, faces));
    EXPECT_EQ(faces.offset, directoryField(file, LUMP_FACES, 0));
    EXPECT_EQ(faces.length, 3 * 104);
    ASSERT_EQ(faces.num, 3);
    ASSERT_EQ(faces.records.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(faces[i].texture, 10 + i);

    Lump<BspLightmap> lightmaps;
    ASSERT_TRUE(readLump(bytes, LUMP_LIGHTMAPS, lightmaps));
    ASSERT_EQ(lightmaps.num, 2);
    EXPECT_EQ(lightmaps[0].rgb[0], 0x40);
    // The last byte of the last lightmap, which shows that the copy reaches the end of the lump.
    EXPECT_EQ(lightmaps[1].rgb[sizeof lightmaps[1].rgb - 1], 0x41);

    Lump<char> entities;
    ASSERT_TRUE(readLump(bytes, LUMP_ENTITIES, entities));
    // The string is made from a bare pointer and ends at the first zero byte, so the records must
    // hold one right after the text.
    EXPECT_EQ(std::string(entities.records.data()), w.entities);

    Lump<BspNode> nodes;
    ASSERT_TRUE(readLump(bytes, LUMP_NODES, nodes));
    ASSERT_EQ(nodes.num, 1);
    EXPECT_EQ(nodes[0].plane, 7);
    EXPECT_EQ(~nodes[0].front, 0);  // -1 is leaf 0
    EXPECT_EQ(~nodes[0].back, 2);   // -3 is leaf 2
}

// The header gives the number of vectors and the bytes in each, and their product decides how much
// is kept. In the second case 3 x 1 keeps 3 of the 5 bytes, and the 0xee and 0xff after them are
// ignored.
TEST(Lumps, VisdataVectorsFollowTheHeader) {
    const struct {
        BspVisHeader header;
        std::vector<uint8_t> lumpBits;  // everything after the header
        std::vector<uint8_t> expected;
    } cases[] = {
        {{3, 1}, {0x01, 0x02, 0x04}, {0x01, 0x02, 0x04}},
        {{3, 1}, {0x01, 0x02, 0x04, 0xee, 0xff}, {0x01, 0x02, 0x04}},
        {{2, 2}, {0x10, 0x20, 0x30, 0x40}, {0x10, 0x20, 0x30, 0x40}},
        {{0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        BspWriter w;
        w.visHeader = c.header;
        w.visBits = c.lumpBits;
        const std::vector<uint8_t> file = w.build();
        BspVisData vis;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(readVisData(bytesOf(file), vis));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(vis.bits, c.expected);
        EXPECT_EQ(vis.bitsetSize, static_cast<int32_t>(c.expected.size()));
        const bool read = !c.expected.empty();
        EXPECT_EQ(vis.numVectors(), read ? c.header.numVectors : 0);
        EXPECT_EQ(vis.bytesPerVector(), read ? c.header.bytesPerVector : 0);
        if (read) {
            // The vectors start 8 bytes into the lump, behind the two numbers of the header.
            const int32_t offset = directoryField(file, LUMP_VISDATA, 0);
            EXPECT_EQ(std::memcmp(vis.bits.data(), file.data() + offset + 8, vis.bits.size()), 0);
        }
    }
    // No Visdata lump at all: a level compiled without visibility.
    BspVisData none;
    // A level without this lump is not damaged: the read succeeds and there are simply no vectors.
    const std::vector<uint8_t> empty = BspWriter().build();
    EXPECT_TRUE(readVisData(bytesOf(empty), none));
    EXPECT_TRUE(none.bits.empty());
}

TEST(Lumps, AnyMagicAndVersionLoadTheSameWay) {
    const struct {
        char magic[4];
        int32_t version;
    } cases[] = {{{'I', 'B', 'S', 'P'}, 46}, {{'X', 'Y', 'Z', 'W'}, 47}, {{0, 0, 0, 0}, -1}};
    const std::vector<uint8_t> reference = sampleLevel().build();
    for (const auto& c : cases) {
        BspWriter w = sampleLevel();
        // Copied as 4 bytes, since the magic has no closing zero and one case is all zeros.
        std::memcpy(w.magic, c.magic, 4);
        w.version = c.version;
        const std::vector<uint8_t> file = w.build();
        // Past the header the files must be equal, so magic and version are the only difference
        // the reads below can meet. This form of std::equal does not check the second range's
        // length; both files come from the same sample and are equally long.
        EXPECT_TRUE(std::equal(file.begin() + kBspHeaderSize, file.end(),
                               reference.begin() + kBspHeaderSize));
        Lump<BspFace> faces;
        BspVisData vis;
        EXPECT_TRUE(readLump(bytesOf(file), LUMP_FACES, faces));
        EXPECT_TRUE(readVisData(bytesOf(file), vis));
        EXPECT_EQ(faces.num, 3);
        EXPECT_EQ(vis.bits.size(), 3u);
    }
}

TEST(Lumps, DamagedDirectoryEntryIsReportedAndReadAsEmpty) {
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    // The returned function runs after this call has ended, so it has to hold the offset and
    // length by value.
    auto entry = [](int32_t offset, int32_t length) -> Damage {
        return [=](std::vector<uint8_t>& f) {
            BspWriter::setDirectoryEntry(f, LUMP_FACES, offset, length);
        };
    };
    // The file's size is known only once it is built, so the offset is worked out when the damage
    // is applied. With -100 and 104 the lump starts inside the file and ends 4 bytes beyond it.
    auto pastEnd = [](int32_t beyond, int32_t length) -> Damage {
        return [=](std::vector<uint8_t>& f) {
            BspWriter::setDirectoryEntry(f, LUMP_FACES, static_cast<int32_t>(f.size()) + beyond,
                                         length);
        };
    };
    // Cutting the file 4 bytes into the entry leaves its offset but not its length. An entry of
    // length 0 is still refused when it starts past the end. The last case adds up to 0xffffffe0,
    // which is -32 in a signed 32-bit number and would look like a position before the end, so the
    // sum needs a wider type.
    const struct {
        const char* name;
        Damage damage;
        const char* expected;
    } cases[] = {
        {"header cut short", [](std::vector<uint8_t>& f) { f.resize(5); }, "before its directory"},
        {"directory cut in the entry",
         [](std::vector<uint8_t>& f) { f.resize(kBspHeaderSize + 8 * LUMP_FACES + 4); },
         "before its directory"},
        {"negative offset", entry(-4, 104), "negative"},
        {"negative length", entry(8, -104), "negative"},
        {"runs past the end", pastEnd(-100, 104), "past the end"},
        {"starts past the end", pastEnd(1, 0), "past the end"},
        {"overflows 32 bits", entry(0x7ffffff0, 0x7ffffff0), "past the end"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = sampleLevel().build();
        c.damage(file);
        Lump<BspFace> faces;
        testing::internal::CaptureStdout();
        const bool sound = readLump(bytesOf(file), LUMP_FACES, faces);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(sound) << c.name;
        EXPECT_EQ(faces.num, 0) << c.name;
        EXPECT_TRUE(faces.records.empty()) << c.name;
        EXPECT_EQ(lineCount(out), 1) << c.name << ": " << out;
        EXPECT_NE(out.find("Faces"), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << ": " << out;
    }
    // A lump that ends exactly at the end of the file is sound.
    std::vector<uint8_t> file = sampleLevel().build();
    // Offset plus length equals the file's size here, the largest end allowed, which guards
    // against an error by one in the check.
    BspWriter::setDirectoryEntry(file, LUMP_FACES, static_cast<int32_t>(file.size()) - 104, 104);
    EXPECT_EQ(readCount(file, LUMP_FACES), 1);
}

TEST(Lumps, DamagedVisdataIsReportedAndLeavesNoVectors) {
    using Entry = std::function<void(std::vector<uint8_t>&)>;
    auto length = [](int32_t bytes) -> Entry {
        return [=](std::vector<uint8_t>& f) {
            const int32_t offset = directoryField(f, LUMP_VISDATA, 0);
            BspWriter::setDirectoryEntry(f, LUMP_VISDATA, offset, bytes);
        };
    };
    // Header and bytes contradict each other in the middle cases. A product of -4 would pass a
    // plain "not larger than 16" test, and 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and
    // would seem to fit. Three vectors of 4 bytes need 12 where the lump has 11.
    const struct {
        const char* name;
        BspVisHeader header;
        size_t bitBytes;
        Entry entry;  // applied to the built file when set
        const char* expected;
    } cases[] = {
        {"shorter than the header", {3, 1}, 3, length(5), "shorter than its 8-byte header"},
        {"negative vectors", {-1, 4}, 16, nullptr, "do not fit"},
        {"negative bytes per vector", {4, -1}, 16, nullptr, "do not fit"},
        {"product overflows 32 bits", {65536, 65536}, 16, nullptr, "do not fit"},
        {"vectors exceed the lump", {3, 4}, 11, nullptr, "do not fit"},
        {"entry past the end", {3, 1}, 3, length(100000), "past the end"},
    };
    for (const auto& c : cases) {
        BspWriter w = sampleLevel();
        w.visHeader = c.header;
        w.visBits.assign(c.bitBytes, 0xff);
        std::vector<uint8_t> file = w.build();
        // A case given nullptr holds an empty std::function; calling that would throw, so it is
        // tested first.
        if (c.entry) c.entry(file);
        BspVisData vis;
        testing::internal::CaptureStdout();
        const bool sound = readVisData(bytesOf(file), vis);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(sound) << c.name;
        EXPECT_TRUE(vis.bits.empty()) << c.name;
        EXPECT_EQ(vis.bitsetSize, 0) << c.name;
        EXPECT_EQ(vis.numVectors(), 0) << c.name;
        EXPECT_EQ(vis.bytesPerVector(), 0) << c.name;
        EXPECT_EQ(lineCount(out), 1) << c.name << ": " << out;
        EXPECT_NE(out.find("Visdata"), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << ": " << out;
    }
}

// An index in range must give the record itself and not a copy, hence the comparison of addresses.
// Any other index gives a spare record that is cleared again for each use, so that what one caller
// writes to it does not reach the next.
TEST(Lumps, IndexOutsideTheRecordsGivesAZeroedRecord) {
    Lump<BspFace> faces;
    faces.records = {faceWithTexture(5), faceWithTexture(6)};
    faces.num = 2;
    EXPECT_EQ(&faces[1], &faces.records[1]);

    for (int32_t i : {-1, 2, INT_MAX, INT_MIN}) {
        testing::internal::CaptureStdout();
        BspFace& f = faces[i];
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(lineCount(out), 1) << i;
        EXPECT_EQ(f.texture, 0) << i;
        EXPECT_EQ(f.type, 0) << i;
        f.texture = 99;  // a caller writing to it must not poison the next one
    }
    // num larger than the records still never reaches past them.
    faces.num = 3;
    // Reading through a const reference selects the const operator, which needs the same check.
    // Index 2 is below num but equal to the number of records, so comparing with num alone would
    // read past the vector.
    const Lump<BspFace>& constFaces = faces;
    testing::internal::CaptureStdout();
    EXPECT_EQ(constFaces[2].texture, 0);
    EXPECT_EQ(lineCount(testing::internal::GetCapturedStdout()), 1);
}

}  // namespace

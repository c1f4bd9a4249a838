/*
 * Serialises in-memory level records into one byte image: header, directory, then the lumps.
 * build() first gathers each record vector into its own byte buffer, then appends the buffers
 * while filling in their directory entries, and writeFile() puts that image on disk. The fixture
 * helpers work either on the record vectors before build(), as addFogBox() and setVisible() do, or
 * on the finished bytes, as setDirectoryEntry() does. Records are copied as raw memory, so their
 * struct layout is the file layout.
 */
#include "bsp/bspwriter.h"

#include <cstdio>
#include <cstring>

namespace {

void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

template <typename T>
void appendVector(std::vector<uint8_t>& out, const std::vector<T>& v) {
    if (!v.empty()) appendBytes(out, v.data(), v.size() * sizeof(T));
}

// Overwrites four existing bytes in the host's byte order and never grows the file, so at + 4 must
// not exceed its size.
void putInt32(std::vector<uint8_t>& file, size_t at, int32_t value) {
    std::memcpy(file.data() + at, &value, sizeof value);
}

}  // namespace

std::vector<uint8_t> BspWriter::build() const {
    std::vector<uint8_t> lumps[LUMP_COUNT];
    // The extra byte is the NUL that c_str() guarantees; empty text leaves the lump at length 0
    // instead of a lone NUL.
    if (!entities.empty()) appendBytes(lumps[LUMP_ENTITIES], entities.c_str(), entities.size() + 1);
    appendVector(lumps[LUMP_TEXTURES], textures);
    appendVector(lumps[LUMP_PLANES], planes);
    appendVector(lumps[LUMP_NODES], nodes);
    appendVector(lumps[LUMP_LEAFS], leafs);
    appendVector(lumps[LUMP_LEAFFACES], leaffaces);
    appendVector(lumps[LUMP_VERTEXES], vertexes);
    appendVector(lumps[LUMP_MESHVERTS], meshverts);
    appendVector(lumps[LUMP_FACES], faces);
    appendVector(lumps[LUMP_LIGHTMAPS], lightmaps);
    appendVector(lumps[LUMP_BRUSHES], brushes);
    appendVector(lumps[LUMP_BRUSHSIDES], brushSides);
    appendVector(lumps[LUMP_EFFECTS], effects);
    appendVector(lumps[LUMP_MODELS], models);
    appendVector(lumps[LUMP_LIGHTVOLS], lightGrid);
    // Header and bits share one lump, so the header has to be appended first.
    if (visHeader.numVectors != 0 || !visBits.empty()) {
        appendBytes(lumps[LUMP_VISDATA], &visHeader, sizeof visHeader);
        appendVector(lumps[LUMP_VISDATA], visBits);
    }

    std::vector<uint8_t> file(kBspHeaderSize + kBspDirectorySize, 0);
    std::memcpy(file.data(), magic, 4);
    putInt32(file, 4, version);
    for (int i = 0; i < LUMP_COUNT; ++i) {
        while (file.size() % 4 != 0) file.push_back(0);
        // Taken after the padding, so a file of 201 bytes gets three zeros and the lump starts at
        // 204. The stored length leaves the padding out.
        const size_t offset = file.size();
        putInt32(file, kBspHeaderSize + 8 * i, static_cast<int32_t>(offset));
        putInt32(file, kBspHeaderSize + 8 * i + 4, static_cast<int32_t>(lumps[i].size()));
        file.insert(file.end(), lumps[i].begin(), lumps[i].end());
    }
    return file;
}

bool BspWriter::writeFile(const std::string& path) const {
    const std::vector<uint8_t> bytes = build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so the file is closed even after a short write, and its
    // result counts because buffered bytes may only fail to reach the disk there.
    return std::fclose(f) == 0 && ok;
}

BspTexture BspWriter::makeTexture(const std::string& name) {
    BspTexture t;
    std::memset(&t, 0, sizeof t);
    // Copying one byte less than the array keeps the last zero from memset, so a longer name is
    // cut but still terminated.
    std::strncpy(t.name, name.c_str(), sizeof t.name - 1);
    return t;
}

int32_t BspWriter::addFogBox(const std::string& name, const float mins[3], const float maxs[3]) {
    // firstSide is the side count before the loop appends its six, so the brush's range covers
    // exactly those.
    BspBrush brush = {static_cast<int32_t>(brushSides.size()), 6, -1};
    for (int axis = 0; axis < 3; ++axis) {
        for (int high = 0; high < 2; ++high) {
            // Sides face out of the brush: +axis at the high end, -axis at the low.
            BspPlane plane = {{0.0f, 0.0f, 0.0f}, high ? maxs[axis] : -mins[axis]};
            // With mins[0] = -16 and maxs[0] = 48 the x planes are -x = 16 and x = 48, the low one
            // first.
            plane.normal[axis] = high ? 1.0f : -1.0f;
            brushSides.push_back({static_cast<int32_t>(planes.size()), -1});
            planes.push_back(plane);
        }
    }
    BspEffect effect;
    std::memset(&effect, 0, sizeof effect);
    std::strncpy(effect.name, name.c_str(), sizeof effect.name - 1);
    effect.brush = static_cast<int32_t>(brushes.size());
    effect.visibleSide = -1;
    brushes.push_back(brush);
    effects.push_back(effect);
    return static_cast<int32_t>(effects.size()) - 1;
}

void BspWriter::setDirectoryEntry(std::vector<uint8_t>& file, int lump, int32_t offset,
                                  int32_t length) {
    putInt32(file, kBspHeaderSize + 8 * lump, offset);
    putInt32(file, kBspHeaderSize + 8 * lump + 4, length);
}

void BspWriter::setVisible(int from, int to) {
    // Bits run from the lowest upwards: from 2, to 11 with 4 bytes per vector is byte 2 * 4 + 1 =
    // 9, mask 1 << 3. A byte past the end of visBits is ignored.
    const size_t byte = static_cast<size_t>(from) * visHeader.bytesPerVector + to / 8;
    if (byte < visBits.size()) visBits[byte] |= static_cast<uint8_t>(1u << (to % 8));
}

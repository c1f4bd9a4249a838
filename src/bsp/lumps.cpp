#include "bsp/lumps.h"

#include <cstring>
#include <iostream>
#include <new>

namespace {

const char* const kLumpNames[LUMP_COUNT] = {
    "Entities",    "Textures", "Planes",    "Nodes",      "Leafs",    "Leaffaces",
    "Leafbrushes", "Models",   "Brushes",   "Brushsides", "Vertexes", "Meshverts",
    "Effects",     "Faces",    "Lightmaps", "Lightvols",  "Visdata",
};

int32_t readInt32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Reads directory entry `index` into offset and length (0 when the entry
// itself is missing) and checks it against the file. Level files are
// damaged, truncated or hand-edited often enough that every entry is checked
// (in 64 bits: offset + length of purpose-made junk overflows 32 bits). A bad
// entry prints one line naming the lump, when reported.
bool readDirectoryEntry(const BspFileBytes& file, int index, int32_t& offset, int32_t& length, LumpDamage damage) {
    const bool report = damage == LumpDamage::Reported;
    offset = 0;
    length = 0;
    if (index < 0 || index >= LUMP_COUNT) {
        if (report) std::cout << "BSP lump " << index << " does not exist; read as empty" << std::endl;
        return false;
    }
    const char* name = kLumpNames[index];
    const size_t entryAt = static_cast<size_t>(kBspHeaderSize) + 8u * static_cast<size_t>(index);
    if (file.data == nullptr || file.size < entryAt + 8) {
        if (report) std::cout << "BSP lump " << name << ": the file (" << file.size
                              << " bytes) ends before its directory entry; read as empty" << std::endl;
        return false;
    }
    offset = readInt32(file.data + entryAt);
    length = readInt32(file.data + entryAt + 4);
    if (offset < 0 || length < 0) {
        if (report) std::cout << "BSP lump " << name << ": negative offset or length (" << offset << ", "
                              << length << "); read as empty" << std::endl;
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(length);
    if (end > file.size) {
        if (report) std::cout << "BSP lump " << name << ": bytes " << offset << " to " << end
                              << " lie past the end of the file (" << file.size << " bytes); read as empty"
                              << std::endl;
        return false;
    }
    return true;
}

}  // namespace

template <typename T>
T& Lump<T>::operator[](int32_t i) {
    if (i >= 0 && i < num && static_cast<size_t>(i) < records.size()) return records[i];
    std::cout << "BSP record index " << i << " outside a lump of " << num
              << " records; a zeroed record is used" << std::endl;
    // Handed out by reference, so it is zeroed anew in case a caller wrote to it.
    static T zero;
    zero = T{};
    return zero;
}

template <typename T>
const T& Lump<T>::operator[](int32_t i) const {
    return const_cast<Lump<T>&>(*this)[i];
}

template <typename T>
bool readLump(const BspFileBytes& file, int index, Lump<T>& out, LumpDamage damage) {
    out.records.clear();
    out.num = 0;
    // The entry stays as it stands in the file; num and the records say
    // what was read.
    if (!readDirectoryEntry(file, index, out.offset, out.length, damage)) return false;
    // Bytes at the end that do not fill a record are ignored.
    const size_t count = static_cast<size_t>(out.length) / sizeof(T);
    out.records.resize(count);
    if (count > 0) std::memcpy(out.records.data(), file.data + out.offset, count * sizeof(T));
    out.num = static_cast<int32_t>(count);
    return true;
}

bool readVisData(const BspFileBytes& file, BspVisData& out) {
    out.bits.clear();
    out.bitsetSize = 0;
    if (!readLump(file, LUMP_VISDATA, out.header)) return false;
    // A level compiled without visibility has an empty lump: nothing to say.
    if (out.header.length == 0) return true;
    if (out.header.num == 0) {
        std::cout << "BSP lump Visdata: " << out.header.length
                  << " bytes, shorter than its 8-byte header; no visibility vectors" << std::endl;
        return false;
    }
    const BspVisHeader& h = out.header.records[0];
    const int64_t size = static_cast<int64_t>(h.numVectors) * h.bytesPerVector;
    const int64_t room = static_cast<int64_t>(out.header.length) - kBspHeaderSize;
    if (h.numVectors < 0 || h.bytesPerVector < 0 || size > room) {
        std::cout << "BSP lump Visdata: " << h.numVectors << " vectors x " << h.bytesPerVector
                  << " bytes do not fit the " << room
                  << " bytes after its header; no visibility vectors" << std::endl;
        return false;
    }
    // The size is bounded by the lump, which is already in memory, so this
    // practically never fails; when it does the level is drawn without vis.
    try {
        out.bits.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        std::cout << "Unable to allocate memory for visibility bitset of size " << size << " bytes"
                  << std::endl;
        return true;
    }
    out.bitsetSize = static_cast<int32_t>(size);
    if (size > 0) std::memcpy(out.bits.data(), file.data + out.header.offset + 8, out.bits.size());
    return true;
}

// Both are 0 unless the vectors were read, so a damaged header never makes
// anyone index into bits that are not there.
int32_t BspVisData::numVectors() const {
    if (header.records.empty() || bits.empty()) return 0;
    return header.records[0].numVectors;
}

int32_t BspVisData::bytesPerVector() const {
    if (header.records.empty() || bits.empty()) return 0;
    return header.records[0].bytesPerVector;
}

#define TRV_LUMP_INSTANCE(T) \
    template struct Lump<T>; \
    template bool readLump<T>(const BspFileBytes&, int, Lump<T>&, LumpDamage);

TRV_LUMP_INSTANCE(char)
TRV_LUMP_INSTANCE(uint8_t)
TRV_LUMP_INSTANCE(BspTexture)
TRV_LUMP_INSTANCE(BspPlane)
TRV_LUMP_INSTANCE(BspNode)
TRV_LUMP_INSTANCE(BspLeaf)
TRV_LUMP_INSTANCE(int32_t)
TRV_LUMP_INSTANCE(BspVertex)
TRV_LUMP_INSTANCE(BspFace)
TRV_LUMP_INSTANCE(BspLightmap)
TRV_LUMP_INSTANCE(BspVisHeader)
TRV_LUMP_INSTANCE(BspBrush)
TRV_LUMP_INSTANCE(BspBrushSide)
TRV_LUMP_INSTANCE(BspEffect)
TRV_LUMP_INSTANCE(BspModel)

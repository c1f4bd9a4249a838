#include "renderer/imagedecoder.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/vfs.h"

// Our own copy of the decoder, with internal linkage: it is built with our
// sanitizer and fuzzer flags, and cannot clash with the stbi_* symbols the
// shared library exports. Only the formats textures have always come in;
// the others (GIF above all) add decoder code that hostile files can reach.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// Everything the decoder allocates starts zeroed. A damaged JPEG can name a
// Huffman or quantisation table it never defines, and the decoder then reads
// that table as its allocation left it: a table of zeros decodes safely, where
// leftover heap bytes send its lookups outside their arrays.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_HDR
// The decoder copies zero bytes from or to a null buffer on some damaged
// files (an empty first PNG data chunk): harmless, but the sanitizer stops at
// it and would hide real findings while fuzzing.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute"))), apply_to = function)
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

void DecodedImage::FreePixels::operator()(unsigned char* pixels) const {
    stbi_image_free(pixels);
}

namespace {

// What the decoder's JPEG path trusts, checked before it sees a file:
// - its Huffman table builder trusts the sixteen code-length counts of a
//   table and writes one entry per code into a 257-entry array: a table
//   claiming more than 256 codes writes past it;
// - its progressive scans trust the spectral selection and successive
//   approximation of each scan header beyond the few it rejects: a refinement
//   that is not one bit below the scan before, or an AC band over several
//   components, sends its bit reader into states it was never written for.
// Such files are refused. The check reads the bytes the way the decoder's
// stream does (zeros past the end) so that it finds every table and scan
// header the decoder could read.
class JpegCheck {
public:
    JpegCheck(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // Null when the decoder may have the file, else why not.
    const char* problem() {
        pos_ = 0;
        if (marker() != 0xD8) return nullptr;  // not a JPEG: that decoder never runs
        if (!headerSafe()) return kHugeTable;
        // Past the frame header the decoder reads scans whose length only
        // Huffman decoding tells, so every FF C4 pair from here on is taken
        // for a table definition the decoder might reach, and every FF DA
        // pair for a scan header.
        // Real files hold a handful of tables; a file built so that the
        // candidates overlap without end is refused rather than walked.
        const uint64_t budget = 4 * uint64_t(size_) + (1u << 20);
        const size_t frameEnd = pos_;
        for (size_t i = frameEnd; i + 1 < size_; ++i) {
            if (data_[i] != 0xFF || data_[i + 1] != 0xC4) continue;
            pos_ = i + 2;
            if (!huffmanSegmentSafe() || bytesRead_ > budget) return kHugeTable;
        }
        for (size_t i = frameEnd; i + 1 < size_; ++i) {
            if (data_[i] != 0xFF || data_[i + 1] != 0xDA) continue;
            pos_ = i + 2;
            if (!scanHeaderSafe()) return kBadScan;
        }
        return nullptr;
    }

    static constexpr const char* kHugeTable = "corrupt JPEG: Huffman table too large";
    static constexpr const char* kBadScan = "corrupt JPEG: scan parameters out of range";

private:
    static constexpr int kNoMarker = 0xFF;

    int get8() {
        ++bytesRead_;
        int value = pos_ < size_ ? data_[pos_] : 0;
        if (pos_ <= size_) ++pos_;
        return value;
    }

    int get16() {
        int high = get8();
        return (high << 8) | get8();
    }

    void skip(long count) {
        size_t left = size_ + 1 - pos_;
        pos_ += count < 0 || static_cast<unsigned long>(count) > left ? left : static_cast<size_t>(count);
    }

    int marker() {
        int x = get8();
        if (x != 0xFF) return kNoMarker;
        while (x == 0xFF && pos_ <= size_) x = get8();
        return x;
    }

    // The segments before the frame header, walked as the decoder walks
    // them. Any segment the decoder would reject ends the walk: it stops
    // there too.
    bool headerSafe() {
        int m = marker();
        while (m != 0xC0 && m != 0xC1 && m != 0xC2) {
            if (m == 0xC4) {
                if (!huffmanSegmentSafe()) return false;
            } else if (m == 0xDD) {
                if (get16() != 4) return true;
                get16();
            } else if (m == 0xDB) {
                if (!skipQuantisationSegment()) return true;
            } else if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
                int length = get16();
                if (length < 2) return true;
                skip(length - 2);
            } else {
                return true;
            }
            m = marker();
            while (m == kNoMarker) {
                if (pos_ >= size_) return true;
                m = marker();
            }
        }
        progressive_ = m == 0xC2;
        return true;
    }

    // The ranges a scan may have. Sequential frames: the whole band and
    // every bit at once (the band's end is not checked: the decoder takes
    // all 64 coefficients whatever it says, and so do other readers).
    // Progressive frames: a DC scan (band 0 to 0) or an AC band within 1 to
    // 63 of one component; a first pass from bit 13 down at most, each
    // refinement exactly one bit below the pass before it. A header the
    // decoder itself rejects (its length, its component count) is its own
    // to refuse.
    bool scanHeaderSafe() {
        const int length = get16();
        const int components = get8();
        if (components < 1 || components > 4 || length != 6 + 2 * components) return true;
        skip(2 * components);
        const int start = get8();
        const int end = get8();
        const int bits = get8();
        const int high = bits >> 4;
        const int low = bits & 15;
        if (!progressive_) return start == 0 && high == 0 && low == 0;
        if (start > end || end > 63) return false;
        if (start == 0 && end != 0) return false;
        if (start > 0 && components != 1) return false;
        if (low > 13) return false;
        return high == 0 || high == low + 1;
    }

    bool skipQuantisationSegment() {
        int left = get16() - 2;
        while (left > 0) {
            int q = get8();
            int precision = q >> 4;
            if (precision > 1 || (q & 15) > 3) return false;
            skip(precision ? 128 : 64);
            left -= precision ? 129 : 65;
        }
        return left == 0;
    }

    bool huffmanSegmentSafe() {
        int left = get16() - 2;
        while (left > 0) {
            int q = get8();
            if ((q >> 4) > 1 || (q & 15) > 3) return true;  // rejected before any table is built
            int codes = 0;
            for (int i = 0; i < 16; ++i) codes += get8();
            if (codes > 256) return false;
            skip(codes);
            left -= 17 + codes;
        }
        return true;
    }

    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t bytesRead_ = 0;
    bool progressive_ = false;
};

// The decoder's bit reader trusts a scan to hold the bits its codes ask for.
// When a scan's data ends (a marker) in the middle of a read, the read takes
// more bits than the reader holds, its count goes below zero, and the next
// refill shifts by 32 or more. Whether that happens depends on every code
// before it, so each scan is walked here the way the decoder walks it: the
// same header and table parsing (the decoder's own), and copies of its block
// readers that count bits the same way but stop where the decoder's refill
// would shift too far. The walk also follows each component's DC value, a
// running sum the decoder multiplies (by the quantisation step, or by the
// scale of a progressive pass) in plain int: a file whose sum outgrows that
// is refused too. No pixels are made; the walk decodes coefficients only
// where later refinement scans depend on them.
class JpegScanWalk {
public:
    // Null when the decoder may read every scan, else why not: a scan that
    // runs out of bits so badly that the decoder's refill would shift past
    // its 32-bit buffer, or a DC value too large for the decoder's sums.
    static const char* problem(const unsigned char* data, int size) {
        stbi__context context;
        stbi__start_mem(&context, data, size);
        stbi__jpeg* j = static_cast<stbi__jpeg*>(stbi__malloc(sizeof(stbi__jpeg)));
        if (!j) return nullptr;
        j->s = &context;
        stbi__setup_jpeg(j);
        j->s->img_n = 0;
        JpegScanWalk walk(j);
        walk.walkImage();
        stbi__cleanup_jpeg(j);
        STBI_FREE(j);
        return walk.problem_;
    }

private:
    explicit JpegScanWalk(stbi__jpeg* j) : j_(j) {}

    // As the decoder's image loop, with the block walk in place of decoding.
    void walkImage() {
        stbi__jpeg* j = j_;
        for (int m = 0; m < 4; m++) {
            j->img_comp[m].raw_data = nullptr;
            j->img_comp[m].raw_coeff = nullptr;
        }
        j->restart_interval = 0;
        if (!stbi__decode_jpeg_header(j, STBI__SCAN_load)) return;
        int m = stbi__get_marker(j);
        while (!stbi__EOI(m)) {
            if (stbi__SOS(m)) {
                if (!stbi__process_scan_header(j)) return;
                if (!walkScan() || problem_) return;
                if (j->marker == STBI__MARKER_none) {
                    while (!stbi__at_eof(j->s)) {
                        int x = stbi__get8(j->s);
                        if (x == 255) {
                            j->marker = static_cast<unsigned char>(stbi__get8(j->s));
                            break;
                        }
                    }
                }
            } else if (stbi__DNL(m)) {
                int Ld = stbi__get16be(j->s);
                stbi__uint32 NL = stbi__get16be(j->s);
                if (Ld != 4 || NL != j->s->img_y) return;
            } else {
                if (!stbi__process_marker(j, m)) return;
            }
            m = stbi__get_marker(j);
        }
    }

    // The decoder's refill, stopping where it would shift too far.
    void grow() {
        stbi__jpeg* j = j_;
        if (j->code_bits < -7) {
            problem_ = kShortScan;
            j->code_bits = 32;  // the walk stops at its next check
            return;
        }
        do {
            unsigned int b = j->nomore ? 0 : stbi__get8(j->s);
            if (b == 0xff) {
                int c = stbi__get8(j->s);
                while (c == 0xff) c = stbi__get8(j->s);
                if (c != 0) {
                    j->marker = static_cast<unsigned char>(c);
                    j->nomore = 1;
                    return;
                }
            }
            j->code_buffer |= b << (24 - j->code_bits);
            j->code_bits += 8;
        } while (j->code_bits <= 24);
    }

    // The decoder's Huffman, receive-extend and raw bit reads.
    int huffDecode(stbi__huffman* h) {
        stbi__jpeg* j = j_;
        if (j->code_bits < 16) grow();
        int c = (j->code_buffer >> (32 - FAST_BITS)) & ((1 << FAST_BITS) - 1);
        int k = h->fast[c];
        if (k < 255) {
            int s = h->size[k];
            if (s > j->code_bits) return -1;
            j->code_buffer <<= s;
            j->code_bits -= s;
            return h->values[k];
        }
        unsigned int temp = j->code_buffer >> 16;
        for (k = FAST_BITS + 1;; ++k)
            if (temp < h->maxcode[k]) break;
        if (k == 17) {
            j->code_bits -= 16;
            return -1;
        }
        if (k > j->code_bits) return -1;
        c = ((j->code_buffer >> (32 - k)) & stbi__bmask[k]) + h->delta[k];
        j->code_bits -= k;
        j->code_buffer <<= k;
        return h->values[c];
    }

    int extendReceive(int n) {
        stbi__jpeg* j = j_;
        if (j->code_bits < n) grow();
        int sgn = j->code_buffer >> 31;
        unsigned int k = stbi_lrot(j->code_buffer, n);
        j->code_buffer = k & ~stbi__bmask[n];
        k &= stbi__bmask[n];
        j->code_bits -= n;
        return k + (stbi__jbias[n] & (sgn - 1));
    }

    int getBits(int n) {
        stbi__jpeg* j = j_;
        if (j->code_bits < n) grow();
        unsigned int k = stbi_lrot(j->code_buffer, n);
        j->code_buffer = k & ~stbi__bmask[n];
        k &= stbi__bmask[n];
        j->code_bits -= n;
        return k;
    }

    int getBit() {
        stbi__jpeg* j = j_;
        if (j->code_bits < 1) grow();
        unsigned int k = j->code_buffer;
        j->code_buffer <<= 1;
        --j->code_bits;
        return k & 0x80000000;
    }

    // A sequential block: only the bits matter, not the coefficients.
    bool walkBlock(stbi__huffman* hdc, stbi__huffman* hac, stbi__int16* fac, int b, stbi__uint16* dequant) {
        stbi__jpeg* j = j_;
        if (j->code_bits < 16) grow();
        int t = huffDecode(hdc);
        if (t < 0 || t > 15) return false;
        if (!dcFits(b, t ? extendReceive(t) : 0, dequant[0])) return false;
        int k = 1;
        do {
            if (j->code_bits < 16) grow();
            int c = (j->code_buffer >> (32 - FAST_BITS)) & ((1 << FAST_BITS) - 1);
            int r = fac[c];
            if (r) {
                k += (r >> 4) & 15;
                int s = r & 15;
                j->code_buffer <<= s;
                j->code_bits -= s;
                k++;
            } else {
                int rs = huffDecode(hac);
                if (rs < 0) return false;
                int s = rs & 15;
                r = rs >> 4;
                if (s == 0) {
                    if (rs != 0xf0) break;
                    k += 16;
                } else {
                    k += r;
                    k++;
                    extendReceive(s);
                }
            }
        } while (k < 64);
        return true;
    }

    // Progressive blocks keep their coefficients: refinement scans read a
    // bit for each one already set.
    bool walkBlockDc(short data[64], stbi__huffman* hdc, int b) {
        stbi__jpeg* j = j_;
        if (j->spec_end != 0) return false;
        if (j->code_bits < 16) grow();
        if (j->succ_high == 0) {
            memset(data, 0, 64 * sizeof(data[0]));
            int t = huffDecode(hdc);
            if (t < 0 || t > 15) return false;
            if (!dcFits(b, t ? extendReceive(t) : 0, 1 << j->succ_low)) return false;
            data[0] = static_cast<short>(j->img_comp[b].dc_pred * (1 << j->succ_low));
        } else {
            if (getBit()) data[0] += static_cast<short>(1 << j->succ_low);
        }
        return true;
    }

    bool walkBlockAc(short data[64], stbi__huffman* hac, stbi__int16* fac) {
        stbi__jpeg* j = j_;
        if (j->spec_start == 0) return false;
        if (j->succ_high == 0) {
            int shift = j->succ_low;
            if (j->eob_run) {
                --j->eob_run;
                return true;
            }
            int k = j->spec_start;
            do {
                if (j->code_bits < 16) grow();
                int c = (j->code_buffer >> (32 - FAST_BITS)) & ((1 << FAST_BITS) - 1);
                int r = fac[c];
                if (r) {
                    k += (r >> 4) & 15;
                    int s = r & 15;
                    j->code_buffer <<= s;
                    j->code_bits -= s;
                    unsigned int zig = stbi__jpeg_dezigzag[k++];
                    data[zig] = static_cast<short>((r >> 8) * (1 << shift));
                } else {
                    int rs = huffDecode(hac);
                    if (rs < 0) return false;
                    int s = rs & 15;
                    r = rs >> 4;
                    if (s == 0) {
                        if (r < 15) {
                            j->eob_run = (1 << r);
                            if (r) j->eob_run += getBits(r);
                            --j->eob_run;
                            break;
                        }
                        k += 16;
                    } else {
                        k += r;
                        unsigned int zig = stbi__jpeg_dezigzag[k++];
                        data[zig] = static_cast<short>(extendReceive(s) * (1 << shift));
                    }
                }
            } while (k <= j->spec_end);
        } else {
            short bit = static_cast<short>(1 << j->succ_low);
            if (j->eob_run) {
                --j->eob_run;
                for (int k = j->spec_start; k <= j->spec_end; ++k) {
                    short* p = &data[stbi__jpeg_dezigzag[k]];
                    if (*p != 0)
                        if (getBit())
                            if ((*p & bit) == 0) {
                                if (*p > 0)
                                    *p += bit;
                                else
                                    *p -= bit;
                            }
                }
            } else {
                int k = j->spec_start;
                do {
                    int rs = huffDecode(hac);
                    if (rs < 0) return false;
                    int s = rs & 15;
                    int r = rs >> 4;
                    if (s == 0) {
                        if (r < 15) {
                            j->eob_run = (1 << r) - 1;
                            if (r) j->eob_run += getBits(r);
                            r = 64;
                        }
                    } else {
                        if (s != 1) return false;
                        s = getBit() ? bit : -bit;
                    }
                    while (k <= j->spec_end) {
                        short* p = &data[stbi__jpeg_dezigzag[k++]];
                        if (*p != 0) {
                            if (getBit())
                                if ((*p & bit) == 0) {
                                    if (*p > 0)
                                        *p += bit;
                                    else
                                        *p -= bit;
                                }
                        } else {
                            if (r == 0) {
                                *p = static_cast<short>(s);
                                break;
                            }
                            --r;
                        }
                    }
                } while (k <= j->spec_end);
            }
        }
        return true;
    }

    // After each MCU: the restart interval, as the decoder counts it. False
    // when the scan ends here.
    bool nextMcu() {
        stbi__jpeg* j = j_;
        if (problem_) return false;
        if (--j->todo <= 0) {
            if (j->code_bits < 24) grow();
            if (problem_ || !STBI__RESTART(j->marker)) return false;
            stbi__jpeg_reset(j);
        }
        return true;
    }

    // One block of component n at block column x, row y (of the component).
    bool walkComponentBlock(int n, int x, int y, bool single) {
        stbi__jpeg* z = j_;
        const int ha = z->img_comp[n].ha;
        if (!z->progressive)
            return walkBlock(z->huff_dc + z->img_comp[n].hd, z->huff_ac + ha, z->fast_ac[ha], n,
                             z->dequant[z->img_comp[n].tq]);
        short* data = z->img_comp[n].coeff + 64 * (x + y * z->img_comp[n].coeff_w);
        if (single && z->spec_start != 0) return walkBlockAc(data, &z->huff_ac[ha], z->fast_ac[ha]);
        return walkBlockDc(data, &z->huff_dc[z->img_comp[n].hd], n);
    }

    // As the decoder's scan loop: one component block by block, or
    // interleaved MCUs. False when the decoder would give up on the image.
    bool walkScan() {
        stbi__jpeg* z = j_;
        stbi__jpeg_reset(z);
        if (z->scan_n == 1) {
            const int n = z->order[0];
            const int w = (z->img_comp[n].x + 7) >> 3;
            const int h = (z->img_comp[n].y + 7) >> 3;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (!walkComponentBlock(n, x, y, true)) return false;
                    if (!nextMcu()) return true;
                }
            return true;
        }
        for (int my = 0; my < z->img_mcu_y; ++my)
            for (int mx = 0; mx < z->img_mcu_x; ++mx) {
                for (int k = 0; k < z->scan_n; ++k) {
                    const int n = z->order[k];
                    for (int y = 0; y < z->img_comp[n].v; ++y)
                        for (int x = 0; x < z->img_comp[n].h; ++x)
                            if (!walkComponentBlock(n, mx * z->img_comp[n].h + x, my * z->img_comp[n].v + y, false))
                                return false;
                }
                if (!nextMcu()) return true;
            }
        return true;
    }

    stbi__jpeg* j_;
    // The decoder's DC sum for component b and its product with factor, as
    // it computes them; false (and the walk stops) when either leaves int.
    bool dcFits(int b, int diff, long long factor) {
        const long long dc = static_cast<long long>(j_->img_comp[b].dc_pred) + diff;
        if (dc < INT_MIN || dc > INT_MAX || dc * factor < INT_MIN || dc * factor > INT_MAX) {
            problem_ = kHugeDc;
            return false;
        }
        j_->img_comp[b].dc_pred = static_cast<int>(dc);
        return true;
    }

    static constexpr const char* kShortScan = "corrupt JPEG: scan data ends inside a code";
    static constexpr const char* kHugeDc = "corrupt JPEG: DC value out of range";
    const char* problem_ = nullptr;
};

// The PNG decoder grows its buffer of image data to what each IDAT chunk
// claims before it reads the chunk: a file of a hundred bytes claiming a
// chunk of 1.6 GB has it allocate that much, only to find the data missing.
// The chunks are walked first, as the decoder walks them up to IEND, and a
// file with an IDAT chunk longer than what is left of it is refused; the
// decoder would fail on it anyway.
bool pngChunksFit(const unsigned char* data, size_t size) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) return true;
    const auto be32 = [data](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    size_t pos = 8;
    while (size - pos >= 8) {
        const uint32_t length = be32(pos);
        const uint32_t type = be32(pos + 4);
        pos += 8;
        if (type == 0x49454E44) return true;  // IEND: the decoder stops here
        if (length > size - pos) return type != 0x49444154;  // IDAT
        pos += length;
        if (size - pos < 4) return true;
        pos += 4;  // the CRC
    }
    return true;
}

bool sizeAcceptable(int width, int height, int channels, int maxSide, std::string& error) {
    if (maxSide <= 0) maxSide = kDefaultMaxImageSide;
    if (width <= 0 || height <= 0 || channels <= 0) {
        error = "empty image";
        return false;
    }
    uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(channels);
    if (width > maxSide || height > maxSide || bytes > kMaxImageBytes) {
        error = "image too large: " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    return true;
}

const char* failureReason() {
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "cannot decode";
}

}  // namespace

DecodedImage decodeImageFile(const std::string& path, int maxSide) {
    // Through the search path, never more than any image may need.
    std::vector<uint8_t> bytes;
    DecodedImage image;
    const VfsStatus status = vfsReadFile(path, bytes, kMaxImageBytes);
    if (status != VfsStatus::Ok) {
        image.error = status == VfsStatus::NotFound || status == VfsStatus::NotRegular ? "cannot open file"
                                                                                        : vfsStatusText(status);
        return image;
    }
    return decodeImageMemory(bytes.data(), bytes.size(), maxSide);
}

DecodedImage decodeImageMemory(const unsigned char* data, size_t size, int maxSide) {
    DecodedImage image;
    if (!data || size == 0 || size > size_t(INT_MAX)) {
        image.error = "no image data";
        return image;
    }
    if (const char* problem = JpegCheck(data, size).problem()) {
        image.error = problem;
        return image;
    }
    if (!pngChunksFit(data, size)) {
        image.error = "corrupt PNG: image data chunk longer than the file";
        return image;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        image.error = failureReason();
        return image;
    }
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) return image;
    // Whatever the first bytes: the decoder takes fill bytes before the
    // start marker too, and its own header check says what is a JPEG.
    if (const char* problem = JpegScanWalk::problem(data, length)) {
        image.error = problem;
        return image;
    }

    image.pixels.reset(stbi_load_from_memory(data, length, &width, &height, &channels, 0));
    if (!image.pixels) {
        image.error = failureReason();
        return image;
    }
    // Checked again against what was decoded, so a format whose header and
    // body disagree cannot slip past the limit.
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) {
        image.pixels.reset();
        return image;
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
    return image;
}

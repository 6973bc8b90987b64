/*
 * Builds PGS byte streams for tests. Each writer returns one whole segment: a type byte, a
 * big-endian 16-bit payload size, then the payload. join concatenates segments into a display set,
 * typically composition, palette, object and end, with rle producing the run-length pixel data
 * that object and fragment carry. No sizes or counts are checked, so the caller can hand the
 * decoder damaged input as easily as sound input.
 */
#pragma once

// Writers of the PGS segments the picture decoder reads, for tests and benchmarks.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace slx::test::pgs {

// One palette slot, written by palette in this field order, five bytes each.
struct Entry {
    uint8_t index, y, cr, cb, alpha;
};

struct Placement {
    uint16_t object_id;
    uint16_t x, y;
    std::optional<std::array<uint16_t, 4>> crop;  // x, y, width, height
};

// Writes the low 16 bits of v, high byte first; any higher bits are dropped.
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Example: segment(0x80, {}) gives the three bytes 0x80, 0, 0.
inline std::vector<uint8_t> segment(uint8_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out{type};
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> palette(uint8_t id, const std::vector<Entry>& entries) {
    std::vector<uint8_t> p{id, 0};
    for (const Entry& e : entries) p.insert(p.end(), {e.index, e.y, e.cr, e.cb, e.alpha});
    return segment(0x14, p);
}

// The first fragment of an object (flags 0x80, with 0x40 when it is also the last).
inline std::vector<uint8_t> object(uint16_t id, uint16_t width, uint16_t height, const std::vector<uint8_t>& rle,
                                   bool last = true) {
    std::vector<uint8_t> p;
    put16(p, id);
    p.push_back(0);
    p.push_back(last ? 0xC0 : 0x80);
    // The three-byte length counts the width and height words as well as the RLE, so 10 RLE bytes
    // give 0, 0, 14.
    const uint32_t length = static_cast<uint32_t>(rle.size() + 4);
    p.insert(p.end(),
             {static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    put16(p, width);
    put16(p, height);
    p.insert(p.end(), rle.begin(), rle.end());
    return segment(0x15, p);
}

inline std::vector<uint8_t> fragment(uint16_t id, const std::vector<uint8_t>& rle, bool last) {
    std::vector<uint8_t> p;
    put16(p, id);
    p.push_back(0);
    // Continuation fragments carry no length, width or height, only the id, a zero byte, the flags
    // and more RLE.
    p.push_back(last ? 0x40 : 0x00);
    p.insert(p.end(), rle.begin(), rle.end());
    return segment(0x15, p);
}

inline std::vector<uint8_t> composition(uint16_t width, uint16_t height, bool epoch_start, uint8_t palette_id,
                                        const std::vector<Placement>& placed) {
    std::vector<uint8_t> p;
    put16(p, width);
    put16(p, height);
    p.push_back(0x10);
    put16(p, 0);
    p.push_back(epoch_start ? 0x80 : 0x00);
    p.push_back(0);
    p.push_back(palette_id);
    // After this count, each placement adds 8 bytes, or 16 with a crop.
    p.push_back(static_cast<uint8_t>(placed.size()));
    for (const Placement& o : placed) {
        put16(p, o.object_id);
        p.push_back(0);
        p.push_back(o.crop ? 0x80 : 0x00);
        put16(p, o.x);
        put16(p, o.y);
        if (o.crop) {
            for (const uint16_t v : *o.crop) put16(p, v);
        }
    }
    return segment(0x16, p);
}

inline std::vector<uint8_t> end() { return segment(0x80, {}); }

// Run-length codes of rows of palette indices.
inline std::vector<uint8_t> rle(const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) {
        for (size_t x = 0; x < row.size();) {
            size_t n = 1;
            while (x + n < row.size() && row[x + n] == row[x] && n < 16383) ++n;
            const uint8_t c = row[x];
            // Non-zero runs of one or two pixels are written as literal index bytes, which is
            // shorter than a run code.
            if (n < 3 && c != 0) {
                out.insert(out.end(), n, c);
            } else {
                out.push_back(0);
                const uint8_t colour_flag = c != 0 ? 0x80 : 0;
                if (n < 64) {
                    out.push_back(static_cast<uint8_t>(colour_flag | n));
                } else {
                    out.push_back(static_cast<uint8_t>(colour_flag | 0x40 | (n >> 8)));
                    out.push_back(static_cast<uint8_t>(n));
                }
                if (c != 0) out.push_back(c);
            }
            x += n;
        }
        // Every row, even an empty one, ends with the end-of-line code 0, 0.
        out.insert(out.end(), {0, 0});
    }
    return out;
}

inline std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace slx::test::pgs

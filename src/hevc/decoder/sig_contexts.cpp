/*
 * Defines the per-scan-position tables declared in sig_contexts.hpp: one hand-written table of
 * context increments, and layout tables built from tables::scan_4x4. raster_by_scan is built
 * first, and the offset and column-row builders read it, so it has to be defined above them. Each
 * built table is indexed by scanIdx 0 to 2, then position 0 to 15 in the 4x4 scan.
 */
#include "hevc/decoder/sig_contexts.hpp"

#include "hevc/tables.hpp"

namespace slx::hevc::hevc_residual {

// Middle index 0 (no neighbour coded) gives 2 at x + y of 0, 1 below 3, else 0; 1 (right coded)
// gives 2, 1, 0 for rows 0, 1, later; 2 (below coded) the same by column; 3 is 2 everywhere; 4 is
// ctx_idx_map in scan order.
const std::array<std::array<std::array<uint8_t, 16>, 5>, 3> sig_ctx_by_scan = {{
    {{
        {2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 1, 2, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 0, 0, 0},
        {2, 2, 1, 2, 1, 0, 2, 1, 0, 0, 1, 0, 0, 0, 0, 0},
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
        {0, 2, 1, 6, 3, 4, 7, 6, 4, 5, 7, 8, 5, 8, 8, 8},
    }},
    {{
        {2, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0},
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
        {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8},
    }},
    {{
        {2, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0},
        {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
        {0, 2, 6, 7, 1, 3, 6, 7, 4, 4, 8, 8, 5, 5, 8, 8},
    }},
}};

namespace {

constexpr std::array<std::array<uint8_t, 16>, 3> make_raster_by_scan() {
    std::array<std::array<uint8_t, 16>, 3> table{};
    for (unsigned scan = 0; scan < 3; ++scan)
        for (unsigned n = 0; n < 16; ++n) {
            const tables::ScanPos pos = tables::scan_4x4[scan][n];
            // Example: position (x 1, y 2) gives raster 9.
            table[scan][n] = static_cast<uint8_t>(pos.y * 4 + pos.x);
        }
    return table;
}

constexpr std::array<std::array<uint8_t, 16>, 3> make_scan_by_raster() {
    std::array<std::array<uint8_t, 16>, 3> table{};
    for (unsigned scan = 0; scan < 3; ++scan)
        for (unsigned n = 0; n < 16; ++n) {
            const tables::ScanPos pos = tables::scan_4x4[scan][n];
            // Each scan must visit all 16 positions once, or some entries would stay 0 from the
            // value-initialised table.
            table[scan][pos.y * 4 + pos.x] = static_cast<uint8_t>(n);
        }
    return table;
}

}  // namespace

constexpr std::array<std::array<uint8_t, 16>, 3> raster_by_scan = make_raster_by_scan();
const std::array<std::array<uint8_t, 16>, 3> scan_by_raster = make_scan_by_raster();

namespace {

constexpr std::array<std::array<std::array<uint8_t, 16>, 3>, 4> make_offset_by_scan() {
    std::array<std::array<std::array<uint8_t, 16>, 3>, 4> table{};
    for (unsigned size = 0; size < 4; ++size)
        for (unsigned scan = 0; scan < 3; ++scan)
            for (unsigned n = 0; n < 16; ++n) {
                const unsigned raster = raster_by_scan[scan][n];
                // Row times the block's width 1 << (size + 2) plus column; e.g. size 1 (an 8x8
                // block) and raster 9 give (2 << 3) + 1 = 17.
                table[size][scan][n] = static_cast<uint8_t>(((raster >> 2) << (size + 2)) + (raster & 3));
            }
    return table;
}

constexpr std::array<std::array<uint8_t, 16>, 3> make_column_row_bits_by_scan() {
    std::array<std::array<uint8_t, 16>, 3> table{};
    for (unsigned scan = 0; scan < 3; ++scan)
        for (unsigned n = 0; n < 16; ++n) {
            const unsigned raster = raster_by_scan[scan][n];
            // Example: raster 9 (x 1, y 2) gives bit 1 plus bit 6, 2 | 64 = 66.
            table[scan][n] = static_cast<uint8_t>((1u << (raster & 3)) | (16u << (raster >> 2)));
        }
    return table;
}

}  // namespace

const std::array<std::array<std::array<uint8_t, 16>, 3>, 4> offset_by_scan = make_offset_by_scan();
const std::array<std::array<uint8_t, 16>, 3> column_row_bits_by_scan = make_column_row_bits_by_scan();

}  // namespace slx::hevc::hevc_residual

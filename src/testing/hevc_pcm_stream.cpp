/*
 * Builds an HEVC stream in which every coding unit is PCM: a VPS, SPS and PPS made from the
 * layout, then one slice NAL per segment for each picture. write_picture walks the CTBs in tile
 * scan, CABAC-codes each split flag and writes the PCM samples raw. It starts a new substream at
 * each tile and, with wavefronts, at each row, and a new segment at each CTB the layout lists.
 * Contexts carry over from the second CTB of the row above and from the end of a segment into a
 * dependent one. slice_nal joins a segment's substreams behind a header whose entry points must
 * match the escaped bytes.
 */
#include "testing/hevc_pcm_stream.hpp"

#include <array>
#include <bit>
#include <optional>

#include "hevc/cabac/contexts.hpp"
#include "testing/hevc_writer.hpp"

namespace slx::test::hevcw {
namespace {

namespace ctx = hevc::ctx;

constexpr unsigned ctb_size = 16;

// Which tile column or row a CTB column or row falls in, and where it starts.
struct Grid {
    // With column sizes {2,3}, bounds are {0,2,5}, so CTB 3 gets index 1, start 2 and end 5. index
    // searches upward, so a CTB must lie below the last bound.
    std::vector<unsigned> bounds;  // 0, then the running sums
    unsigned index(unsigned ctb) const {
        unsigned i = 0;
        while (ctb >= bounds[i + 1]) ++i;
        return i;
    }
    unsigned start(unsigned ctb) const { return bounds[index(ctb)]; }
    unsigned end(unsigned ctb) const { return bounds[index(ctb) + 1]; }
};

Grid grid(const std::vector<unsigned>& sizes, unsigned total) {
    Grid g{{0}};
    for (unsigned size : sizes) g.bounds.push_back(g.bounds.back() + size);
    // No sizes means one tile over the whole span, with bounds {0, total}.
    if (sizes.empty()) g.bounds.push_back(total);
    return g;
}

// Different for neighbours, the top bit set so that no byte of the samples is zero.
unsigned pcm_value(unsigned depth, unsigned x, unsigned y, unsigned picture, unsigned component) {
    // At depth 8, top is 128 and step is 21, so the four values are 138, 159, 180 and 201. The
    // value changes every 8 samples in x or y, and with picture and component.
    const unsigned top = 1u << (depth - 1);
    const unsigned step = top / 6;
    return top + step / 2 + ((x / 8 + 2 * (y / 8) + picture + component) % 4) * step;
}

// Luma takes size squared samples and each chroma plane a quarter of that, all written raw between
// pcm_start and pcm_end. Every sample of one unit shares a value, since pcm_value sees only the
// unit's corner.
void write_pcm_unit(const PcmLayout& k, CabacWriter& c, unsigned x, unsigned y, unsigned size, unsigned picture) {
    c.pcm_start();
    for (unsigned i = 0; i < size * size; ++i)
        c.raw().u(k.pcm_depth_luma, pcm_value(k.pcm_depth_luma, x, y, picture, 0));
    for (unsigned component = 1; component < 3; ++component)
        for (unsigned i = 0; i < size * size / 4; ++i)
            c.raw().u(k.pcm_depth_chroma, pcm_value(k.pcm_depth_chroma, x, y, picture, component));
    c.pcm_end();
}

struct Segment {
    unsigned ctb = 0;
    bool dependent = false;
    std::vector<std::vector<uint8_t>> substreams;
};

using Contexts = std::array<uint8_t, 167>;

// The slice data of one picture cut into its segments and their substreams.
std::vector<Segment> write_picture(const PcmLayout& k, unsigned picture) {
    const unsigned width_ctbs = k.width / ctb_size;
    const unsigned height_ctbs = k.height / ctb_size;
    const Grid columns = grid(k.columns, width_ctbs);
    const Grid rows = grid(k.rows, height_ctbs);
    // Tile scan: tiles in raster order, CTBs in raster order inside each.
    std::vector<unsigned> scan;
    // scan_index inverts scan, mapping a raster address to the tile-scan position that
    // availability compares.
    std::vector<size_t> scan_index(width_ctbs * height_ctbs);
    for (size_t tr = 0; tr + 1 < rows.bounds.size(); ++tr)
        for (size_t tc = 0; tc + 1 < columns.bounds.size(); ++tc)
            for (unsigned y = rows.bounds[tr]; y < rows.bounds[tr + 1]; ++y)
                for (unsigned x = columns.bounds[tc]; x < columns.bounds[tc + 1]; ++x) {
                    scan_index[y * width_ctbs + x] = scan.size();
                    scan.push_back(y * width_ctbs + x);
                }
    auto segment_at = [&k](unsigned rs) -> const PcmLayout::Segment* {
        for (const auto& s : k.segments)
            if (s.ctb == rs) return &s;
        return nullptr;
    };
    auto same_tile = [&](unsigned a, unsigned b) {
        return columns.index(a % width_ctbs) == columns.index(b % width_ctbs) &&
               rows.index(a / width_ctbs) == rows.index(b / width_ctbs);
    };

    std::vector<Segment> out(1);
    std::vector<bool> split(width_ctbs * height_ctbs);
    std::optional<CabacWriter> c;
    std::optional<Contexts> sync, segment_end;
    size_t slice_start = 0;  // tile-scan index of the current slice's first CTB
    // A neighbour CTB counts when the current slice and tile hold it.
    auto available = [&](unsigned rs, unsigned neighbour) {
        return scan_index[neighbour] >= slice_start && scan_index[neighbour] < scan_index[rs] &&
               same_tile(rs, neighbour);
    };
    for (size_t ts = 0; ts < scan.size(); ++ts) {
        const unsigned rs = scan[ts];
        const unsigned x = rs % width_ctbs, y = rs / width_ctbs;
        const unsigned first_col = columns.start(x);
        if (!c) {
            // Each substream gets a fresh CABAC writer; contexts carried from earlier substreams
            // are set on it below.
            c.emplace(26);
            // A tile starts afresh; a row starts from the contexts after
            // the second CTB of the row above when that CTB is available;
            // a dependent segment continues from the end of the one before.
            const bool tile_start = ts == 0 || !same_tile(rs, scan[ts - 1]);
            const bool row_start = !tile_start && k.wavefronts && x == first_col;
            const bool top_right = y > 0 && x + 1 < width_ctbs && available(rs, rs - width_ctbs + 1);
            // Without an available top-right CTB or a saved sync, the row keeps the fresh
            // contexts.
            if (row_start && top_right && sync) c->set_contexts(*sync);
            // Holds only when the segment that starts at this CTB is dependent, and this CTB
            // starts neither a tile nor a wavefront row.
            const bool continues = !tile_start && !row_start && out.back().ctb == rs && out.back().dependent;
            if (continues) c->set_contexts(*segment_end);
        }
        const bool left = x > first_col && available(rs, rs - 1);
        const bool up = y > rows.start(y) && available(rs, rs - width_ctbs);
        // Split CTBs form a checkerboard that shifts by one each picture. A split CTB holds four
        // 8x8 PCM units; the others hold one 16x16 unit.
        split[rs] = (x + y + picture) % 2 == 1;
        // The split_cu_flag context is the number of available left and up neighbours that split,
        // from 0 to 2.
        const unsigned cond = (left && split[rs - 1]) + (up && split[rs - width_ctbs]);
        c->decision(ctx::split_cu_flag + static_cast<int>(cond), split[rs]);
        const unsigned x0 = x * ctb_size, y0 = y * ctb_size;
        if (split[rs]) {
            for (unsigned i = 0; i < 4; ++i) {
                c->decision(ctx::part_mode, 1);  // 2Nx2N at the minimum size
                write_pcm_unit(k, *c, x0 + (i & 1) * 8, y0 + (i >> 1) * 8, 8, picture);
            }
        } else {
            write_pcm_unit(k, *c, x0, y0, 16, picture);
        }
        // The contexts after the tile's second CTB in a row are what the next row starts from.
        if (k.wavefronts && x == first_col + 1) sync = c->contexts();
        const unsigned next = ts + 1 < scan.size() ? scan[ts + 1] : 0;
        const PcmLayout::Segment* next_segment = ts + 1 < scan.size() ? segment_at(next) : nullptr;
        // A segment ends at the last CTB, or where the next CTB begins a listed segment. Its end
        // flag is 1, its contexts are kept for a dependent successor, and its substream closes.
        if (ts + 1 == scan.size() || next_segment) {
            c->terminate(1);  // end_of_slice_segment_flag
            segment_end = c->contexts();
            out.back().substreams.push_back(c->finish());
            c.reset();
            if (!next_segment) break;
            out.push_back({next, next_segment->dependent, {}});
            // Only an independent segment moves slice_start, so a dependent one still sees the
            // CTBs of earlier segments in its slice.
            if (!next_segment->dependent) slice_start = ts + 1;
            continue;
        }
        c->terminate(0);
        // Inside a segment, a new substream begins at each tile change and, with wavefronts, at
        // each CTB that opens a row of its tile.
        const bool new_tile = !same_tile(next, rs);
        const bool new_row = k.wavefronts && next % width_ctbs == columns.start(next % width_ctbs);
        if (new_tile || new_row) {
            c->terminate(1);  // end_of_subset_one_bit
            out.back().substreams.push_back(c->finish());
            c.reset();
        }
    }
    return out;
}

// The position of every byte of `rbsp` once emulation prevention bytes are in.
std::vector<size_t> escaped_positions(const std::vector<uint8_t>& rbsp) {
    // Uses the same rule as escape. positions[i] is where rbsp[i] lands, and the last entry is the
    // escaped size, so 00 00 01 maps to 0, 1 and 3, with size 4.
    std::vector<size_t> positions(rbsp.size() + 1);
    size_t out = 0;
    unsigned zeros = 0;
    for (size_t i = 0; i < rbsp.size(); ++i) {
        if (zeros >= 2 && rbsp[i] <= 3) {
            ++out;
            zeros = 0;
        }
        positions[i] = out++;
        zeros = rbsp[i] == 0 ? zeros + 1 : 0;
    }
    positions[rbsp.size()] = out;
    return positions;
}

std::vector<uint8_t> slice_nal(const Segment& segment, SliceFields fields) {
    std::vector<uint8_t> data;
    std::vector<size_t> starts;
    for (const auto& s : segment.substreams) {
        starts.push_back(data.size());
        data.insert(data.end(), s.begin(), s.end());
    }
    starts.push_back(data.size());
    // The first guess takes the entry points from the unescaped substream sizes, one fewer than
    // there are substreams.
    for (size_t i = 1; i + 1 < starts.size(); ++i) fields.entry_points.push_back(uint32_t(starts[i] - starts[i - 1]));
    // Entry points count escaped bytes: repeat until the header that holds
    // them escapes the way the offsets assume.
    for (;;) {
        std::vector<uint8_t> rbsp = slice_header(fields).data();
        const size_t header = rbsp.size();
        rbsp.insert(rbsp.end(), data.begin(), data.end());
        const std::vector<size_t> at = escaped_positions(rbsp);
        std::vector<uint32_t> offsets;
        for (size_t i = 1; i + 1 < starts.size(); ++i)
            offsets.push_back(uint32_t(at[header + starts[i]] - at[header + starts[i - 1]]));
        // Done once the offsets measured after escaping equal the ones written in the header.
        // Otherwise the header is rebuilt with the measured ones, which may change its length and
        // its escaping.
        if (offsets == fields.entry_points) return nal(fields.nal_type, rbsp);
        fields.entry_points = offsets;
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> pcm_stream(const PcmLayout& k, unsigned pictures) {
    SpsFields sps;
    // general_profile_idc 2 is Main 10 and 1 is Main, and a single compatibility bit is set for
    // that same profile.
    sps.profile_idc = k.bit_depth == 10 ? 2 : 1;
    sps.compatibility = 1u << (31 - sps.profile_idc);
    sps.width = k.width;
    sps.height = k.height;
    sps.bit_depth_luma_minus8 = sps.bit_depth_chroma_minus8 = k.bit_depth - 8;
    sps.log2_diff_max_min_cb = 1;  // CTB 16, coding blocks 8 and 16
    sps.log2_diff_max_min_tb = 2;
    sps.pcm = true;
    sps.pcm_depth_luma_minus1 = k.pcm_depth_luma - 1;
    sps.pcm_depth_chroma_minus1 = k.pcm_depth_chroma - 1;
    // PCM block sizes run from 8 to 16, matching the coding-block sizes, so every CU written can
    // be PCM.
    sps.pcm_log2_min_minus3 = 0;
    sps.pcm_log2_diff = 1;
    sps.pcm_loop_filter_disabled = k.pcm_loop_filter_disabled;
    PpsFields pps;
    pps.deblocking_disabled = false;
    pps.entropy_sync = k.wavefronts;
    pps.dependent_slices = !k.segments.empty();
    if (!k.columns.empty()) {
        pps.tiles = true;
        pps.tile_columns_minus1 = static_cast<unsigned>(k.columns.size() - 1);
        pps.tile_rows_minus1 = static_cast<unsigned>(k.rows.size() - 1);
        pps.uniform = k.uniform;
        // Only the first n-1 column widths and row heights are listed; the last one is what
        // remains.
        for (size_t i = 0; i + 1 < k.columns.size(); ++i) pps.column_widths_minus1.push_back(k.columns[i] - 1);
        for (size_t i = 0; i + 1 < k.rows.size(); ++i) pps.row_heights_minus1.push_back(k.rows[i] - 1);
        pps.loop_filter_across_tiles = k.across_tiles;
    }
    std::vector<std::vector<uint8_t>> nals = {nal(32, vps_rbsp(sps.profile_idc)), nal(33, sps_rbsp(sps)),
                                              nal(34, pps_rbsp(pps))};
    const unsigned ctbs = (k.width / ctb_size) * (k.height / ctb_size);
    for (unsigned picture = 0; picture < pictures; ++picture) {
        for (const Segment& segment : write_picture(k, picture)) {
            SliceFields fields;
            fields.first = segment.ctb == 0;
            fields.address = segment.ctb;
            // The bits of a segment address: 12 CTBs give bit_width(11), which is 4.
            fields.address_bits = static_cast<unsigned>(std::bit_width(ctbs - 1u));
            fields.dependent_slices = pps.dependent_slices;
            fields.dependent = segment.dependent;
            fields.entry_point_count = pps.tiles || pps.entropy_sync;
            nals.push_back(slice_nal(segment, fields));
        }
    }
    return nals;
}

}  // namespace slx::test::hevcw

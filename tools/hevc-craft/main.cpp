// hevc-craft KIND OUT.hevc: writes an HEVC Annex B stream of the tools x265
// never uses (PCM coding units, tiles), two intra pictures of PCM coding
// units of 16x16 and 8x8 in 16x16 CTBs with deblocking on.

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hevc/cabac/contexts.hpp"
#include "testing/hevc_writer.hpp"

namespace {

namespace w = slx::test::hevcw;
namespace ctx = slx::hevc::ctx;

struct Kind {
    const char* name;
    unsigned width, height;
    unsigned bit_depth;
    unsigned pcm_depth_luma, pcm_depth_chroma;
    bool pcm_loop_filter_disabled;
    // Tile column widths and row heights in CTBs; empty without tiles.
    std::vector<unsigned> columns, rows;
    bool uniform;
    bool across_tiles;
    bool wavefronts;
};

const Kind kinds[] = {
    {"pcm", 64, 64, 8, 5, 7, true, {}, {}, true, false, false},
    {"pcm10", 64, 64, 10, 9, 10, true, {}, {}, true, false, false},
    {"tiles", 96, 64, 8, 5, 7, false, {2, 2, 2}, {2, 2}, true, false, false},
    {"tiles_explicit", 96, 64, 8, 5, 7, false, {1, 4, 1}, {3, 1}, false, true, false},
    {"tiles_wpp", 96, 64, 8, 5, 7, false, {2, 2, 2}, {2, 2}, true, false, true},
};

constexpr unsigned ctb_size = 16;

// Which tile column or row a CTB column or row falls in, and where it starts.
struct Grid {
    std::vector<unsigned> bounds;  // 0, then the running sums
    unsigned index(unsigned ctb) const {
        unsigned i = 0;
        while (ctb >= bounds[i + 1]) ++i;
        return i;
    }
    unsigned start(unsigned ctb) const { return bounds[index(ctb)]; }
};

Grid grid(const std::vector<unsigned>& sizes, unsigned total) {
    Grid g{{0}};
    for (unsigned size : sizes) g.bounds.push_back(g.bounds.back() + size);
    if (sizes.empty()) g.bounds.push_back(total);
    return g;
}

// The PCM code value of a coding unit, different for neighbours, its top
// bit set so that no byte of the samples is zero.
unsigned pcm_value(unsigned depth, unsigned x, unsigned y, unsigned picture, unsigned component) {
    const unsigned top = 1u << (depth - 1);
    const unsigned step = top / 6;
    return top + step / 2 + ((x / 8 + 2 * (y / 8) + picture + component) % 4) * step;
}

void write_pcm_unit(const Kind& k, w::CabacWriter& c, unsigned x, unsigned y, unsigned size, unsigned picture) {
    c.pcm_start();
    for (unsigned i = 0; i < size * size; ++i)
        c.raw().u(k.pcm_depth_luma, pcm_value(k.pcm_depth_luma, x, y, picture, 0));
    for (unsigned component = 1; component < 3; ++component)
        for (unsigned i = 0; i < size * size / 4; ++i)
            c.raw().u(k.pcm_depth_chroma, pcm_value(k.pcm_depth_chroma, x, y, picture, component));
    c.pcm_end();
}

struct Picture {
    std::vector<std::vector<uint8_t>> substreams;
};

// The slice data of one picture cut into its substreams.
Picture write_picture(const Kind& k, unsigned picture) {
    const unsigned width_ctbs = k.width / ctb_size;
    const unsigned height_ctbs = k.height / ctb_size;
    const Grid columns = grid(k.columns, width_ctbs);
    const Grid rows = grid(k.rows, height_ctbs);
    std::vector<bool> split(width_ctbs * height_ctbs);
    // Tile scan: tiles in raster order, CTBs in raster order inside each.
    std::vector<unsigned> scan;
    for (size_t tr = 0; tr + 1 < rows.bounds.size(); ++tr)
        for (size_t tc = 0; tc + 1 < columns.bounds.size(); ++tc)
            for (unsigned y = rows.bounds[tr]; y < rows.bounds[tr + 1]; ++y)
                for (unsigned x = columns.bounds[tc]; x < columns.bounds[tc + 1]; ++x)
                    scan.push_back(y * width_ctbs + x);

    Picture out;
    std::optional<w::CabacWriter> c;
    std::optional<std::array<uint8_t, 167>> sync;
    for (size_t ts = 0; ts < scan.size(); ++ts) {
        const unsigned rs = scan[ts];
        const unsigned x = rs % width_ctbs, y = rs / width_ctbs;
        const unsigned first_col = columns.start(x), first_row = rows.start(y);
        if (!c) {
            c.emplace(26);
            // A row of a tile continues from the contexts after the second
            // CTB of the row above when that CTB lies in the same tile.
            const bool top_right = y > first_row && x + 1 < columns.bounds[columns.index(x) + 1];
            if (k.wavefronts && x == first_col && top_right && sync) c->set_contexts(*sync);
        }
        const bool left = x > first_col;
        const bool up = y > first_row;
        split[rs] = (x + y + picture) % 2 == 1;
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
        if (k.wavefronts && x == first_col + 1) sync = c->contexts();
        if (ts + 1 == scan.size()) {
            c->terminate(1);
            out.substreams.push_back(c->finish());
            break;
        }
        c->terminate(0);
        const unsigned next = scan[ts + 1];
        const bool new_tile = !k.columns.empty() && (columns.index(next % width_ctbs) != columns.index(x) ||
                                                     rows.index(next / width_ctbs) != rows.index(y));
        const bool new_row = k.wavefronts && next % width_ctbs == columns.start(next % width_ctbs);
        if (new_tile || new_row) {
            c->terminate(1);  // end_of_subset_one_bit
            out.substreams.push_back(c->finish());
            c.reset();
        }
    }
    return out;
}

// The position of every byte of `rbsp` once emulation prevention bytes are in.
std::vector<size_t> escaped_positions(const std::vector<uint8_t>& rbsp) {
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

std::vector<uint8_t> slice_nal(const Picture& p, bool entry_points_present) {
    w::SliceFields fields;
    fields.entry_point_count = entry_points_present;
    std::vector<uint8_t> data;
    std::vector<size_t> starts;
    for (const auto& s : p.substreams) {
        starts.push_back(data.size());
        data.insert(data.end(), s.begin(), s.end());
    }
    starts.push_back(data.size());
    for (size_t i = 1; i + 1 < starts.size(); ++i) fields.entry_points.push_back(uint32_t(starts[i] - starts[i - 1]));
    // Entry points count escaped bytes: repeat until the header that holds
    // them escapes the way the offsets assume.
    for (;;) {
        std::vector<uint8_t> rbsp = w::slice_header(fields).data();
        const size_t header = rbsp.size();
        rbsp.insert(rbsp.end(), data.begin(), data.end());
        const std::vector<size_t> at = escaped_positions(rbsp);
        std::vector<uint32_t> offsets;
        for (size_t i = 1; i + 1 < starts.size(); ++i)
            offsets.push_back(uint32_t(at[header + starts[i]] - at[header + starts[i - 1]]));
        if (offsets == fields.entry_points) return w::nal(19, rbsp);
        fields.entry_points = offsets;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hevc-craft KIND OUT.hevc\n");
        return 2;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
        if (std::string(argv[1]) == k.name) kind = &k;
    if (!kind) {
        std::fprintf(stderr, "hevc-craft: unknown kind %s\n", argv[1]);
        return 2;
    }
    const Kind& k = *kind;
    w::SpsFields sps;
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
    sps.pcm_log2_min_minus3 = 0;
    sps.pcm_log2_diff = 1;
    sps.pcm_loop_filter_disabled = k.pcm_loop_filter_disabled;
    w::PpsFields pps;
    pps.deblocking_disabled = false;
    pps.entropy_sync = k.wavefronts;
    if (!k.columns.empty()) {
        pps.tiles = true;
        pps.tile_columns_minus1 = static_cast<unsigned>(k.columns.size() - 1);
        pps.tile_rows_minus1 = static_cast<unsigned>(k.rows.size() - 1);
        pps.uniform = k.uniform;
        for (size_t i = 0; i + 1 < k.columns.size(); ++i) pps.column_widths_minus1.push_back(k.columns[i] - 1);
        for (size_t i = 0; i + 1 < k.rows.size(); ++i) pps.row_heights_minus1.push_back(k.rows[i] - 1);
        pps.loop_filter_across_tiles = k.across_tiles;
    }
    std::vector<std::vector<uint8_t>> nals = {w::nal(32, w::vps_rbsp(sps.profile_idc)), w::nal(33, w::sps_rbsp(sps)),
                                              w::nal(34, w::pps_rbsp(pps))};
    for (unsigned picture = 0; picture < 2; ++picture)
        nals.push_back(slice_nal(write_picture(k, picture), pps.tiles || pps.entropy_sync));
    std::ofstream file(argv[2], std::ios::binary);
    for (const auto& nal : nals) {
        static const uint8_t start_code[4] = {0, 0, 0, 1};
        file.write(reinterpret_cast<const char*>(start_code), 4);
        file.write(reinterpret_cast<const char*>(nal.data()), static_cast<std::streamsize>(nal.size()));
    }
    if (!file) {
        std::fprintf(stderr, "hevc-craft: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

#pragma once

// Crafted HEVC streams of the tools x265 never uses (PCM coding units, tiles,
// dependent slice segments): intra pictures of PCM coding units of 16x16 and
// 8x8 in 16x16 CTBs with deblocking on. The coded samples depend only on
// the picture's size and number, so layouts of one size whose filters leave
// PCM samples alone decode alike; the layout only cuts them into the substreams and slice
// segments a layout asks for.

#include <cstdint>
#include <vector>

namespace slx::test::hevcw {

struct PcmLayout {
    unsigned width = 64, height = 64;
    unsigned bit_depth = 8;
    unsigned pcm_depth_luma = 5, pcm_depth_chroma = 7;
    bool pcm_loop_filter_disabled = true;
    // Tile column widths and row heights in CTBs; empty without tiles.
    std::vector<unsigned> columns{}, rows{};
    bool uniform = true;
    bool across_tiles = false;
    bool wavefronts = false;
    // The slice segments after the first, by the raster address of their
    // first CTB, in tile-scan order.
    struct Segment {
        unsigned ctb = 0;
        bool dependent = false;
    };
    std::vector<Segment> segments{};
};

// The VPS, SPS and PPS, then one NAL unit per slice segment of each of
// `pictures` IDR pictures.
std::vector<std::vector<uint8_t>> pcm_stream(const PcmLayout& layout, unsigned pictures);

}  // namespace slx::test::hevcw

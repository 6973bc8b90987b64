// hevc-craft KIND OUT.hevc: writes an HEVC Annex B stream of the tools x265
// never uses (PCM coding units, tiles, dependent slice segments): two intra
// pictures of PCM coding units in 16x16 CTBs with deblocking on.

#include <cstdio>
#include <fstream>
#include <string>

#include "testing/hevc_pcm_stream.hpp"

namespace {

namespace w = slx::test::hevcw;

struct Kind {
    const char* name;
    w::PcmLayout layout;
};

const Kind kinds[] = {
    {"pcm", {.pcm_depth_luma = 5, .pcm_depth_chroma = 7}},
    {"pcm10", {.bit_depth = 10, .pcm_depth_luma = 9, .pcm_depth_chroma = 10}},
    {"tiles", {.width = 96, .pcm_loop_filter_disabled = false, .columns = {2, 2, 2}, .rows = {2, 2}}},
    {"tiles_explicit",
     {.width = 96,
      .pcm_loop_filter_disabled = false,
      .columns = {1, 4, 1},
      .rows = {3, 1},
      .uniform = false,
      .across_tiles = true}},
    {"tiles_wpp",
     {.width = 96, .pcm_loop_filter_disabled = false, .columns = {2, 2, 2}, .rows = {2, 2}, .wavefronts = true}},
    // 6 x 4 CTBs: a second slice from CTB 12, dependent segments mid-row
    // (3, 7, 15, 21) and at row starts (6, 18).
    {"dependent",
     {.width = 96,
      .pcm_loop_filter_disabled = false,
      .wavefronts = true,
      .segments = {{3, true}, {6, true}, {7, true}, {12, false}, {15, true}, {18, true}, {21, true}}}},
};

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
    std::ofstream file(argv[2], std::ios::binary);
    for (const auto& nal : w::pcm_stream(kind->layout, 2)) {
        static const char start_code[4] = {0, 0, 0, 1};
        file.write(start_code, 4);
        file.write(reinterpret_cast<const char*>(nal.data()), static_cast<std::streamsize>(nal.size()));
    }
    if (!file) {
        std::fprintf(stderr, "hevc-craft: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

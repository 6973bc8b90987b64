/*
 * Tests parse_pps on PPS RBSPs written by the test writer, with cases on each side of the bounds
 * it enforces. Also checks the arithmetic of tile_sizes and tile_grid against hand-worked values.
 */
#include "hevc/params/pps.hpp"

#include <gtest/gtest.h>

#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

namespace w = test::hevcw;

// Each case edits a default PpsFields, writes it, and expects either success or one exact error.
// Accepted cases sit at a bound, and refused cases sit one step past it.
TEST(HevcPps, RefusalsAndBoundaries) {
    struct Case {
        const char* name;
        void (*change)(w::PpsFields&);
        std::optional<MediaError> error;
    };
    const Case cases[] = {
        {"ids_63_15", [](w::PpsFields& f) { f.id = 63, f.sps_id = 15; }, {}},
        {"pps_id_64", [](w::PpsFields& f) { f.id = 64; }, MediaError::invalid("parameter set id")},
        {"sps_id_16", [](w::PpsFields& f) { f.sps_id = 16; }, MediaError::invalid("parameter set id")},
        {"init_qp_-39", [](w::PpsFields& f) { f.init_qp_minus26 = -39; }, {}},
        {"init_qp_26", [](w::PpsFields& f) { f.init_qp_minus26 = 26; }, {}},
        {"chroma_offsets_13_-13", [](w::PpsFields& f) { f.cb_qp_offset = 13, f.cr_qp_offset = -13; }, {}},
        {"tiles_20x22",
         [](w::PpsFields& f) { f.tiles = true, f.tile_columns_minus1 = 19, f.tile_rows_minus1 = 21; },
         {}},
        {"tiles_21_columns", [](w::PpsFields& f) { f.tiles = true, f.tile_columns_minus1 = 20; },
         MediaError::invalid("tile counts")},
        {"tiles_23_rows", [](w::PpsFields& f) { f.tiles = true, f.tile_rows_minus1 = 22; },
         MediaError::invalid("tile counts")},
    };
    for (const Case& c : cases) {
        w::PpsFields f;
        c.change(f);
        const auto pps = hevc_ps::parse_pps(w::pps_rbsp(f));
        if (c.error) EXPECT_EQ(pps.error(), *c.error) << c.name;
        else EXPECT_TRUE(pps) << c.name << ": " << pps.error().to_string();
    }
    // Two bytes of a default PPS end before all fields are read, so the reader's end-of-data error
    // passes through unchanged.
    std::vector<uint8_t> cut = w::pps_rbsp({});
    cut.resize(2);
    EXPECT_EQ(hevc_ps::parse_pps(cut).error(), MediaError::eof());
}

TEST(HevcPps, TileSizes) {
    HevcPps uniform;
    // Ten CTBs in three tiles have boundaries 0, 3, 6, 10. Six CTBs in four tiles have boundaries
    // 0, 1, 3, 4, 6.
    EXPECT_EQ(hevc_ps::tile_sizes(uniform, 3, 10, {}), (std::vector<uint32_t>{3, 3, 4}));
    EXPECT_EQ(hevc_ps::tile_sizes(uniform, 4, 6, {}), (std::vector<uint32_t>{1, 2, 1, 2}));
    HevcPps explicit_sizes;
    explicit_sizes.uniform_spacing_flag = false;
    const std::vector<uint32_t> minus1{1, 2};
    // Explicit sizes 2 and 3 leave 10 - 5 = 5 for the last tile. Over 4 CTBs the same sizes
    // overflow by one, so the last size is 0.
    EXPECT_EQ(hevc_ps::tile_sizes(explicit_sizes, 3, 10, minus1), (std::vector<uint32_t>{2, 3, 5}));
    EXPECT_EQ(hevc_ps::tile_sizes(explicit_sizes, 3, 4, minus1), (std::vector<uint32_t>{2, 3, 0}));
    const std::vector<uint32_t> wide{3, 4};
    // Sizes 4 and 5 sum to 9, which is past 8, so the remainder is 0.
    EXPECT_EQ(hevc_ps::tile_sizes(explicit_sizes, 3, 8, wide), (std::vector<uint32_t>{4, 5, 0}));
}

TEST(HevcPps, GridWithoutTilesCoversThePicture) {
    HevcSps sps;
    sps.pic_width_in_luma_samples = 64;
    sps.pic_height_in_luma_samples = 32;
    sps.log2_ctb_size = 4;
    sps.log2_min_cb_size = 3;
    // With 16-sample CTBs, a 64x32 picture is 4 by 2 CTBs, and without tiles it forms one tile.
    const TileGrid grid = hevc_ps::tile_grid(HevcPps{}, sps);
    EXPECT_EQ(grid.column_widths, std::vector<uint32_t>{4});
    EXPECT_EQ(grid.row_heights, std::vector<uint32_t>{2});
}

}  // namespace
}  // namespace slx::hevc

/*
 * Tests the CAVLC code tables and readers. It checks the 30 tables for prefix-freedom, fast-array
 * consistency, sizes and sample codes, then runs read_vlc on long and invalid codes.
 * residual_block decodes hand-written bit strings, covering ordinary, escape and error cases, and
 * mb_qp_delta is checked at its limits. Huge levels are traced through the full macroblock
 * residual path to check they saturate. Bits come from test::BitWriter and are read by RbspReader
 * from offset 0.
 */
#include "h264/cavlc/cavlc.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "h264/params/params.hpp"
#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

// Collects the 5 coeff_token, 15 total_zeros, 3 chroma DC total_zeros and 7 run_before tables.
std::vector<const VlcTable*> all_tables() {
    std::vector<const VlcTable*> t;
    for (int i = 0; i < 5; ++i) t.push_back(&cavlc::coeff_token_table(i));
    for (int i = 1; i <= 15; ++i) t.push_back(&cavlc::total_zeros_table(i));
    for (int i = 1; i <= 3; ++i) t.push_back(&cavlc::chroma_dc_total_zeros_table(i));
    for (int i = 1; i <= 7; ++i) t.push_back(&cavlc::run_before_table(i));
    return t;
}

TEST(VlcTables, EveryTableIsPrefixFreeAndItsFastArrayFollowsTheEntries) {
    for (const VlcTable* t : all_tables()) {
        for (size_t i = 0; i < t->entries.size(); ++i) {
            for (size_t j = 0; j < t->entries.size(); ++j) {
                if (i == j) continue;
                const auto& a = t->entries[i];
                const auto& b = t->entries[j];
                // Only a code no longer than b can prefix it; shifting b right by the length
                // difference leaves its first a.length bits. Equal lengths also catch duplicate
                // codes.
                if (a.length > b.length) continue;
                EXPECT_NE(b.code >> (b.length - a.length), a.code) << "a code prefixes another";
            }
        }
        // The fast entry of an 8-bit index must name the entry of at most 8 bits whose code heads
        // the index, or 0 when none does.
        for (unsigned index = 0; index < 256; ++index) {
            uint16_t expected = 0;
            for (const auto& e : t->entries)
                if (e.length <= 8 && (index >> (8 - e.length)) == e.code)
                    expected = static_cast<uint16_t>(e.length * 256 + e.symbol);
            EXPECT_EQ(t->fast[index], expected);
        }
    }
}

TEST(VlcTables, SizesOfTheStandardTables) {
    // Table 9-5: 62 codes per luma column, 14 for chroma DC; Tables 9-7/9-8
    // hold 17 - TotalCoeff codes; 9-9(a) 5 - TotalCoeff; 9-10 zerosLeft + 1 (15 above 6).
    EXPECT_EQ(cavlc::coeff_token_table(0).entries.size(), 62u);
    EXPECT_EQ(cavlc::coeff_token_table(3).entries.size(), 62u);
    EXPECT_EQ(cavlc::coeff_token_table(4).entries.size(), 14u);
    for (int tc = 1; tc <= 15; ++tc) EXPECT_EQ(cavlc::total_zeros_table(tc).entries.size(), 17u - tc);
    for (int tc = 1; tc <= 3; ++tc) EXPECT_EQ(cavlc::chroma_dc_total_zeros_table(tc).entries.size(), 5u - tc);
    for (int z = 1; z <= 6; ++z) EXPECT_EQ(cavlc::run_before_table(z).entries.size(), static_cast<size_t>(z + 1));
    EXPECT_EQ(cavlc::run_before_table(7).entries.size(), 15u);
    // Spot checks against the standard's codes.
    EXPECT_EQ(cavlc::coeff_token_table(0).fast[0b01000000], 2 * 256 + (1 * 4 + 1));
    // Code 111111, of length 6, in the table for nC 8 and more is TotalCoeff 16 with TrailingOnes
    // 3.
    EXPECT_EQ(cavlc::coeff_token_table(3).fast[0b11111100], 6 * 256 + (16 * 4 + 3));
}

// Writes the code followed by pad_bits zero bits, so a read that looks ahead still finds data.
H264Result<uint8_t> read(const VlcTable& t, const char* bits, size_t pad_bits = 16) {
    test::BitWriter w;
    w.bits(bits).u(static_cast<unsigned>(pad_bits), 0);
    RbspReader r(w.data(), 0);
    return cavlc::read_vlc(t, r);
}

TEST(ReadVlc, LongCodesAndGarbage) {
    // 16-bit coeff_token: TotalCoeff 13, TrailingOnes 1 (000000000000001).
    EXPECT_EQ(read(cavlc::coeff_token_table(0), "000000000000001"), 13 * 4 + 1);
    // With 8 padding bits the data does not run out, so sixteen zeros fail as a bad code rather
    // than as eof.
    EXPECT_EQ(error_of(read(cavlc::coeff_token_table(0), "0000000000000000", 8)), H264Error::invalid("bad VLC code"));
    // Fewer than 16 bits left: the data ran out.
    test::BitWriter w;
    w.u(8, 0);
    RbspReader r(w.data(), 0);
    EXPECT_EQ(error_of(cavlc::read_vlc(cavlc::coeff_token_table(0), r)), H264Error::eof());
}

struct Block {
    int total;
    std::array<int32_t, 16> levels;
};

H264Result<Block> block(const char* bits, int nc, int max) {
    test::BitWriter w;
    // 32 one bits after the code keep later reads inside the data.
    w.bits(bits).u(32, 0xFFFFFFFF);
    RbspReader r(w.data(), 0);
    Block b{};
    auto total = cavlc::residual_block(r, nc, max, b.levels);
    if (!total) return std::unexpected(total.error());
    b.total = *total;
    return b;
}

TEST(ResidualBlock, Cases) {
    // TotalCoeff 0.
    auto empty = block("1", 0, 16);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->total, 0);
    // Standard example: 0, 3, -1, 0, 0, -1, 1, 0, 1 ... (TotalCoeff 5, T1 3)
    // coeff_token 0000100, signs 011, levels 1 and 3, total_zeros 3 (111),
    // runs 10, 1, 1, 01.
    auto example = block(
        "0000100"
        "011"
        "1"
        "0010"
        "111"
        "10"
        "1"
        "1"
        "01",
        0, 16);
    ASSERT_TRUE(example);
    EXPECT_EQ(example->total, 5);
    // In scan order: the block 0, 3, -1, 0 / 0, -1, 1, 0 / 1, 0, 0, 0 / 0 ... zig-zagged.
    const std::array<int32_t, 16> expected{0, 3, 0, 1, -1, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(example->levels, expected);
    // Chroma DC with TotalCoeff 4 reads no total_zeros.
    // Three trailing ones (+1) and a level of -1 (prefix 1), highest frequency first.
    auto dc = block(
        "0000000"
        "000"
        "01",
        -1, 4);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->total, 4);
    // Levels are read highest frequency first, so the three +1s fill positions 3, 2 and 1 and the
    // -1 lands on position 0.
    EXPECT_EQ((std::array<int32_t, 4>{dc->levels[0], dc->levels[1], dc->levels[2], dc->levels[3]}),
              (std::array<int32_t, 4>{-1, 1, 1, 1}));
}

TEST(ResidualBlock, Errors) {
    // AC block with TotalCoeff 1 and total_zeros 15.
    EXPECT_EQ(error_of(block("01"
                             "0"
                             "000000001",
                             0, 15)),
              H264Error::invalid("total_zeros too large"));
    // TotalCoeff 16 in a block of 15.
    EXPECT_EQ(block("0000000000000100"
                    "0000000000000001",
                    0, 15)
                  .error(),
              H264Error::invalid("TotalCoeff exceeds maxNumCoeff"));
    // level_prefix 29.
    EXPECT_EQ(block("000101"
                    "00000000000000000000000000000"
                    "1",
                    0, 16)
                  .error(),
              H264Error::invalid("level_prefix too long"));
    // TotalCoeff 2, T1 2, total_zeros 7, then a run of 8 from the table for more than 6 zeros.
    EXPECT_EQ(error_of(block("001"
                             "00"
                             "0011"
                             "00001",
                             0, 16)),
              H264Error::invalid("run_before exceeds zerosLeft"));
}

TEST(ResidualBlock, EscapeLevels) {
    // level_prefix 14 with suffixLength 0 reads a 4-bit suffix: levelCode 14 + 5 + 2.
    auto p14 = block(
        "000101"
        "000000000000001"
        "0101",
        0, 16);
    // coeff_token 000101 opens a block with one coefficient that is not a trailing one, which is
    // why each levelCode here gains 2.
    ASSERT_TRUE(p14);
    // levelCode 21 is odd, so the level is -(21 + 1) / 2 = -11.
    EXPECT_EQ(p14->levels[0], -11);
    // level_prefix 15 with suffixLength 0 reads 12 bits and adds 15: 15 + 15 + 1 + 2 = 33 -> -17.
    auto p15 = block(
        "000101"
        "0000000000000001"
        "000000000001",
        0, 16);
    ASSERT_TRUE(p15);
    EXPECT_EQ(p15->levels[0], -17);
    // level_prefix 16 adds 4096.
    auto p16 = block(
        "000101"
        "00000000000000001"
        "0000000000000",
        0, 16);
    ASSERT_TRUE(p16);
    // levelCode 15 + 15 + 4096 + 2 = 4128 with an all-zero 13-bit suffix is even, giving (4128 +
    // 2) / 2 = 2065.
    EXPECT_EQ(p16->levels[0], (15 + 15 + 4096 + 2 + 2) / 2);
}

TEST(MbQpDelta, Limits) {
    const struct {
        uint32_t code_num;
        bool ok;
        int qp;
    } cases[] = {{52, true, (26 - 26 + 52) % 52}, {54, false, 26}, {49, true, (26 + 25) % 52}, {51, false, 26}};
    for (const auto& c : cases) {
        test::BitWriter w;
        w.ue(c.code_num).u(8, 0xFF);
        RbspReader r(w.data(), 0);
        SliceContext ctx;
        ctx.qp = 26;
        const auto result = mb::read_mb_qp_delta(ctx, r);
        EXPECT_EQ(result.has_value(), c.ok) << c.code_num;
        if (!c.ok) {
            EXPECT_EQ(error_of(result), H264Error::invalid("mb_qp_delta out of range"));
        }
        // A rejected delta leaves qp at 26.
        EXPECT_EQ(ctx.qp, c.qp);
    }
}

TEST(CavlcResidual, HugeLevelsSaturateInsteadOfWrapping) {
    const LevelScaleTables tables =
        h264_params::build_level_scale(h264_scaling::build_matrices(std::nullopt, std::nullopt));
    H264Pps pps;
    std::vector<MbInfo> mbs(1);
    std::vector<int16_t> store;
    MotionField motion = inter_mb::new_motion_field(1, 1);
    SliceContext ctx;
    ctx.pps = &pps;
    ctx.level_scale = &tables;
    ctx.mb_info = &mbs;
    ctx.motion = &motion;
    ctx.coefficients = &store;
    ctx.width_mbs = ctx.height_mbs = 1;
    ctx.slice_number = 1;
    // At QP 51 the scaled level of a 25-bit escape lies far beyond 16 bits, so the stored value
    // must clamp.
    ctx.qp = 51;
    slice::start_mb(ctx, 0);
    for (bool negative : {false, true}) {
        // Block 0: one level with level_prefix 28 and a 25-bit suffix; blocks 1, 4, 5 empty.
        test::BitWriter w;
        w.bits("000101").u(28, 0).u(1, 1).u(24, 0xFFFFFF).u(1, negative ? 1 : 0).bits("1").bits("111").u(8, 0xFF);
        RbspReader r(w.data(), 0);
        // Intra, cbp 1, no 8x8 transform, not Intra16x16: only luma 8x8 block 0 is read, covering
        // raster blocks 0, 1, 4 and 5.
        ASSERT_TRUE(mb::decode_cavlc_residual(ctx, r, true, 1, false, false));
        // Only block 0 holds a coefficient.
        EXPECT_EQ(ctx.coded_mask, 1u);
        slice::flush_coefficients(ctx);
        EXPECT_EQ(store[store.size() - 16], negative ? -32768 : 32767);  // the DC position
    }
}

}  // namespace
}  // namespace slx::h264

/*
 * Tests submission against a fake libva session that records created buffers, calls and live
 * objects, and can fail the nth call of a chosen name. The fixture opens a display over one fake
 * node and builds a decoder state. It leases the current picture's surface through setup_context,
 * and the picture points at the fixture's own sps and pps. Tests either call the fill functions
 * directly and read the structs, or submit and inspect what the fake recorded. The destructor
 * drops the picture, and with it every lease, before the decoder state is reset.
 */
#include "vaapi/submission.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/fake_va/fake_va_session.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

hevc::HevcSps small_sps() {
    hevc::HevcSps sps;
    sps.pic_width_in_luma_samples = 64;
    sps.pic_height_in_luma_samples = 48;
    sps.log2_ctb_size = 4;
    sps.sps_max_dec_pic_buffering_minus1 = 15;  // 22 surfaces: enough for 16 references
    sps.max_pic_order_cnt_lsb = 256;
    return sps;
}

// NAL type 1 is not IRAP, so slices built here leave RapPicFlag and IdrPicFlag clear.
SliceRecord slice(hevc::SliceType type, std::vector<uint8_t> nal, std::vector<uint32_t> list0 = {}) {
    SliceRecord record;
    record.header.slice_type = type;
    record.header.nal_unit_type = 1;
    record.list0 = std::move(list0);
    record.nal = std::move(nal);
    return record;
}

class SubmissionTest : public ::testing::Test {
protected:
    SubmissionTest() {
        session.add_node(128);
        display = *VaDisplay::open(cache, session.paths());
        state.emplace(display);
        picture.sps = &sps;
        picture.pps = &pps;
        picture.lease = *state->setup_context(sps);
        // POC 8 is what CurrPic is expected to carry.
        picture.poc = 8;
    }
    ~SubmissionTest() override {
        picture = {};
        state.reset();
    }
    // A reference of POC poc on a surface of its own.
    void add_reference(int32_t poc, bool long_term = false) {
        // Each reference takes another lease from the same state, so it has a surface distinct
        // from the current picture's.
        auto lease = state->setup_context(sps);
        ASSERT_TRUE(lease) << lease.error().message();
        picture.references.push_back({*lease, poc, long_term});
    }
    std::vector<test::FakeVaBuffer> buffers_of_type(int type) const {
        std::vector<test::FakeVaBuffer> out;
        for (const auto& b : session_control().created_buffers)
            if (b.type == type) out.push_back(b);
        return out;
    }
    // control() is non-const, so the const accessor casts the constness away to reach it.
    const test::FakeVaControl& session_control() const { return const_cast<FakeVaSession&>(session).control(); }

    FakeVaSession session;
    DisplayCache cache;
    std::shared_ptr<VaDisplay> display;
    std::optional<VaDecoderState> state;
    hevc::HevcSps sps = small_sps();
    hevc::HevcPps pps;
    PictureSubmission picture;
};

TEST(DiagonalScan, IsTheUpRightScan) {
    const auto scan4 = diagonal_scan(4);
    ASSERT_EQ(scan4.size(), 16u);
    // (x, y) pairs: along each diagonal, x rises while y falls.
    const std::vector<std::pair<uint8_t, uint8_t>> start{{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1}, {2, 0}, {0, 3}};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), scan4.begin()));
    EXPECT_EQ(scan4.back(), (std::pair<uint8_t, uint8_t>{3, 3}));
    EXPECT_EQ(diagonal_scan(8).size(), 64u);
    EXPECT_EQ(diagonal_scan(8)[63], (std::pair<uint8_t, uint8_t>{7, 7}));
}

TEST_F(SubmissionTest, SendsOneBufferOfEachKindAndDestroysThemInOrder) {
    picture.slices.push_back(slice(hevc::SliceType::I, {0x26, 0x01, 0xaf, 0x00}));
    picture.slices.push_back(slice(hevc::SliceType::I, {0x26, 0x01, 0x20, 0x11, 0x22}));
    ASSERT_TRUE(submit_picture(*state, picture));
    const auto& made = session.control().created_buffers;
    ASSERT_EQ(made.size(), 3u);  // no scaling lists: no matrix
    EXPECT_EQ(made[0].type, VAPictureParameterBufferType);
    EXPECT_EQ(made[0].size, 604u);
    EXPECT_EQ(made[1].type, VASliceParameterBufferType);
    EXPECT_EQ(made[1].size, 264u);
    EXPECT_EQ(made[1].elements, 2u);
    EXPECT_EQ(made[2].type, VASliceDataBufferType);
    EXPECT_EQ(made[2].bytes, (std::vector<uint8_t>{0x26, 0x01, 0xaf, 0x00, 0x26, 0x01, 0x20, 0x11, 0x22}));
    const auto names = session.control().names();
    // The last six calls must be begin, render and end, followed by one destroy per buffer.
    const std::vector<std::string> tail(names.end() - 6, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"vaBeginPicture", "vaRenderPicture", "vaEndPicture", "vaDestroyBuffer",
                                              "vaDestroyBuffer", "vaDestroyBuffer"}));
    const auto& calls = session.control().calls;
    // Each destroy names the buffer created at the same position, so destruction follows creation
    // order.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(calls[calls.size() - 3 + i].args[0], made[i].id);
    ASSERT_EQ(session.control().pictures.size(), 1u);
    EXPECT_EQ(session.control().pictures[0].surface, picture.lease->surface());

    VASliceParameterBufferHEVC second;
    // The second slice's parameters start one struct size into the array buffer.
    std::memcpy(&second, made[1].bytes.data() + sizeof second, sizeof second);
    // The first slice's NAL is 4 bytes long.
    EXPECT_EQ(second.slice_data_offset, 4u);
    EXPECT_EQ(second.slice_data_size, 5u);
    EXPECT_TRUE(second.LongSliceFlags.fields.LastSliceOfPic);
}

TEST_F(SubmissionTest, ReferencesAndTheirSets) {
    add_reference(4);
    add_reference(16);
    add_reference(0, true);
    picture.curr_before = {0};
    picture.curr_after = {1};
    picture.curr_lt = {2};
    picture.slices.push_back(slice(hevc::SliceType::B, {0x02, 0x01, 0x80}, {0, 1, 2}));
    picture.slices.back().list1 = {1, 0};
    const VAPictureParameterBufferHEVC p = picture_parameters(picture);
    EXPECT_EQ(p.CurrPic.picture_id, picture.lease->surface());
    EXPECT_EQ(p.CurrPic.pic_order_cnt, 8);
    EXPECT_EQ(p.ReferenceFrames[0].flags, uint32_t{VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE});
    EXPECT_EQ(p.ReferenceFrames[1].flags, uint32_t{VA_PICTURE_HEVC_RPS_ST_CURR_AFTER});
    // Position 2 is both long-term and in curr_lt, so it carries both flags.
    EXPECT_EQ(p.ReferenceFrames[2].flags, uint32_t{VA_PICTURE_HEVC_LONG_TERM_REFERENCE | VA_PICTURE_HEVC_RPS_LT_CURR});
    EXPECT_EQ(p.ReferenceFrames[1].pic_order_cnt, 16);
    EXPECT_EQ(p.ReferenceFrames[1].picture_id, picture.references[1].lease->surface());
    // Only three references exist, so slot 3 is already invalid.
    EXPECT_EQ(p.ReferenceFrames[3].picture_id, VA_INVALID_SURFACE);
    EXPECT_EQ(p.ReferenceFrames[14].flags, uint32_t{VA_PICTURE_HEVC_INVALID});
    EXPECT_FALSE(p.pic_fields.bits.NoBiPredFlag);
    EXPECT_FALSE(p.slice_parsing_fields.bits.IntraPicFlag);
    const auto s = slice_parameters(picture);
    EXPECT_EQ(s[0].RefPicList[0][2], 2);
    // list0 has three entries, so slot 3 stays no_reference.
    EXPECT_EQ(s[0].RefPicList[0][3], 0xff);
    EXPECT_EQ(s[0].RefPicList[1][0], 1);
    EXPECT_EQ(s[0].RefPicList[1][2], 0xff);
}

TEST_F(SubmissionTest, AnIntraPictureKeepsItsReferencesButListsNone) {
    add_reference(4);
    picture.slices.push_back(slice(hevc::SliceType::I, {0x02, 0x01, 0x80}));
    const VAPictureParameterBufferHEVC p = picture_parameters(picture);
    EXPECT_TRUE(p.slice_parsing_fields.bits.IntraPicFlag);
    EXPECT_TRUE(p.pic_fields.bits.NoBiPredFlag);
    EXPECT_EQ(p.ReferenceFrames[0].pic_order_cnt, 4);
    const auto s = slice_parameters(picture);
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 15; ++i) EXPECT_EQ(s[0].RefPicList[l][i], 0xff);
}

TEST_F(SubmissionTest, TileColumnsAndRows) {
    struct Case {
        const char* name;
        uint32_t width, height;
        bool tiles;
        uint8_t rows_minus1;
        uint16_t first_width, first_height, last_height;
    };
    // In 16 x 16 CTBs: 64 x 48 is 4 x 3 CTBs, 16 x 704 is 1 x 44 (22 rows of two).
    const Case cases[] = {
        {"tiles off", 64, 48, false, 0, 3, 2, 0},
        {"22 rows, of which 21 are written", 16, 704, true, 21, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hevc::HevcSps shape = small_sps();
        shape.pic_width_in_luma_samples = c.width;
        shape.pic_height_in_luma_samples = c.height;
        hevc::HevcPps grid;
        grid.tiles_enabled_flag = c.tiles;
        grid.num_tile_rows_minus1 = c.rows_minus1;
        picture.sps = &shape;
        picture.pps = &grid;
        picture.slices = {slice(hevc::SliceType::I, {0x02, 0x01})};
        const VAPictureParameterBufferHEVC p = picture_parameters(picture);
        // With tiles off the grid is one tile of the whole picture, 4 x 3 CTBs, sent as 3 and 2.
        // With 22 rows of two CTBs, each height is 1, and the 22nd row is dropped at the cap of
        // 21.
        EXPECT_EQ(p.column_width_minus1[0], c.first_width);
        EXPECT_EQ(p.column_width_minus1[1], 0);
        EXPECT_EQ(p.row_height_minus1[0], c.first_height);
        EXPECT_EQ(p.row_height_minus1[20], c.last_height);
        EXPECT_EQ(p.num_tile_rows_minus1, c.rows_minus1);
        // Nothing ran past the rows into the fields after them.
        EXPECT_EQ(p.slice_parsing_fields.value, 1u << 13);  // IntraPicFlag alone
    }
}

TEST_F(SubmissionTest, EmulationPreventionInTheHeader) {
    // The NAL holds one emulation-prevention byte before its slice data.
    SliceRecord record = slice(hevc::SliceType::I, {0x02, 0x01, 0x00, 0x00, 0x03, 0x01, 0x80});
    record.header.data_offset_nal = 6;
    record.header.emulation_bytes_before_data = 1;
    picture.slices = {record};
    const auto s = slice_parameters(picture);
    // 6 − 1.
    EXPECT_EQ(s[0].slice_data_byte_offset, 5u);
    EXPECT_EQ(s[0].slice_data_num_emu_prevn_bytes, 1u);
}

TEST_F(SubmissionTest, ScalingListsGoInRasterOrder) {
    hevc::HevcScalingLists lists{};
    for (size_t i = 0; i < 16; ++i) lists.lists_4x4[1][i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < 64; ++i) lists.lists_32x32[1][i] = static_cast<uint8_t>(100 + i);
    lists.dc_32x32[1] = 42;
    struct Case {
        const char* name;
        bool enabled;
        bool in_sps;
        bool in_pps;
        bool sent;
    };
    const Case cases[] = {
        {"lists in the SPS", true, true, false, true},
        {"lists in the PPS", true, false, true, true},
        {"enabled without lists", true, false, false, false},
        {"lists but disabled", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing created buffers lets buffers_of_type see only this case's submission.
        session.control().created_buffers.clear();
        sps.scaling_list_enabled_flag = c.enabled;
        sps.scaling_lists.reset();
        pps.scaling_lists.reset();
        if (c.in_sps) sps.scaling_lists = lists;
        if (c.in_pps) pps.scaling_lists = lists;
        picture.slices = {slice(hevc::SliceType::I, {0x02, 0x01, 0x80})};
        ASSERT_TRUE(submit_picture(*state, picture));
        const auto matrices = buffers_of_type(VAIQMatrixBufferType);
        ASSERT_EQ(matrices.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(matrices[0].size, 1016u);
        VAIQMatrixBufferHEVC m;
        std::memcpy(&m, matrices[0].bytes.data(), sizeof m);
        // Coefficient 1 of the scan is (x 0, y 1), coefficient 2 is (1, 0).
        EXPECT_EQ(m.ScalingList4x4[1][0], 1);
        EXPECT_EQ(m.ScalingList4x4[1][4], 2);
        EXPECT_EQ(m.ScalingList4x4[1][1], 3);
        EXPECT_EQ(m.ScalingList4x4[1][15], 16);
        // Raster index 8 of an 8x8 block is (x 0, y 1), the scan's coefficient 1, so it holds 100
        // + 1.
        EXPECT_EQ(m.ScalingList32x32[1][8], 101);
        EXPECT_EQ(m.ScalingList32x32[1][63], 163);
        EXPECT_EQ(m.ScalingListDC32x32[1], 42);
    }
}

TEST_F(SubmissionTest, SixteenReferencesAreRefusedBeforeAnyBuffer) {
    for (int32_t i = 0; i < 16; ++i) add_reference(i);
    std::vector<uint32_t> list(16);
    for (uint32_t i = 0; i < 16; ++i) list[i] = i;
    picture.slices = {slice(hevc::SliceType::P, {0x02, 0x01, 0x80}, list)};
    auto refused = submit_picture(*state, picture);
    // Position 15 in list0 is past the driver's slots, so render refuses before creating anything.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the GPU decoder rejected a picture");
    EXPECT_EQ(session.control().count("vaCreateBuffer"), 0u);

    // Sixteen entries naming the first fifteen pictures fit: the list is cut
    // at the driver's fifteen places.
    picture.slices.back().list0[15] = 0;
    ASSERT_TRUE(submit_picture(*state, picture));
    const auto s = slice_parameters(picture);
    EXPECT_EQ(s[0].RefPicList[0][14], 14);
    EXPECT_EQ(s[0].RefPicList[1][0], 0xff);
}

TEST_F(SubmissionTest, FailuresRejectThePictureAndLeaveNoBuffer) {
    struct Case {
        const char* call;
        int nth;
        bool ended;
    };
    const Case cases[] = {
        {"vaCreateBuffer", 1, false}, {"vaCreateBuffer", 3, false}, {"vaBeginPicture", 1, false},
        {"vaRenderPicture", 1, true}, {"vaEndPicture", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth));
        session.control().calls.clear();
        session.control().failures = {{c.call, c.nth}};
        picture.slices = {slice(hevc::SliceType::I, {0x02, 0x01, 0x80})};
        auto failed = submit_picture(*state, picture);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), MediaError::Kind::InvalidData);
        EXPECT_EQ(failed.error().message(), "the GPU decoder rejected a picture");
        EXPECT_EQ(session.control().count("vaEndPicture"), c.ended ? 1u : 0u);
        // No buffer survives, whichever call failed.
        EXPECT_EQ(session.control().live.buffers, 0);
    }
}

}  // namespace
}  // namespace slx::vaapi

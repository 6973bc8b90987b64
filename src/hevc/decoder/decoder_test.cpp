#include "hevc/decoder/decoder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "hevc/cabac/contexts.hpp"
#include "testing/core_support.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/video_fixture.hpp"

namespace slx::hevc {
namespace {

namespace w = test::hevcw;

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::testdata("hevc")))
        if (entry.path().filename().string().starts_with("intra_") && entry.path().extension() != ".csv")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Fixture : public testing::TestWithParam<std::string> {};

TEST_P(Fixture, EveryFrameEqualsTheReference) {
    const std::string path = test::testdata("hevc/" + GetParam());
    const auto video = test::read_video_packets(path);
    auto decoder = HevcDecoder::create(video.track);
    ASSERT_TRUE(decoder);
    const test::Decoded decoded = test::decode_all(**decoder, video.packets);
    EXPECT_TRUE(decoded.errors.empty());
    EXPECT_EQ(test::frame_md5s(decoded.frames), test::read_frame_hashes(path + ".frames.csv"));
}

INSTANTIATE_TEST_SUITE_P(Hevc, Fixture, testing::ValuesIn(fixture_names()), [](const auto& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// A stream of 16x16 pictures, one CTU of 16 with 8x8 minimum coding blocks.
struct Crafted {
    w::SpsFields sps;
    w::PpsFields pps;

    Crafted() {
        sps.width = sps.height = 16;
        sps.log2_diff_max_min_cb = 1;  // CTB 16, MinCb 8
        sps.log2_diff_max_min_tb = 2;  // TB 4..16
    }
    std::vector<uint8_t> sps_nal() const { return w::nal(33, w::sps_rbsp(sps)); }
    std::vector<uint8_t> pps_nal() const { return w::nal(34, w::pps_rbsp(pps)); }
    TrackInfo track() const {
        TrackInfo t = test::video_track("hevc");
        t.extradata = w::hvcc({sps_nal(), pps_nal()});
        return t;
    }
    // A slice NAL unit with the header of `fields` and the given slice data.
    static std::vector<uint8_t> slice(const w::SliceFields& fields, std::span<const uint8_t> data) {
        test::BitWriter header = w::slice_header(fields);
        header.bytes(data);
        return w::nal(fields.nal_type, header.data());
    }
    static Packet packet(const std::vector<std::vector<uint8_t>>& nals, int64_t pts = 0) {
        Packet p;
        p.data = test::h264w::packet(nals);
        p.pts = pts;
        return p;
    }
};

// One 16x16 CU without residual in DC mode, its transform tree not split
// (no neighbours: the candidates are planar, DC and 26, DC at mpm_idx 1).
std::vector<uint8_t> grey_ctu_data(bool end = true) {
    w::CabacWriter c(26);
    c.decision(ctx::split_cu_flag, 0);
    c.decision(ctx::prev_intra_luma_pred_flag, 1);
    c.bypass(1), c.bypass(0);                    // mpm_idx 1: DC
    c.decision(ctx::intra_chroma_pred_mode, 0);  // chroma as luma
    c.decision(ctx::cbf_chroma, 0), c.decision(ctx::cbf_chroma, 0);
    c.decision(ctx::cbf_luma + 1, 0);
    if (!end) c.terminate(0);
    c.terminate(1);
    return c.finish();
}

bool all_samples(const VideoFrame& frame, uint8_t value) {
    for (const auto& plane : frame.planes)
        for (uint8_t sample : plane)
            if (sample != value) return false;
    return true;
}

TEST(HevcDecoder, PictureWithNothingAroundIsMidGrey) {
    Crafted s;
    auto decoder = HevcDecoder::create(s.track());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE((*decoder)->send_packet(Crafted::packet({Crafted::slice({}, grey_ctu_data())}, 40)));
    ASSERT_TRUE((*decoder)->drain());
    auto frame = (*decoder)->receive_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 16u);
    EXPECT_EQ(frame->pts, 40);
    EXPECT_TRUE(all_samples(*frame, 128));
    EXPECT_FALSE((*decoder)->receive_frame());
    EXPECT_EQ((*decoder)->queued(), 0u);
}

TEST(HevcDecoder, PcmSamplesAreReadAndTheEngineRestarts) {
    // Two 8x8 PCM coding units side by side in a 16x8 picture, then the end.
    Crafted s;
    s.sps.height = 8;
    s.sps.pcm = true;
    s.sps.pcm_depth_luma_minus1 = 4;  // 5-bit samples shifted up by 3
    s.sps.pcm_depth_chroma_minus1 = 7;
    s.sps.pcm_log2_min_minus3 = 0;
    w::CabacWriter c(26);
    for (int cu = 0; cu < 2; ++cu) {
        c.decision(ctx::part_mode, 1);  // 2Nx2N at the minimum size
        c.pcm_start();                  // pcm_flag 1 and alignment
        for (int i = 0; i < 64; ++i) c.raw().u(5, 10 + cu);
        for (int i = 0; i < 32; ++i) c.raw().u(8, 60 + 100 * cu);
        c.pcm_end();
    }
    c.terminate(1);
    auto decoder = HevcDecoder::create(s.track());
    ASSERT_TRUE(decoder);
    const std::vector<uint8_t> data = c.finish();
    // The quadtree splits the 16x16 CTB without reading a flag (it crosses the bottom edge).
    ASSERT_TRUE((*decoder)->send_packet(Crafted::packet({Crafted::slice({}, data)})));
    ASSERT_TRUE((*decoder)->drain());
    auto frame = (*decoder)->receive_frame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->height, 8u);
    EXPECT_EQ(frame->planes[0][0], 80);
    EXPECT_EQ(frame->planes[0][15], 88);
    EXPECT_EQ(frame->planes[1][0], 60);
    EXPECT_EQ(frame->planes[2][7], 160);

    // The same data cut inside the second block's samples fails the picture.
    auto cut_decoder = HevcDecoder::create(s.track());
    const std::span<const uint8_t> cut(data.data(), data.size() - 20);
    const auto sent = (*cut_decoder)->send_packet(Crafted::packet({Crafted::slice({}, cut)}));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::eof());
}

TEST(HevcDecoder, HvccRecordsOfEveryShape) {
    Crafted s;
    const std::vector<uint8_t> full = w::hvcc({s.sps_nal(), s.pps_nal()}, 2);
    TrackInfo track = test::video_track("hevc");
    track.extradata = full;
    auto decoder = HevcDecoder::create(track);
    ASSERT_TRUE(decoder);
    auto* hevc = static_cast<HevcDecoder*>(decoder->get());
    EXPECT_TRUE(hevc->lookup_parameter_sets(0));
    // Two-byte length prefixes come from byte 21.
    Packet p;
    const auto slice = Crafted::slice({}, grey_ctu_data());
    p.data = test::h264w::packet({slice}, 2);
    ASSERT_TRUE(hevc->send_packet(p));
    ASSERT_TRUE(hevc->drain());
    EXPECT_TRUE(hevc->receive_frame());

    // Records too short to read, or whose arrays promise more than they hold.
    for (size_t size : {size_t{0}, size_t{22}, size_t{23}, full.size() - 1}) {
        track.extradata.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        if (size == 23) track.extradata[22] = 0;
        auto cut = HevcDecoder::create(track);
        ASSERT_TRUE(cut) << size;
        auto* cut_hevc = static_cast<HevcDecoder*>(cut->get());
        EXPECT_EQ(cut_hevc->lookup_parameter_sets(0).has_value(), false) << size;
    }
    // A refused SPS in the record refuses the decoder; another codec too.
    Crafted bad;
    bad.sps.chroma_format_idc = 2;
    EXPECT_EQ(HevcDecoder::create(bad.track()).error(), MediaError::unsupported("chroma format other than 4:2:0"));
    EXPECT_EQ(HevcDecoder::create(test::video_track("h264")).error(),
              MediaError::unsupported("not an HEVC stream: h264"));
}

TEST(HevcDecoder, PacketsSplitIntoTheirUnits) {
    Crafted s;
    auto decoder = HevcDecoder::create(test::video_track("hevc"));
    auto* hevc = static_cast<HevcDecoder*>(decoder->get());
    // Parameter sets in the packet, an SEI, a unit of another layer, an empty
    // unit, and a last length that claims more bytes than remain.
    std::vector<uint8_t> other_layer = s.pps_nal();
    other_layer[1] |= 0x08;
    Packet p = Crafted::packet(
        {s.sps_nal(), s.pps_nal(), {0x4E, 0x01, 0x05}, other_layer, {}, Crafted::slice({}, grey_ctu_data())});
    p.data[p.data.size() - Crafted::slice({}, grey_ctu_data()).size() - 1] += 9;
    ASSERT_TRUE(hevc->send_packet(p));
    ASSERT_TRUE(hevc->drain());
    EXPECT_TRUE(hevc->receive_frame());
}

TEST(HevcDecoder, ErrorsComeBackInOrderAndTheDecoderCarriesOn) {
    Crafted s;
    auto decoder = HevcDecoder::create(s.track());
    auto* hevc = static_cast<HevcDecoder*>(decoder->get());
    Crafted bad;
    bad.sps.width = 100;  // not a multiple of MinCbSizeY
    const auto slice = Crafted::slice({}, grey_ctu_data());
    w::SliceFields missing;
    missing.pps_id = 5;
    const auto sent =
        hevc->send_packet(Crafted::packet({bad.sps_nal(), Crafted::slice(missing, grey_ctu_data()), slice}));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::invalid("picture size"));
    ASSERT_TRUE(hevc->drain());
    EXPECT_TRUE(hevc->receive_frame());
}

TEST(HevcDecoder, PicturesBeforeTheFirstIrapAreDroppedQuietly) {
    Crafted s;
    auto decoder = HevcDecoder::create(s.track());
    w::SliceFields trail;
    trail.nal_type = 1;
    trail.poc_lsb = 1;
    ASSERT_TRUE((*decoder)->send_packet(Crafted::packet({Crafted::slice(trail, grey_ctu_data())})));
    ASSERT_TRUE((*decoder)->drain());
    EXPECT_FALSE((*decoder)->receive_frame());
    // After a reset the same holds; parameter sets stay.
    const auto first = (*decoder)->send_packet(Crafted::packet({Crafted::slice({}, grey_ctu_data())}));
    ASSERT_TRUE(first) << first.error().to_string();
    (*decoder)->reset();
    ASSERT_TRUE((*decoder)->send_packet(Crafted::packet({Crafted::slice(trail, grey_ctu_data())})));
    EXPECT_FALSE((*decoder)->receive_frame());
    ASSERT_TRUE((*decoder)->send_packet(Crafted::packet({Crafted::slice({}, grey_ctu_data())}, 7)));
    ASSERT_TRUE((*decoder)->drain());
    auto frame = (*decoder)->receive_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, 7);
    ASSERT_TRUE((*decoder)->drain());
}

TEST(HevcDecoder, UnbuiltToolsFailThePictureInsteadOfPassingIt) {
    struct Case {
        const char* message;
        bool sao;
        bool deblocking;
    };
    for (const Case& c :
         {Case{"SAO is not built yet", true, false}, Case{"deblocking is not built yet", false, true}}) {
        Crafted s;
        s.sps.sao = c.sao;
        s.pps.deblocking_disabled = !c.deblocking;
        auto decoder = HevcDecoder::create(s.track());
        ASSERT_TRUE(decoder);
        // An IDR I slice: the SAO flags follow the slice type, deblocking comes from the PPS.
        test::BitWriter header;
        header.flag(true).flag(false).ue(0).ue(2);
        if (c.sao) header.flag(true).flag(false);
        header.se(0);
        header.u(1, 1).align().bytes(grey_ctu_data());
        const auto sent = (*decoder)->send_packet(Crafted::packet({w::nal(19, header.data())}));
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), MediaError::invalid(c.message));
        ASSERT_TRUE((*decoder)->drain());
        EXPECT_FALSE((*decoder)->receive_frame());
    }
}

TEST(HevcDecoder, PpsIsCheckedAgainstItsSpsWhenThePictureStarts) {
    struct Case {
        const char* message;
        void (*change)(w::PpsFields&);
    };
    const Case cases[] = {
        {"diff_cu_qp_delta_depth", [](w::PpsFields& p) { p.cu_qp_delta = true, p.diff_cu_qp_delta_depth = 2; }},
        {"log2_parallel_merge_level", [](w::PpsFields& p) { p.log2_parallel_merge_level_minus2 = 3; }},
        {"num_tile_columns_minus1", [](w::PpsFields& p) { p.tiles = true, p.tile_columns_minus1 = 2; }},
        {"column_width_minus1",
         [](w::PpsFields& p) {
             p.tiles = true, p.uniform = false, p.tile_columns_minus1 = 1, p.column_widths_minus1 = {1};
         }},
    };
    for (const Case& c : cases) {
        Crafted s;
        s.sps.width = 32;
        s.sps.log2_diff_max_min_cb = 1;
        c.change(s.pps);
        auto decoder = HevcDecoder::create(s.track());
        ASSERT_TRUE(decoder) << c.message;
        w::SliceFields fields;
        fields.entry_point_count = s.pps.tiles;
        const auto sent = (*decoder)->send_packet(Crafted::packet({Crafted::slice(fields, grey_ctu_data())}));
        ASSERT_FALSE(sent) << c.message;
        EXPECT_EQ(sent.error(), MediaError::invalid(c.message));
    }
}

TEST(HevcDecoder, SlicesPastThePictureAreRefused) {
    Crafted s;
    auto decoder = HevcDecoder::create(s.track());
    // A CTU whose end_of_slice_segment_flag is 0 at the last CTB.
    const auto sent = (*decoder)->send_packet(Crafted::packet({Crafted::slice({}, grey_ctu_data(false))}));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::invalid("slice data runs past the picture"));
}

TEST(HevcDecoder, SegmentsOfOnePictureShareItsParameterSets) {
    // The second segment names a PPS whose SPS is larger: its address would
    // lie past the picture's CTBs.
    Crafted s;
    s.sps.width = 32;  // two CTBs, so the picture takes a second segment
    w::SpsFields large_sps = s.sps;
    large_sps.id = 1;
    large_sps.width = large_sps.height = 64;
    w::PpsFields large_pps;
    large_pps.id = 1;
    large_pps.sps_id = 1;
    TrackInfo track = test::video_track("hevc");
    track.extradata =
        w::hvcc({s.sps_nal(), s.pps_nal(), w::nal(33, w::sps_rbsp(large_sps)), w::nal(34, w::pps_rbsp(large_pps))});
    auto decoder = HevcDecoder::create(track);
    ASSERT_TRUE(decoder);
    w::SliceFields second;
    second.first = false;
    second.pps_id = 1;
    second.address_bits = 4;
    second.address = 9;
    w::SliceFields first;
    const auto sent = (*decoder)->send_packet(
        Crafted::packet({Crafted::slice(first, grey_ctu_data()), Crafted::slice(second, grey_ctu_data())}));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::invalid("slice_pic_parameter_set_id"));
}

TEST(HevcDecoder, SegmentsBeyondOnePerCtbAreDropped) {
    Crafted s;
    auto decoder = HevcDecoder::create(s.track());
    std::vector<std::vector<uint8_t>> nals{Crafted::slice({}, grey_ctu_data())};
    w::SliceFields extra;
    extra.first = false;
    for (int i = 0; i < 1000; ++i) nals.push_back(Crafted::slice(extra, grey_ctu_data()));
    // One CTB: only the first segment is kept, and it decodes.
    const auto sent = (*decoder)->send_packet(Crafted::packet(nals));
    ASSERT_TRUE(sent) << sent.error().to_string();
    ASSERT_TRUE((*decoder)->drain());
    EXPECT_TRUE((*decoder)->receive_frame());
}

}  // namespace
}  // namespace slx::hevc

#include "hevc/decoder/decoder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "core/picture/color.hpp"
#include "core/picture/hdr.hpp"
#include "hevc/bits.hpp"
#include "hevc/cabac/contexts.hpp"
#include "hevc/stream.hpp"
#include "testing/core_support.hpp"
#include "testing/hevc_pcm_stream.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/video_fixture.hpp"

namespace slx::hevc {
namespace {

namespace w = test::hevcw;

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::testdata("hevc")))
        if (std::filesystem::exists(entry.path().string() + ".frames.csv"))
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

// Frames hashed and let go one at a time, so that later frames are written
// into the blocks of earlier ones: each frame is still the reference's, with
// the in-loop filters, a cropped window and 10-bit samples.
TEST(HevcDecoder, FramesLetGoAtOnceStillEqualTheReference) {
    for (const char* name : {"filters.mp4", "odd_66x34.mp4", "main10.mp4"}) {
        const std::string path = test::testdata(std::string("hevc/") + name);
        const auto video = test::read_video_packets(path);
        auto decoder = HevcDecoder::create(video.track);
        ASSERT_TRUE(decoder);
        std::vector<std::string> md5s;
        const auto take = [&] {
            while (auto frame = (*decoder)->receive_frame()) md5s.push_back(test::frame_md5s({*frame})[0]);
        };
        for (const Packet& packet : video.packets) {
            ASSERT_TRUE((*decoder)->send_packet(packet)) << name;
            take();
        }
        ASSERT_TRUE((*decoder)->drain()) << name;
        take();
        EXPECT_EQ(md5s, test::read_frame_hashes(path + ".frames.csv")) << name;
    }
}

// A PQ or HLG Main 10 frame keeps its planes (its hash is the reference's)
// and carries its curve, so the software path shows it through the tone map
// as the hardware read-back does: the same RGBA either way. The two files
// hold the same planes, so only the curve tells their pictures apart.
TEST(HevcDecoder, HdrFramesShowAlikeOnBothPaths) {
    const std::pair<const char*, TransferCurve> files[] = {{"hevc/hdr_pq.mp4", TransferCurve::Pq},
                                                           {"hevc/hdr_hlg.mp4", TransferCurve::Hlg}};
    std::vector<uint8_t> shown[2];
    for (int i = 0; i < 2; ++i) {
        const auto [name, curve] = files[i];
        SCOPED_TRACE(name);
        const auto video = test::read_video_packets(test::testdata(name));
        auto decoder = HevcDecoder::create(video.track);
        ASSERT_TRUE(decoder);
        const test::Decoded decoded = test::decode_all(**decoder, video.packets);
        ASSERT_FALSE(decoded.frames.empty());
        const VideoFrame& frame = decoded.frames[0];
        EXPECT_EQ(frame.transfer, curve);
        EXPECT_EQ(frame.matrix, ColorMatrix::Bt2020);

        shown[i].resize(size_t{frame.width} * frame.height * 4);
        ASSERT_TRUE(color::frame_to_rgba(frame, shown[i]));
        const auto read_back = hdr::tone_map_frame(frame);
        ASSERT_TRUE(read_back);
        std::vector<uint8_t> hardware(shown[i].size());
        ASSERT_TRUE(color::frame_to_rgba(*read_back, hardware));
        EXPECT_EQ(shown[i], hardware);

        VideoFrame sdr = frame;
        sdr.transfer = TransferCurve::Other;
        std::vector<uint8_t> washed_out(shown[i].size());
        ASSERT_TRUE(color::frame_to_rgba(sdr, washed_out));
        EXPECT_NE(shown[i], washed_out);
    }
    EXPECT_NE(shown[0], shown[1]);
}

// tiles_wpp.mp4 codes the pictures of tiles.mp4 with a wavefront substream
// per CTB row of each tile, contexts carried inside a tile only.
TEST(HevcDecoder, TilesWithWavefrontsDecodeAsTilesAlone) {
    std::vector<std::string> md5s[2];
    const char* names[2] = {"hevc/tiles.mp4", "hevc/tiles_wpp.mp4"};
    for (int i = 0; i < 2; ++i) {
        const auto video = test::read_video_packets(test::testdata(names[i]));
        auto decoder = HevcDecoder::create(video.track);
        ASSERT_TRUE(decoder);
        const test::Decoded decoded = test::decode_all(**decoder, video.packets);
        EXPECT_TRUE(decoded.errors.empty()) << names[i];
        md5s[i] = test::frame_md5s(decoded.frames);
    }
    EXPECT_EQ(md5s[0].size(), 2u);
    EXPECT_EQ(md5s[1], md5s[0]);
}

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

// One CTB holding a grey CU (see grey_cu); with `end` false its end-of-segment
// bin is 0, and a terminating 1 follows.
std::vector<uint8_t> grey_ctu_data(bool end = true) {
    w::CabacWriter c(26);
    w::grey_cu(c);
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

// Coding blocks of 64 only, with PCM allowed in blocks of 32: H.265 lets the
// smallest PCM block lie below the smallest coding block. No block can be
// PCM, so no pcm_flag is read and the picture is plain intra.
TEST(HevcDecoder, MinimumCodingBlock64WithPcm32Decodes) {
    Crafted s;
    s.sps.width = s.sps.height = 64;
    s.sps.log2_min_cb_minus3 = 3;
    s.sps.log2_diff_max_min_cb = 0;  // CTB 64, MinCb 64
    s.sps.log2_diff_max_min_tb = 3;  // TB 4..32
    s.sps.pcm = true;
    s.sps.pcm_log2_min_minus3 = 2;  // PCM 32..32
    w::CabacWriter c(26);
    c.decision(ctx::part_mode, 1);  // 2Nx2N
    c.decision(ctx::prev_intra_luma_pred_flag, 1);
    c.bypass(1), c.bypass(0);  // mpm_idx 1: DC
    c.decision(ctx::intra_chroma_pred_mode, 0);
    c.decision(ctx::cbf_chroma, 0), c.decision(ctx::cbf_chroma, 0);
    // The 64x64 transform tree splits into four 32x32 blocks without a flag.
    for (int block = 0; block < 4; ++block) c.decision(ctx::cbf_luma, 0);
    c.terminate(1);
    auto decoder = HevcDecoder::create(s.track());
    ASSERT_TRUE(decoder);
    const test::Decoded decoded = test::decode_all(**decoder, {Crafted::packet({Crafted::slice({}, c.finish())})});
    EXPECT_TRUE(decoded.errors.empty());
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0].width, 64u);
    EXPECT_TRUE(all_samples(decoded.frames[0], 128));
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

TEST(HevcDecoder, PcmSamplesStayUnfilteredWhenTheSpsSaysSo) {
    // Two 8x8 PCM coding units of 80 and 88 beside each other with deblocking on.
    for (const bool kept : {true, false}) {
        Crafted s;
        s.sps.height = 8;
        s.sps.pcm = true;
        s.sps.pcm_depth_luma_minus1 = 4;
        s.sps.pcm_loop_filter_disabled = kept;
        s.pps.deblocking_disabled = false;
        w::CabacWriter c(26);
        for (int cu = 0; cu < 2; ++cu) {
            c.decision(ctx::part_mode, 1);
            c.pcm_start();
            for (int i = 0; i < 64; ++i) c.raw().u(5, 10 + cu);
            for (int i = 0; i < 32; ++i) c.raw().u(8, 128);
            c.pcm_end();
        }
        c.terminate(1);
        auto decoder = HevcDecoder::create(s.track());
        ASSERT_TRUE(decoder);
        ASSERT_TRUE((*decoder)->send_packet(Crafted::packet({Crafted::slice({}, c.finish())})));
        ASSERT_TRUE((*decoder)->drain());
        auto frame = (*decoder)->receive_frame();
        ASSERT_TRUE(frame);
        // QP 26 at an intra edge: the normal filter, its change clipped to tC 2.
        EXPECT_EQ(frame->planes[0][7], kept ? 80 : 82) << kept;
        EXPECT_EQ(frame->planes[0][8], kept ? 88 : 86) << kept;
    }
}

// A 32x16 picture at SliceQpY 36: CTB 0 is an intra CU whose cu_qp_delta
// brings QpY to 10, CTB 1 a PCM CU without one, so its QpY is qPY_PREV. A
// dependent segment holding CTB 1 continues the slice's quantisation groups:
// QpY stays 10 and the edge between the CTBs stays unfiltered (beta 0) as
// in the picture coded as one segment, where SliceQpY would filter it.
TEST(HevcDecoder, ADependentSegmentKeepsTheQpOfTheSegmentBefore) {
    Crafted s;
    s.sps.width = 32;
    s.sps.pcm = true;
    s.sps.pcm_log2_diff = 1;  // PCM coding units of 8 and 16
    s.sps.pcm_loop_filter_disabled = false;
    s.pps.deblocking_disabled = false;
    s.pps.init_qp_minus26 = 10;
    s.pps.cu_qp_delta = true;
    s.pps.dependent_slices = true;
    auto intra_cu_with_qp_delta = [](w::CabacWriter& c) {
        c.decision(ctx::split_cu_flag, 0);
        c.terminate(0);  // pcm_flag
        c.decision(ctx::prev_intra_luma_pred_flag, 1);
        c.bypass(1), c.bypass(0);  // mpm_idx 1: DC
        c.decision(ctx::intra_chroma_pred_mode, 0);
        c.decision(ctx::cbf_chroma, 0), c.decision(ctx::cbf_chroma, 0);
        c.decision(ctx::cbf_luma + 1, 1);
        // cu_qp_delta_abs 26: five prefix bins, then 21 as a 0th-order Exp-Golomb suffix; sign negative.
        c.decision(ctx::cu_qp_delta_abs, 1);
        for (int i = 0; i < 4; ++i) c.decision(ctx::cu_qp_delta_abs + 1, 1);
        c.bypass_bits(9, 0b111100110);
        c.bypass(1);
        // One coefficient of level 1 at DC.
        c.decision(ctx::last_sig_coeff_x_prefix + 6, 0);
        c.decision(ctx::last_sig_coeff_y_prefix + 6, 0);
        c.decision(ctx::coeff_abs_level_greater1_flag + 1, 0);
        c.bypass(0);
    };
    auto pcm_cu = [](w::CabacWriter& c) {
        c.decision(ctx::split_cu_flag, 0);
        c.pcm_start();
        for (int i = 0; i < 256; ++i) c.raw().u(8, 150);
        for (int i = 0; i < 128; ++i) c.raw().u(8, 128);
        c.pcm_end();
    };
    w::CabacWriter whole(36);
    intra_cu_with_qp_delta(whole);
    whole.terminate(0);
    pcm_cu(whole);
    whole.terminate(1);

    w::CabacWriter first(36);
    intra_cu_with_qp_delta(first);
    first.terminate(1);
    w::CabacWriter second(36);
    second.set_contexts(first.contexts());
    pcm_cu(second);
    second.terminate(1);
    w::SliceFields dependent;
    dependent.first = false;
    dependent.address = 1;
    dependent.address_bits = 1;
    dependent.dependent_slices = true;
    dependent.dependent = true;

    using Units = std::vector<std::vector<uint8_t>>;
    const Units layouts[] = {{Crafted::slice({}, whole.finish())},
                             {Crafted::slice({}, first.finish()), Crafted::slice(dependent, second.finish())}};
    std::vector<VideoFrame> frames;
    for (const Units& units : layouts) {
        auto decoder = HevcDecoder::create(s.track());
        ASSERT_TRUE(decoder);
        const test::Decoded decoded = test::decode_all(**decoder, std::vector{Crafted::packet(units)});
        EXPECT_TRUE(decoded.errors.empty());
        ASSERT_EQ(decoded.frames.size(), 1u);
        frames.push_back(decoded.frames[0]);
    }
    EXPECT_EQ(frames[0].planes[0][16], 150);
    EXPECT_EQ(test::frame_md5s(frames), std::vector<std::string>(2, test::frame_md5s(frames)[0]));
}

// Two rows of one CTB with wavefronts: the first substream ends with
// end_of_subset_one_bit, the second starts from freshly set-up contexts since
// the picture has no top-right CTB.
TEST(HevcDecoder, WavefrontSubstreamsFollowTheirEntryPoints) {
    auto first_substream = [](unsigned subset_bit) {
        w::CabacWriter c(26);
        w::grey_cu(c);
        c.terminate(0);
        // A 0 is followed by a 1 that ends the data properly.
        if (!subset_bit) c.terminate(0);
        c.terminate(1);
        return c.finish();
    };
    const std::vector<uint8_t> second = grey_ctu_data();
    const auto first_size = static_cast<uint32_t>(first_substream(1).size());
    const auto both = static_cast<uint32_t>(first_size + second.size());
    struct Case {
        const char* name;
        std::vector<uint32_t> entry_points;
        unsigned subset_bit;
        std::optional<MediaError> error;
        unsigned rows;
    };
    const Case cases[] = {
        {"one entry point", {first_size}, 1, std::nullopt, 2},
        // The second row then starts where the first did and runs on.
        {"no entry point", {}, 1, MediaError::invalid("slice data runs past the picture"), 2},
        // The third row starts at the last offset given, in the second row's
        // bytes, and runs on.
        {"more rows than offsets", {first_size}, 1, MediaError::invalid("slice data runs past the picture"), 3},
        {"entry point at the end of the data", {both}, 1, MediaError::eof(), 2},
        {"entry point past the data", {both + 1}, 1, MediaError::invalid("entry point outside the slice data"), 2},
        {"end_of_subset_one_bit 0", {first_size}, 0, MediaError::invalid("end_of_subset_one_bit is not 1"), 2},
    };
    for (const Case& c : cases) {
        Crafted s;
        s.sps.height = 16 * c.rows;
        s.pps.entropy_sync = true;
        auto decoder = HevcDecoder::create(s.track());
        ASSERT_TRUE(decoder);
        w::SliceFields fields;
        fields.entry_point_count = true;
        fields.entry_points = c.entry_points;
        std::vector<uint8_t> data = first_substream(c.subset_bit);
        const std::vector<uint8_t> last = c.rows == 3 ? data : second;
        data.insert(data.end(), last.begin(), last.end());
        const auto sent = (*decoder)->send_packet(Crafted::packet({Crafted::slice(fields, data)}));
        if (c.error) {
            ASSERT_FALSE(sent) << c.name;
            EXPECT_EQ(sent.error(), *c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(sent) << c.name;
        ASSERT_TRUE((*decoder)->drain());
        auto frame = (*decoder)->receive_frame();
        ASSERT_TRUE(frame) << c.name;
        EXPECT_TRUE(all_samples(*frame, 128)) << c.name;
    }
}

// Crafted pictures of PCM coding units: the parameter sets, then the slice
// segments, sent as one packet.
test::Decoded decode_pcm_units(const std::vector<std::vector<uint8_t>>& nals) {
    TrackInfo track = test::video_track("hevc");
    track.extradata = w::hvcc({nals.begin(), nals.begin() + 3});
    auto decoder = HevcDecoder::create(track);
    if (!decoder) return {{}, {decoder.error()}};
    return test::decode_all(**decoder, std::vector{Crafted::packet({nals.begin() + 3, nals.end()})});
}

// One crafted picture of PCM coding units cut as `layout` says.
test::Decoded decode_pcm_picture(const w::PcmLayout& layout) { return decode_pcm_units(w::pcm_stream(layout, 1)); }

// Each substream and slice segment starts from the contexts its rule picks:
// a tile's first CTB afresh, then a wavefront row's from the row above when
// its top-right CTB is available, then a dependent segment's from the end of
// the segment before. A wrong pick loses the coding tree's bins, so the
// picture must equal its reference layout, which holds the same samples.
TEST(HevcDecoder, SubstreamsStartFromTheContextsTheirRulePicks) {
    using Segment = w::PcmLayout::Segment;
    struct Case {
        const char* name;
        w::PcmLayout layout;
        w::PcmLayout reference;
    };
    const w::PcmLayout square{.width = 48, .height = 48};
    const Case cases[] = {
        {"one-CTB-wide tiles with wavefronts",
         {.width = 48, .height = 48, .columns = {1, 1, 1}, .rows = {3}, .wavefronts = true},
         square},
        // Tile scan 0 3 6 | 1 2 4 5 7 8: segments at the second tile's
        // start and in its middle.
        {"a dependent segment starting a tile",
         {.width = 48,
          .height = 48,
          .columns = {1, 2},
          .rows = {3},
          .uniform = false,
          .segments = {Segment{1, true}, Segment{5, true}}},
         square},
        {"a dependent segment starting a row",
         {.width = 48, .height = 48, .wavefronts = true, .segments = {Segment{3, true}, Segment{4, true}}},
         square},
        {"a dependent segment starting a row below another slice",
         {.width = 48, .height = 48, .wavefronts = true, .segments = {Segment{2, false}, Segment{3, true}}},
         square},
        // dependent.mp4's layout; its filtered edges are those of its two slices.
        {"dependent segments with the filters on",
         {.width = 96,
          .pcm_loop_filter_disabled = false,
          .wavefronts = true,
          .segments = {Segment{3, true}, Segment{6, true}, Segment{7, true}, Segment{12, false}, Segment{15, true},
                       Segment{18, true}, Segment{21, true}}},
         {.width = 96, .pcm_loop_filter_disabled = false, .segments = {Segment{12, false}}}},
        // ffmpeg starts row 3 here from the contexts of CTB 13, in the slice before.
        {"a slice starting mid-row with the filters on",
         {.width = 96, .pcm_loop_filter_disabled = false, .wavefronts = true, .segments = {Segment{14, false}}},
         {.width = 96, .pcm_loop_filter_disabled = false, .segments = {Segment{14, false}}}},
        // An empty tile column or row holds no CTB and no substream.
        {"explicit columns leaving the last one empty",
         {.width = 48, .height = 48, .columns = {1, 2, 0}, .rows = {3}, .uniform = false},
         square},
        {"explicit rows leaving the last one empty",
         {.width = 48, .height = 48, .columns = {3}, .rows = {1, 2, 0}, .uniform = false},
         square},
        {"more uniform columns than CTBs", {.width = 48, .height = 48, .columns = {0, 1, 1, 1}, .rows = {3}}, square},
        {"more uniform rows than CTBs", {.width = 48, .height = 48, .columns = {3}, .rows = {0, 1, 1, 1}}, square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Decoded got = decode_pcm_picture(c.layout);
        const test::Decoded expected = decode_pcm_picture(c.reference);
        EXPECT_TRUE(got.errors.empty());
        ASSERT_TRUE(expected.errors.empty());
        ASSERT_EQ(got.frames.size(), 1u);
        EXPECT_EQ(test::frame_md5s(got.frames), test::frame_md5s(expected.frames));
    }
}

// 10 x 10 CTBs in explicit tiles of 8 and 2 both ways, the PPS rewritten
// with columns or rows that add up to more than the picture: their scans
// cannot be built, so the picture is refused before its slices are read.
// Sums past 2^32 must not wrap back into the picture.
TEST(HevcDecoder, TileGridsPastThePictureAreRefused) {
    struct Case {
        const char* name;
        void (*edit)(HevcPps&);
        std::optional<MediaError> error;
    };
    const Case cases[] = {
        {"the grid as written", [](HevcPps&) {}, std::nullopt},
        {"a first column of 13", [](HevcPps& p) { p.column_width_minus1 = {12}; },
         MediaError::invalid("column_width_minus1")},
        {"a first row of 13", [](HevcPps& p) { p.row_height_minus1 = {12}; }, MediaError::invalid("row_height_minus1")},
        {"a first column of 2^32 - 1", [](HevcPps& p) { p.column_width_minus1 = {0xFFFFFFFE}; },
         MediaError::invalid("column_width_minus1")},
        {"rows whose sum wraps 32 bits to the picture's 10",
         [](HevcPps& p) {
             p.num_tile_rows_minus1 = 2, p.row_height_minus1 = {0xFFFFFFFD, 11};
         },
         MediaError::invalid("row_height_minus1")},
    };
    const w::PcmLayout tiled{.width = 160, .height = 160, .columns = {8, 2}, .rows = {8, 2}, .uniform = false};
    const test::Decoded expected = decode_pcm_picture({.width = 160, .height = 160});
    ASSERT_EQ(expected.frames.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> nals = w::pcm_stream(tiled, 1);
        nals[2] = w::rewrite_pps(nals[2], c.edit);
        const test::Decoded decoded = decode_pcm_units(nals);
        if (c.error) {
            EXPECT_EQ(decoded.errors, std::vector<MediaError>{*c.error});
            EXPECT_TRUE(decoded.frames.empty());
            continue;
        }
        EXPECT_TRUE(decoded.errors.empty());
        EXPECT_EQ(test::frame_md5s(decoded.frames), test::frame_md5s(expected.frames));
    }
}

// PPS values past what the SPS's block sizes and picture allow are not
// refused: the picture decodes as the same picture without them.
TEST(HevcDecoder, PpsValuesPastTheSpsLimitsStillDecode) {
    struct Case {
        const char* name;
        void (*change)(w::PpsFields&);
    };
    const Case cases[] = {
        {"diff_cu_qp_delta_depth past the minimum block",
         [](w::PpsFields& p) { p.cu_qp_delta = true, p.diff_cu_qp_delta_depth = 2; }},
        {"diff_cu_qp_delta_depth past the CTB",
         [](w::PpsFields& p) { p.cu_qp_delta = true, p.diff_cu_qp_delta_depth = 40; }},
        {"log2_parallel_merge_level past the CTB", [](w::PpsFields& p) { p.log2_parallel_merge_level_minus2 = 3; }},
        {"log2_parallel_merge_level past 31", [](w::PpsFields& p) { p.log2_parallel_merge_level_minus2 = 200; }},
        {"more tile columns than CTBs", [](w::PpsFields& p) { p.tiles = true, p.tile_columns_minus1 = 2; }},
        {"explicit columns leaving one empty",
         [](w::PpsFields& p) {
             p.tiles = true, p.uniform = false, p.tile_columns_minus1 = 1, p.column_widths_minus1 = {1};
         }},
    };
    const auto decode = [](const w::PpsFields& pps) {
        Crafted s;
        s.sps.width = 32;
        s.sps.log2_diff_max_min_cb = 1;
        s.pps = pps;
        auto decoder = HevcDecoder::create(s.track());
        w::SliceFields fields;
        fields.entry_point_count = s.pps.tiles;
        std::vector<Packet> packets{Crafted::packet({Crafted::slice(fields, grey_ctu_data())})};
        return test::decode_all(**decoder, packets);
    };
    const test::Decoded plain = decode({});
    ASSERT_EQ(plain.frames.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::PpsFields pps;
        c.change(pps);
        const test::Decoded decoded = decode(pps);
        EXPECT_TRUE(decoded.errors.empty());
        ASSERT_EQ(decoded.frames.size(), 1u);
        EXPECT_EQ(test::frame_md5s(decoded.frames), test::frame_md5s(plain.frames));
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

// Pictures whose only slice covers the first of two CTBs, between pictures
// that cover both: the buffers come back from the pool, and the CTB no slice
// decoded reads as zero every time, never as the grey of an earlier picture.
TEST(HevcDecoder, UndecodedCtbsOfRecycledBuffersAreZero) {
    Crafted s;
    s.sps.width = 32;
    auto decoder = HevcDecoder::create(s.track());
    ASSERT_TRUE(decoder);
    w::SliceFields second;
    second.first = false;
    second.address_bits = 1;
    second.address = 1;
    const std::vector<std::vector<uint8_t>> full{Crafted::slice({}, grey_ctu_data()),
                                                 Crafted::slice(second, grey_ctu_data())};
    const std::vector<std::vector<uint8_t>> partial{full[0]};
    for (int64_t pts = 0; pts < 8; ++pts)
        ASSERT_TRUE((*decoder)->send_packet(Crafted::packet(pts % 2 ? partial : full, pts)));
    ASSERT_TRUE((*decoder)->drain());
    int frames = 0;
    while (auto frame = (*decoder)->receive_frame()) {
        ++frames;
        const bool partial = frame->pts % 2;
        for (int p = 0; p < 3; ++p) {
            const size_t width = p ? 16 : 32, height = p ? 8 : 16;
            for (size_t y = 0; y < height; ++y)
                for (size_t x = 0; x < width; ++x)
                    ASSERT_EQ(frame->planes[p][y * width + x], partial && x >= width / 2 ? 0 : 128)
                        << "pts " << frame->pts << " plane " << p << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(frames, 8);
}

// The NAL unit types of a packet of 4-byte length prefixes.
std::vector<uint8_t> nal_types(const Packet& packet) {
    std::vector<uint8_t> types;
    for (size_t i = 0; i + 5 <= packet.data.size();) {
        const size_t length = (size_t{packet.data[i]} << 24) | (size_t{packet.data[i + 1]} << 16) |
                              (size_t{packet.data[i + 2]} << 8) | packet.data[i + 3];
        types.push_back(static_cast<uint8_t>((packet.data[i + 4] >> 1) & 0x3f));
        i += 4 + length;
    }
    return types;
}

std::vector<std::string> hashes_from(const std::vector<VideoFrame>& frames, int64_t pts) {
    std::vector<VideoFrame> kept;
    for (const VideoFrame& frame : frames)
        if (frame.pts >= pts) kept.push_back(frame);
    return test::frame_md5s(kept);
}

TEST(HevcDecoder, StreamsStartingAtACraOrAPredictedPicture) {
    const std::string path = test::testdata("hevc/open_gop.mp4");
    const auto video = test::read_video_packets(path);
    auto full = HevcDecoder::create(video.track);
    ASSERT_TRUE(full);
    const test::Decoded reference = test::decode_all(**full, video.packets);
    ASSERT_TRUE(reference.errors.empty());
    ASSERT_EQ(test::frame_md5s(reference.frames), test::read_frame_hashes(path + ".frames.csv"));

    std::vector<size_t> cra;
    for (size_t i = 0; i < video.packets.size(); ++i) {
        const auto types = nal_types(video.packets[i]);
        for (uint8_t type : types) EXPECT_TRUE(type <= 1 || type == 20 || type == 21 || type >= 32) << int{type};
        if (std::find(types.begin(), types.end(), 21) != types.end()) cra.push_back(i);
    }
    ASSERT_GE(cra.size(), 2u);
    struct Case {
        const char* name;
        size_t first_packet;
        size_t cra;
    };
    for (const Case& c : {Case{"second CRA", cra[1], cra[1]}, Case{"a P picture", 1, cra[0]}}) {
        auto decoder = HevcDecoder::create(video.track);
        ASSERT_TRUE(decoder);
        const std::vector<Packet> tail(video.packets.begin() + static_cast<ptrdiff_t>(c.first_packet),
                                       video.packets.end());
        const test::Decoded decoded = test::decode_all(**decoder, tail);
        EXPECT_TRUE(decoded.errors.empty()) << c.name;
        const int64_t pts = video.packets[c.cra].pts;
        EXPECT_EQ(test::frame_md5s(decoded.frames), hashes_from(reference.frames, pts)) << c.name;
    }
}

TEST(HevcDecoder, ALostPictureCostsOnlyThePicturesPredictedFromIt) {
    const std::string path = test::testdata("hevc/p_main.mp4");
    auto video = test::read_video_packets(path);
    video.packets.erase(video.packets.begin() + 3);
    auto decoder = HevcDecoder::create(video.track);
    ASSERT_TRUE(decoder);
    const test::Decoded decoded = test::decode_all(**decoder, video.packets);
    ASSERT_EQ(decoded.frames.size(), 11u);
    for (const VideoFrame& frame : decoded.frames) {
        EXPECT_EQ(frame.width, 176u);
        EXPECT_EQ(frame.height, 144u);
    }
    const auto reference = test::read_frame_hashes(path + ".frames.csv");
    const auto hashes = test::frame_md5s(decoded.frames);
    EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.begin() + 3),
              std::vector<std::string>(reference.begin(), reference.begin() + 3));
}

// The SPS and PPS of a track's hvcC record.
std::pair<std::optional<HevcSps>, std::optional<HevcPps>> hvcc_parameter_sets(const TrackInfo& track) {
    std::optional<HevcSps> sps;
    std::optional<HevcPps> pps;
    for (std::span<const uint8_t> unit : hevc_stream::read_hvcc(track.extradata).nal_units) {
        std::vector<uint8_t> rbsp;
        std::vector<size_t> removed;
        hevc_bits::unescape(unit.subspan(2), rbsp, removed);
        if ((unit[0] >> 1) == 33) sps = *hevc_ps::parse_sps(rbsp);
        if ((unit[0] >> 1) == 34) pps = *hevc_ps::parse_pps(rbsp);
    }
    return {sps, pps};
}

// main10_intra.mp4 (three 10-bit intra pictures at QP 0 with the filters on)
// with chroma QP offsets in its PPS and the middle picture's SliceQpY and
// slice offsets pushed to the limits of 10 bits and past them. Context
// set-up clips SliceQpY to 0..51, so at or below 0 the same bins decode with
// other scales. Values inside the limits decode; SliceQpY and chroma's qPi
// past them are clipped.
TEST(HevcDecoder, TenBitPicturesAtTheQpLimits) {
    const auto video = test::read_video_packets(test::testdata("hevc/main10_intra.mp4"));
    auto [sps, pps] = hvcc_parameter_sets(video.track);
    ASSERT_TRUE(sps && pps);
    ASSERT_EQ(sps->bit_depth_luma, 10u);
    const int32_t init_qp = 26 + pps->init_qp_minus26;
    struct Case {
        const char* name;
        int32_t slice_qp_y;  // of the middle picture
        int8_t pps_cb, pps_cr, slice_cb, slice_cr;
    };
    const Case cases[] = {
        {"SliceQpY 0", 0, 0, 0, 0, 0},
        {"SliceQpY -12", -12, 0, 0, 0, 0},
        {"SliceQpY -40, clipped to -12", -40, 0, 0, 0, 0},
        {"chroma offsets -12 at QP -12", -12, -12, -12, 0, 0},
        {"chroma offsets 12", 0, 12, 12, 0, 0},
        {"slice offsets summing to -12 and 12", -12, -6, 6, -6, 6},
        {"Cb offsets summing to 13", 0, 12, 0, 1, 0},
        {"slice Cr offset -13", 0, 0, 0, 0, -13},
        {"chroma offsets -40 at QP -12", -12, -40, -40, 0, 0},
    };
    std::map<std::string, std::string> middle_md5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HevcPps edited_pps = *pps;
        edited_pps.pps_cb_qp_offset = c.pps_cb;
        edited_pps.pps_cr_qp_offset = c.pps_cr;
        edited_pps.pps_slice_chroma_qp_offsets_present_flag = true;
        const auto lookup = [&](uint32_t) { return std::optional<ParameterSets>(ParameterSets{*pps, *sps}); };
        const std::vector<uint8_t> sps_nal = w::nal(33, w::write_sps(*sps));
        const std::vector<uint8_t> pps_nal = w::nal(34, w::write_pps(edited_pps));
        std::vector<Packet> packets;
        for (size_t i = 0; i < video.packets.size(); ++i) {
            std::vector<std::vector<uint8_t>> units;
            for (std::span<const uint8_t> unit : hevc_stream::split_packet(video.packets[i].data, 4)) {
                // Parameter sets repeated in the stream become the edited ones.
                const unsigned type = unit[0] >> 1;
                if (type == 33 || type == 34) {
                    units.push_back(type == 33 ? sps_nal : pps_nal);
                    continue;
                }
                if (type >= 32) {
                    units.emplace_back(unit.begin(), unit.end());
                    continue;
                }
                std::vector<uint8_t> rbsp;
                std::vector<size_t> removed;
                hevc_bits::unescape(unit, rbsp, removed);
                auto header = hevc_slice::parse_slice_segment_header(unit, lookup, nullptr);
                ASSERT_TRUE(header);
                if (i == 1) {
                    header->slice_qp_delta = static_cast<int8_t>(c.slice_qp_y - init_qp);
                    header->slice_cb_qp_offset = c.slice_cb;
                    header->slice_cr_qp_offset = c.slice_cr;
                }
                test::BitWriter body = w::write_slice_header(*header, *sps, edited_pps);
                body.bytes(std::span(rbsp).subspan(header->data_offset_rbsp));
                units.push_back(w::nal(header->nal_unit_type, body.data()));
            }
            packets.push_back(Crafted::packet(units, video.packets[i].pts));
        }
        TrackInfo track = video.track;
        track.extradata = w::hvcc({sps_nal, pps_nal});
        auto decoder = HevcDecoder::create(track);
        ASSERT_TRUE(decoder);
        const test::Decoded decoded = test::decode_all(**decoder, packets);
        EXPECT_TRUE(decoded.errors.empty());
        ASSERT_EQ(decoded.frames.size(), 3u);
        middle_md5[c.name] = test::frame_md5s(decoded.frames)[1];
    }
    // Offsets of 0 at the stream's own QP leave its pictures as they were.
    EXPECT_EQ(middle_md5["SliceQpY 0"], test::read_frame_hashes(test::testdata("hevc/main10_intra.mp4.frames.csv"))[1]);
    EXPECT_NE(middle_md5["SliceQpY -12"], middle_md5["SliceQpY 0"]);
    EXPECT_EQ(middle_md5["SliceQpY -40, clipped to -12"], middle_md5["SliceQpY -12"]);
    EXPECT_NE(middle_md5["chroma offsets 12"], middle_md5["SliceQpY 0"]);
    // Chroma's qPi stops at -12 too.
    EXPECT_EQ(middle_md5["chroma offsets -12 at QP -12"], middle_md5["SliceQpY -12"]);
    EXPECT_EQ(middle_md5["chroma offsets -40 at QP -12"], middle_md5["SliceQpY -12"]);
}

// p_tiny.mp4's IDR picture under an SPS with long-term pictures, then a long
// run of TRAIL_R pictures with the same intra slice data whose reference sets
// keep the 16 pictures before them as short-term pictures and up to 32 older
// ones (every third) as long-term pictures.
TEST(HevcDecoder, TheBufferHoldsOnlyWhatTheReferenceSetsKeep) {
    const auto video = test::read_video_packets(test::testdata("hevc/p_tiny.mp4"));
    auto [sps, pps] = hvcc_parameter_sets(video.track);
    ASSERT_TRUE(sps && pps);
    sps->long_term_ref_pics_present_flag = true;
    const auto lookup = [&](uint32_t) { return std::optional<ParameterSets>(ParameterSets{*pps, *sps}); };
    std::optional<HevcSliceHeader> idr;
    std::vector<uint8_t> slice_data;
    for (std::span<const uint8_t> unit : hevc_stream::split_packet(video.packets[0].data, 4)) {
        if (!is_irap(unit[0] >> 1)) continue;
        std::vector<uint8_t> rbsp;
        std::vector<size_t> removed;
        hevc_bits::unescape(unit, rbsp, removed);
        // Parsed under the original SPS (the same fields up to the long-term flag, absent in an IDR).
        auto header = hevc_slice::parse_slice_segment_header(unit, lookup, nullptr);
        ASSERT_TRUE(header);
        idr = *header;
        slice_data.assign(rbsp.begin() + static_cast<ptrdiff_t>(header->data_offset_rbsp), rbsp.end());
    }
    ASSERT_TRUE(idr);
    TrackInfo track = test::video_track("hevc");
    track.extradata = w::hvcc({w::nal(33, w::write_sps(*sps)), w::nal(34, w::write_pps(*pps))});
    auto decoder = HevcDecoder::create(track);
    ASSERT_TRUE(decoder);
    auto& hevc = static_cast<HevcDecoder&>(**decoder);

    const int32_t max_lsb = static_cast<int32_t>(sps->max_pic_order_cnt_lsb);
    constexpr int32_t count = 300;
    size_t frames = 0;
    size_t most = 0;
    for (int32_t poc = 0; poc < count; ++poc) {
        HevcSliceHeader header = *idr;
        size_t kept = 0;
        if (poc > 0) {
            header.nal_unit_type = 1;
            header.slice_pic_order_cnt_lsb = static_cast<uint32_t>(poc % max_lsb);
            header.short_term_ref_pic_set_sps_flag = false;
            header.short_term_rps = {};
            for (int32_t d = 1; d <= 16 && poc - d >= 0; ++d) {
                header.short_term_rps.delta_poc_s0.push_back(-d);
                header.short_term_rps.used_by_curr_pic_s0.push_back(false);
            }
            header.long_term.clear();
            for (int32_t old = poc - 17; old >= 0 && header.long_term.size() < 32; --old) {
                if (old % 3 != 0) continue;
                const auto cycle = static_cast<uint32_t>((poc - poc % max_lsb - (old - old % max_lsb)) / max_lsb);
                header.long_term.push_back({static_cast<uint32_t>(old % max_lsb), cycle, false, true});
            }
            kept = header.short_term_rps.delta_poc_s0.size() + header.long_term.size();
        }
        test::BitWriter body = w::write_slice_header(header, *sps, *pps);
        body.bytes(slice_data);
        ASSERT_TRUE(hevc.send_packet(Crafted::packet({w::nal(header.nal_unit_type, body.data())}, poc * 40000))) << poc;
        most = std::max(most, hevc.buffered_pictures());
        EXPECT_LE(hevc.buffered_pictures(), kept + sps->sps_max_dec_pic_buffering_minus1 + 1u) << poc;
        while (hevc.receive_frame()) ++frames;
    }
    ASSERT_TRUE(hevc.drain());
    while (hevc.receive_frame()) ++frames;
    EXPECT_EQ(frames, size_t{count});
    EXPECT_GE(most, 48u);
}

}  // namespace
}  // namespace slx::hevc

#include "h264/decoder/decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/h264_writer.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

struct RefusalCase {
    const char* file;
    const char* message;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, FirstPacketAnswersUnsupportedWithItsText) {
    const auto v = test::read_video_packets(test::testdata(std::string("h264/") + GetParam().file));
    auto decoder = H264Decoder::create(v.track, {}, {});
    ASSERT_TRUE(decoder);
    const auto sent = (*decoder)->send_packet(v.packets.at(0));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::unsupported(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Refusal,
                         testing::Values(RefusalCase{"refuse_422.mp4", "chroma format other than 4:2:0"},
                                         RefusalCase{"refuse_444.mp4", "chroma format other than 4:2:0"},
                                         RefusalCase{"refuse_high10.mp4", "bit depth above 8 or lossless coding"},
                                         RefusalCase{"refuse_lossless.mp4", "bit depth above 8 or lossless coding"},
                                         RefusalCase{"refuse_mbaff.mp4", "interlaced video (PAFF/MBAFF)"}));

}  // namespace
}  // namespace slx::h264

namespace slx::h264 {
namespace {

using test::BitWriter;
namespace w = test::h264w;

TEST(Fixtures, EveryFixtureMatchesItsReference) {
    for (const char* name : {"intra_cavlc.mp4",
                             "intra_cavlc.mkv",
                             "intra_slices.mp4",
                             "intra_qp10.mp4",
                             "intra_qp45.mp4",
                             "intra_nodeblock.mp4",
                             "intra_deblock_offsets.mp4",
                             "intra_pcm.mp4",
                             "intra_crop.mp4",
                             "intra_tiny.mp4",
                             "p_baseline.mp4",
                             "p_partitions.mp4",
                             "p_slices_cip.mp4",
                             "p_main_weighted.mp4",
                             "p_tiny.mp4",
                             "p_crop.mp4",
                             "cabac_intra.mp4",
                             "cabac_p_weighted.mp4",
                             "cabac_pcm.mp4",
                             "b_spatial.mp4",
                             "b_temporal.mp4",
                             "b_pyramid.mp4",
                             "b_pyramid.mkv",
                             "b_cavlc.mp4",
                             "high_8x8.mp4",
                             "high_8x8_cavlc.mp4",
                             "high_cqm_jvt.mp4",
                             "high_cqm_custom.mp4",
                             "high_open_gop.mp4",
                             "high_fake_interlaced.mp4",
                             "high_odd.mp4",
                             "high_tiny.mp4",
                             "../mp4/h264-aac.mp4",
                             "../mkv/h264.mkv"}) {
        const std::string path = test::testdata(std::string("h264/") + name);
        const auto v = test::read_video_packets(path);
        auto decoder = H264Decoder::create(v.track, {}, {});
        ASSERT_TRUE(decoder);
        const auto decoded = test::decode_all(**decoder, v.packets);
        EXPECT_TRUE(decoded.errors.empty()) << name;
        EXPECT_EQ(test::frame_md5s(decoded.frames), test::read_frame_hashes(path + ".frames.csv")) << name;
    }
}

// The first slice NAL unit of a length-prefixed packet has nal_ref_idc 0.
bool non_reference(const Packet& p) {
    for (size_t pos = 0; pos + 5 <= p.data.size();) {
        const size_t length =
            size_t{p.data[pos]} << 24 | size_t{p.data[pos + 1]} << 16 | size_t{p.data[pos + 2]} << 8 | p.data[pos + 3];
        const uint8_t header = p.data[pos + 4];
        if ((header & 0x1F) == 1 || (header & 0x1F) == 5) return (header >> 5) == 0;
        pos += 4 + length;
    }
    return false;
}

TEST(Fixtures, DroppedNonReferenceBPicturesLeaveTheOthersIntact) {
    const std::string path = test::testdata("h264/b_spatial.mp4");
    auto v = test::read_video_packets(path);
    const size_t before = v.packets.size();
    std::erase_if(v.packets, non_reference);
    ASSERT_EQ(before - v.packets.size(), 8u);
    auto decoder = H264Decoder::create(v.track, {}, {});
    ASSERT_TRUE(decoder);
    const auto decoded = test::decode_all(**decoder, v.packets);
    EXPECT_TRUE(decoded.errors.empty());
    ASSERT_EQ(decoded.frames.size(), v.packets.size());
    // pts_us,width,height,md5 lines of the frames that remain, in output order.
    std::ifstream in(path + ".frames.csv");
    std::vector<std::string> expected;
    size_t next = 0;
    for (std::string line; std::getline(in, line);) {
        if (next < decoded.frames.size() && line.starts_with(std::to_string(decoded.frames[next].pts) + ",")) {
            expected.push_back(line.substr(line.rfind(',') + 1));
            ++next;
        }
    }
    EXPECT_EQ(test::frame_md5s(decoded.frames), expected);
}

TEST(Fixtures, LostPacketLeavesAFrameNumGap) {
    const std::string path = test::testdata("h264/p_baseline.mp4");
    auto v = test::read_video_packets(path);
    v.packets.erase(v.packets.begin() + 3);
    auto decoder = H264Decoder::create(v.track, {}, {});
    ASSERT_TRUE(decoder);
    const auto decoded = test::decode_all(**decoder, v.packets);
    EXPECT_TRUE(decoded.errors.empty());
    ASSERT_EQ(decoded.frames.size(), 11u);
    for (const VideoFrame& f : decoded.frames) {
        EXPECT_EQ(f.width, 176u);
        EXPECT_EQ(f.height, 144u);
    }
    const auto reference = test::read_frame_hashes(path + ".frames.csv");
    const auto md5s = test::frame_md5s(decoded.frames);
    EXPECT_EQ(std::vector(md5s.begin(), md5s.begin() + 3), std::vector(reference.begin(), reference.begin() + 3));
}

// P pictures without their IDR picture predict from grey and are not shown;
// from the next IDR picture on every picture is.
TEST(Fixtures, PPicturesBeforeTheFirstIdrAreNotShown) {
    const std::string path = test::testdata("h264/p_baseline.mp4");
    const auto v = test::read_video_packets(path);
    std::vector<Packet> packets(v.packets.begin() + 1, v.packets.end());
    packets.insert(packets.end(), v.packets.begin(), v.packets.end());
    auto decoder = H264Decoder::create(v.track, {}, {});
    ASSERT_TRUE(decoder);
    const auto decoded = test::decode_all(**decoder, packets);
    EXPECT_TRUE(decoded.errors.empty());
    EXPECT_EQ(test::frame_md5s(decoded.frames), test::read_frame_hashes(path + ".frames.csv"));
}

TEST(Fixtures, WorkerThreadsGiveTheSamePictures) {
    const std::string path = test::testdata("h264/intra_slices.mp4");
    const auto v = test::read_video_packets(path);
    for (size_t slice_threads : {0, 2}) {
        auto decoder = new_decoder(v.track, slice_threads);
        ASSERT_TRUE(decoder);
        const auto decoded = test::decode_all(**decoder, v.packets);
        EXPECT_EQ(test::frame_md5s(decoded.frames), test::read_frame_hashes(path + ".frames.csv")) << slice_threads;
    }
}

// The slice records of the first picture of a packet, as the NAL layer queues them.
std::vector<SliceRecord> queued_slices(H264DecoderState& s, const std::vector<uint8_t>& packet) {
    size_t pos = 0;
    while (pos + 4 <= packet.size()) {
        const size_t length =
            size_t{packet[pos]} << 24 | size_t{packet[pos + 1]} << 16 | size_t{packet[pos + 2]} << 8 | packet[pos + 3];
        (void)H264Decoder::handle_nal(s, std::span(packet).subspan(pos + 4, length), 0);
        pos += 4 + length;
    }
    return std::move(s.current->slices);
}

// The slice job of a fixture's first picture, with the state's shared cells.
SliceJob first_picture_job(H264DecoderState& s, const char* file) {
    const auto v = test::read_video_packets(test::testdata(std::string("h264/") + file));
    EXPECT_TRUE(H264Decoder::configure_from_avcc(s, v.track.extradata));
    SliceJob job;
    job.slices = queued_slices(s, v.packets.at(0).data);
    job.width_mbs = s.active_sps->pic_width_in_mbs;
    job.height_mbs = s.active_sps->frame_height_in_mbs();
    job.motion_slot = std::make_shared<MotionFieldCell>();
    job.result_slot = std::make_shared<ResultSlot>();
    job.counters = s.counters;
    job.generation = s.generation;
    job.buffers = s.buffers;
    return job;
}

TEST(Fixtures, PcmFixtureHoldsPcmMacroblocksInItsNoisyHalf) {
    H264DecoderState s;
    SliceJob job = first_picture_job(s, "intra_pcm.mp4");
    const auto slot = job.result_slot;
    ASSERT_TRUE(decode_slice(std::move(job)));
    ASSERT_TRUE(slot->result);
    size_t pcm = 0, pcm_left = 0;
    for (size_t a = 0; a < slot->result->mb_info.size(); ++a) {
        if (!(slot->result->mb_info[a].flags & MbPcm)) continue;
        ++pcm;
        if (a % 6 < 3) ++pcm_left;
    }
    std::printf("I_PCM macroblocks: %zu of 24, %zu in the noisy half\n", pcm, pcm_left);
    EXPECT_EQ(pcm_left, 12u);
    EXPECT_LT(pcm, 24u);
    EXPECT_EQ(slot->result->pcm.size(), 384 * pcm);
}

TEST(SliceJobs, ResetBeforeTheJobCancelsItsResult) {
    H264DecoderState s;
    SliceJob job = first_picture_job(s, "intra_slices.mp4");
    s.generation->fetch_add(1);
    const auto slot = job.result_slot;
    const auto motion = job.motion_slot;
    ASSERT_TRUE(decode_slice(std::move(job)));
    ASSERT_TRUE(slot->result);
    EXPECT_TRUE(slot->result->cancelled);
    EXPECT_TRUE(slot->result->slices.empty());
    EXPECT_EQ(s.counters->missing_mbs.load(), 0u);
    EXPECT_TRUE(motion->read());  // the motion is published all the same
}

// The records of a recycled result are written over, not cleared first:
// with a slice lost and the rest out of order, a picture decoded into a
// result full of an earlier picture's records comes out as into a new one.
TEST(SliceJobs, RecycledRecordsDecodeAsNewOnes) {
    const auto decode = [](bool stale) {
        H264DecoderState s;
        SliceJob job = first_picture_job(s, "intra_slices.mp4");
        EXPECT_GE(job.slices.size(), 3u);
        job.slices.erase(job.slices.begin() + 1);
        std::reverse(job.slices.begin(), job.slices.end());
        if (stale) {
            SliceResultPtr old = s.buffers->slice_result(job.width_mbs, job.height_mbs);
            for (MbInfo& m : old->mb_info) {
                m.slice_number = 1;
                m.flags = MbIntra | MbIntra16x16;
                m.cbp = 0x2F;
                m.coded_mask = ~0u;
                std::fill(std::begin(m.total_coeff), std::end(m.total_coeff), uint8_t{16});
                std::fill(std::begin(m.intra_modes), std::end(m.intra_modes), int8_t{1});
            }
        }
        const auto slot = job.result_slot;
        (void)decode_slice(std::move(job));
        EXPECT_TRUE(slot->result);
        return std::make_pair(std::move(slot->result), s.counters->missing_mbs.load());
    };
    const auto [fresh, fresh_missing] = decode(false);
    const auto [recycled, recycled_missing] = decode(true);
    ASSERT_TRUE(fresh && recycled);
    EXPECT_GT(fresh_missing, 0u);
    EXPECT_EQ(recycled_missing, fresh_missing);
    EXPECT_EQ(recycled->coefficients, fresh->coefficients);
    ASSERT_EQ(recycled->mb_info.size(), fresh->mb_info.size());
    for (size_t a = 0; a < fresh->mb_info.size(); ++a) {
        const MbInfo &f = fresh->mb_info[a], &r = recycled->mb_info[a];
        const auto key = [](const MbInfo& m) {
            return std::tuple(m.slice_number, m.flags, m.cbp, m.coded_mask, m.coeff_offset, m.qp,
                              std::vector<uint8_t>(std::begin(m.total_coeff), std::end(m.total_coeff)),
                              std::vector<int8_t>(std::begin(m.intra_modes), std::end(m.intra_modes)));
        };
        EXPECT_TRUE(key(f) == key(r)) << "macroblock " << a;
    }
}

// A crafted stream: SPS and PPS in the avcC record, one packet per picture.
struct Crafted {
    w::SpsFields sps;
    w::PpsFields pps;

    TrackInfo track() const {
        TrackInfo t = test::video_track("h264");
        t.extradata = w::avcc_of(sps, pps);
        return t;
    }
    size_t mbs() const { return w::frame_macroblocks(sps); }
    // One slice NAL unit of grey macroblocks.
    std::vector<uint8_t> slice(w::SliceFields f, size_t count) const {
        f.log2_max_frame_num = sps.log2_max_frame_num_minus4 + 4;
        BitWriter b = w::slice_header(f);
        w::grey_macroblocks(b, count);
        b.trailing();
        return w::nal(f.nal_ref_idc, f.idr ? 5 : 1, b.data());
    }
    std::vector<uint8_t> picture(w::SliceFields f = {}) const { return w::packet({slice(f, mbs())}); }
};

Packet packet_of(std::vector<uint8_t> data, int64_t pts = 0) {
    Packet p;
    p.data = std::move(data);
    p.pts = pts;
    return p;
}

test::Decoded decode(const TrackInfo& track, const std::vector<std::vector<uint8_t>>& packets) {
    auto decoder = H264Decoder::create(track, {}, {});
    EXPECT_TRUE(decoder);
    std::vector<Packet> p;
    for (size_t i = 0; i < packets.size(); ++i) p.push_back(packet_of(packets[i], static_cast<int64_t>(40000 * i)));
    return test::decode_all(**decoder, p);
}

TEST(Crafted, GreyPicturesComeOutAtTheirSize) {
    Crafted c;
    c.sps.width_mbs = 3;
    c.sps.height_map_units = 2;
    const auto d = decode(c.track(), {c.picture(), c.picture()});
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].width, 48u);
    EXPECT_EQ(d.frames[0].height, 32u);
    EXPECT_EQ(d.frames[1].pts, 40000);
    for (uint8_t sample : d.frames[0].planes[0]) ASSERT_EQ(sample, 128);
    EXPECT_EQ(d.frames[0].matrix, ColorMatrix::Bt601);
}

TEST(Crafted, CodecNamesOtherThanH264AreRefused) {
    for (const char* name : {"H264", "avc1"}) {
        auto d = H264Decoder::create(test::video_track(name), {}, {});
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error(), MediaError::unsupported(std::string("not an H.264 stream: ") + name));
    }
    TrackInfo audio = test::video_track("h264");
    audio.kind = TrackKind::Audio;
    EXPECT_FALSE(H264Decoder::create(audio, {}, {}));
}

TEST(Crafted, AvccRecords) {
    const auto sps = w::nal(3, 7, w::sps_rbsp({}));
    const auto pps = w::nal(3, 8, w::pps_rbsp({}));
    const auto good = w::avcc({sps}, {pps});
    EXPECT_TRUE(avcc::parse(good));
    std::vector<uint8_t> six(good.begin(), good.begin() + 6);
    std::vector<uint8_t> version2 = good;
    version2[0] = 2;
    std::vector<uint8_t> short_sps = good;
    short_sps.resize(8 + sps.size() - 1);
    std::vector<uint8_t> no_pps_count(good.begin(), good.begin() + static_cast<ptrdiff_t>(8 + sps.size()));
    for (const auto& bad : {six, version2, short_sps, no_pps_count}) {
        EXPECT_FALSE(avcc::parse(bad));
        TrackInfo t = test::video_track("h264");
        t.extradata = bad;
        auto d = H264Decoder::create(t, {}, {});
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error(), MediaError::invalid("bad avcC record"));
    }
}

// An SPS in the record that the decoder cannot accept refuses the track when
// the decoder is made, with the reason, inline and on threads.
TEST(Crafted, AvccWithAnSpsTheDecoderCannotAcceptIsRefused) {
    const auto pps = w::nal(3, 8, w::pps_rbsp({}));
    w::SpsFields huge;
    huge.width_mbs = 1000;  // 16000 x 16000
    huge.height_map_units = 1000;
    w::SpsFields many_refs;
    many_refs.max_num_ref_frames = 1000;
    w::SpsFields long_frame_num;
    long_frame_num.log2_max_frame_num_minus4 = 100;
    const struct {
        const char* what;
        std::vector<uint8_t> sps;
        MediaError error;
    } cases[] = {
        {"16000 x 16000", w::nal(3, 7, w::sps_rbsp(huge)), MediaError::unsupported("picture too large")},
        {"1,000 references", w::nal(3, 7, w::sps_rbsp(many_refs)),
         H264Error::invalid("max_num_ref_frames out of range").to_media()},
        {"log2_max_frame_num 104", w::nal(3, 7, w::sps_rbsp(long_frame_num)),
         H264Error::invalid("log2_max_frame_num_minus4 out of range").to_media()},
        {"cut short", {0x67, 66}, H264Error::eof().to_media()},
    };
    for (const auto& c : cases) {
        TrackInfo t = test::video_track("h264");
        t.extradata = w::avcc({c.sps}, {pps});
        auto inline_decoder = H264Decoder::create(t, {}, {});
        ASSERT_FALSE(inline_decoder) << c.what;
        EXPECT_EQ(inline_decoder.error(), c.error) << c.what;
        auto threaded = new_decoder(t, 2);
        ASSERT_FALSE(threaded) << c.what;
        EXPECT_EQ(threaded.error(), c.error) << c.what;
    }
}

TEST(Crafted, PacketSplitting) {
    const Crafted c;
    const auto slice = c.slice({}, c.mbs());
    const struct {
        std::vector<uint8_t> packet;
        size_t frames;
    } cases[] = {
        {{0, 0}, 0},                  // shorter than a length prefix
        {w::packet({{}, slice}), 1},  // a zero length first
        {[&] {                        // a length past the end: the rest is the unit
             auto p = w::packet({slice});
             p[3] = static_cast<uint8_t>(p[3] + 50);
             return p;
         }(),
         1},
    };
    for (const auto& k : cases) EXPECT_EQ(decode(c.track(), {k.packet}).frames.size(), k.frames);
}

TEST(Crafted, PictureBoundaries) {
    Crafted c;
    c.sps.width_mbs = 2;
    c.sps.height_map_units = 2;
    w::SliceFields second;
    second.first_mb = 2;
    // Two slices of one picture.
    EXPECT_EQ(decode(c.track(), {w::packet({c.slice({}, 2), c.slice(second, 2)})}).frames.size(), 1u);
    // A second slice at macroblock 0 with an identical header starts a new picture.
    EXPECT_EQ(decode(c.track(), {w::packet({c.slice({}, 4), c.slice({}, 4)})}).frames.size(), 2u);
    // An SEI between two slices ends the picture.
    const std::vector<uint8_t> sei{0x06, 0x05, 0x01, 0x00, 0x80};
    EXPECT_EQ(decode(c.track(), {w::packet({c.slice({}, 2), sei, c.slice(second, 2)})}).frames.size(), 2u);
}

TEST(Crafted, RefusalsInTheirOrder) {
    const struct {
        const char* what;
        std::function<void(w::SpsFields&, w::PpsFields&)> change;
        const char* message;
    } cases[] = {
        {"mbaff and 4:2:2",
         [](w::SpsFields& s, w::PpsFields&) {
             s.frame_mbs_only = false;
             s.mbaff = true;
             s.profile_idc = 100;
             s.chroma_format_idc = 2;
         },
         "interlaced video (PAFF/MBAFF)"},
        {"too large and 4:4:4",
         [](w::SpsFields& s, w::PpsFields&) {
             s.width_mbs = 256;
             s.height_map_units = 145;
             s.profile_idc = 100;
             s.chroma_format_idc = 3;
         },
         "picture larger than the decoder's size limit"},
        {"4:2:2 and 10 bits",
         [](w::SpsFields& s, w::PpsFields&) {
             s.profile_idc = 100;
             s.chroma_format_idc = 2;
             s.bit_depth_luma_minus8 = 2;
         },
         "chroma format other than 4:2:0"},
        {"10 bits",
         [](w::SpsFields& s, w::PpsFields&) {
             s.profile_idc = 100;
             s.bit_depth_chroma_minus8 = 2;
         },
         "bit depth above 8 or lossless coding"},
        {"fmo", [](w::SpsFields&, w::PpsFields& p) { p.num_slice_groups_minus1 = 1; }, "slice groups (FMO)"},
    };
    for (const auto& k : cases) {
        Crafted c;
        k.change(c.sps, c.pps);
        auto d = H264Decoder::create(c.track(), {}, {});
        ASSERT_TRUE(d);
        w::SliceFields f;
        const auto sent = (*d)->send_packet(packet_of(w::packet({c.slice(f, 1)})));
        ASSERT_FALSE(sent) << k.what;
        EXPECT_EQ(sent.error(), MediaError::unsupported(k.message)) << k.what;
    }
    // SP slices.
    Crafted c;
    auto d = H264Decoder::create(c.track(), {}, {});
    BitWriter sp;
    sp.ue(0).ue(8).ue(0).u(4, 0).ue(0).flag(false).flag(false).se(0).flag(false).se(0).ue(1).trailing();
    const auto sent = (*d)->send_packet(packet_of(w::packet({w::nal(3, 5, sp.data())})));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::unsupported("SP/SI slices"));
    // A field picture of an SPS that allows fields.
    {
        Crafted fc;
        fc.sps.frame_mbs_only = false;
        auto fd = H264Decoder::create(fc.track(), {}, {});
        BitWriter field;
        field.ue(0).ue(7).ue(0).u(4, 0).flag(true).flag(false).ue(0).flag(false).flag(false).se(0).ue(1).trailing();
        const auto refused = (*fd)->send_packet(packet_of(w::packet({w::nal(3, 5, field.data())})));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), MediaError::unsupported("interlaced video (PAFF/MBAFF)"));
    }
    // Data partitioning, on a fresh decoder: a refused one decodes nothing more.
    d = H264Decoder::create(c.track(), {}, {});
    const auto partitioned = (*d)->send_packet(packet_of(w::packet({{0x62, 0x80}})));
    ASSERT_FALSE(partitioned);
    EXPECT_EQ(partitioned.error(), MediaError::unsupported("data partitioning"));
}

TEST(Crafted, SizeLimit) {
    Crafted c;
    c.sps.width_mbs = 256;
    c.sps.height_map_units = 144;
    c.sps.level_idc = 51;
    const auto d = decode(c.track(), {c.picture()});
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].width, 4096u);
    EXPECT_EQ(d.frames[0].height, 2304u);
    EXPECT_EQ(d.frames[0].matrix, ColorMatrix::Bt709);
}

TEST(Crafted, CroppingAndColourMatrixByHeight) {
    Crafted c;
    c.sps.width_mbs = 80;
    c.sps.height_map_units = 45;
    c.sps.cropping = true;
    c.sps.crop[3] = 0;
    auto d = decode(c.track(), {c.picture()});
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].height, 720u);
    EXPECT_EQ(d.frames[0].matrix, ColorMatrix::Bt709);
    c.sps.crop[0] = 1;
    c.sps.crop[3] = 1;  // 719 lines is not possible with units of 2: 718
    d = decode(c.track(), {c.picture()});
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].width, 1278u);
    EXPECT_EQ(d.frames[0].height, 718u);
    EXPECT_EQ(d.frames[0].matrix, ColorMatrix::Bt601);
}

TEST(Crafted, ManySlicesInOnePacketStayBounded) {
    // 65,536 one-macroblock slices for a picture of 4 macroblocks: only 4 are
    // kept, the rest are dropped and counted.
    Crafted c;
    std::vector<std::vector<uint8_t>> nals;
    for (unsigned i = 0; i < 65536; ++i) {
        w::SliceFields f;
        f.first_mb = i % 4;
        nals.push_back(c.slice(f, 1));
    }
    auto decoder = H264Decoder::create(c.track(), {}, {});
    ASSERT_TRUE(decoder);
    auto& h = static_cast<H264Decoder&>(**decoder);
    // Every slice at macroblock 0 starts a new picture, so make them one
    // picture by numbering them 1..3 after a single one at 0.
    std::vector<std::vector<uint8_t>> one_picture{c.slice({}, 1)};
    for (unsigned i = 1; i < 65536; ++i) {
        w::SliceFields f;
        f.first_mb = 1 + i % 3;
        one_picture.push_back(c.slice(f, 1));
    }
    EXPECT_TRUE(h.send_packet(packet_of(w::packet(one_picture))));
    EXPECT_EQ(h.state().counters->slices_failed.load(), 65536u - 4);
    EXPECT_EQ(h.state().counters->slices_decoded.load(), 4u);
    EXPECT_TRUE(h.drain());
    EXPECT_TRUE(h.receive_frame());
    // The same on the slice threads and the frame sink.
    auto threaded = new_decoder(c.track(), 2);
    ASSERT_TRUE(threaded);
    const auto got = test::decode_all(**threaded, {packet_of(w::packet(one_picture))});
    EXPECT_EQ(got.frames.size(), 1u);
    EXPECT_EQ((*threaded)->queued(), 0u);
}

TEST(Crafted, SlicesLostToDamageAreConcealed) {
    Crafted c;
    c.sps.width_mbs = 2;
    c.sps.height_map_units = 2;
    // The slice claims 4 macroblocks but carries 2: the rest is grey.
    auto d = decode(c.track(), {w::packet({c.slice({}, 2)})});
    ASSERT_EQ(d.frames.size(), 1u);
    for (uint8_t sample : d.frames[0].planes[0]) ASSERT_EQ(sample, 128);
    // A slice starting past the picture.
    w::SliceFields past;
    past.first_mb = 4;
    d = decode(c.track(), {w::packet({c.slice(past, 1)})});
    EXPECT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(d.errors.empty());
}

}  // namespace
}  // namespace slx::h264

#include <gtest/gtest.h>

#include "hevc/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/core_support.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/refused_sample_blocks.hpp"
#include "testing/video_fixture.hpp"

namespace slx::hevc {
namespace {

namespace w = test::hevcw;

// One 16x16 intra CTU without residual.
std::vector<uint8_t> grey_ctu() {
    w::CabacWriter c(26);
    w::grey_cu(c);
    c.terminate(1);
    return c.finish();
}

struct Stream {
    w::SpsFields sps;
    std::unique_ptr<VideoDecoder> decoder;

    explicit Stream(unsigned reorder, unsigned buffering, unsigned poc_bits_minus4 = 4) {
        sps.width = sps.height = 16;
        sps.max_num_reorder = reorder;
        sps.max_dec_pic_buffering_minus1 = buffering;
        sps.log2_max_poc_lsb_minus4 = poc_bits_minus4;
        TrackInfo track = test::video_track("hevc");
        track.extradata = w::hvcc({w::nal(33, w::sps_rbsp(sps)), w::nal(34, w::pps_rbsp({}))});
        decoder = std::move(*HevcDecoder::create(track));
    }
    // Sends one picture and gives the pts of the frames that came out.
    std::vector<int64_t> send(unsigned type, unsigned poc_lsb, int64_t pts) {
        w::SliceFields fields;
        fields.nal_type = type;
        fields.poc_lsb = poc_lsb;
        fields.poc_lsb_bits = sps.log2_max_poc_lsb_minus4 + 4;
        test::BitWriter header = w::slice_header(fields);
        header.bytes(grey_ctu());
        Packet packet;
        packet.data = test::h264w::packet({w::nal(type, header.data())});
        packet.pts = pts;
        EXPECT_TRUE(decoder->send_packet(packet));
        return frames();
    }
    std::vector<int64_t> frames() {
        std::vector<int64_t> out;
        while (auto frame = decoder->receive_frame()) out.push_back(frame->pts);
        return out;
    }
    std::vector<int64_t> drain() {
        EXPECT_TRUE(decoder->drain());
        return frames();
    }
};

using Pts = std::vector<int64_t>;

TEST(HevcLifecycle, BumpingOutputsByPocWhenTooManyWait) {
    Stream s(2, 4);
    EXPECT_EQ(s.send(19, 0, 0), Pts{});
    EXPECT_EQ(s.send(1, 8, 1), Pts{});
    EXPECT_EQ(s.send(1, 4, 2), Pts{0});  // three waiting: the smallest POC goes
    EXPECT_EQ(s.send(1, 2, 3), Pts{3});
    EXPECT_EQ(s.drain(), (Pts{2, 1}));
    EXPECT_EQ(s.drain(), Pts{});
}

TEST(HevcLifecycle, WithoutReorderingEveryPictureLeavesAtOnce) {
    Stream s(0, 0);
    EXPECT_EQ(s.send(19, 0, 0), Pts{0});
    EXPECT_EQ(s.send(1, 1, 1), Pts{1});
}

TEST(HevcLifecycle, PocWrapsAtMaxPicOrderCntLsb) {
    // MaxPicOrderCntLsb 16: lsb 2 after 12 wraps up to 18, lsb 15 after 2
    // wraps down to 15; the output order tells.
    Stream s(4, 5, 0);
    Pts out;
    const std::pair<unsigned, unsigned> pictures[] = {
        {19, 0}, {1, 6}, {1, 12}, {1, 2} /* 18 */, {0, 15} /* TRAIL_N: 15 */, {1, 5} /* 21 */};
    int64_t pts = 0;
    for (auto [type, lsb] : pictures)
        for (int64_t frame : s.send(type, lsb, pts++)) out.push_back(frame);
    for (int64_t frame : s.drain()) out.push_back(frame);
    EXPECT_EQ(out, (Pts{0, 1, 2, 4, 3, 5}));
}

TEST(HevcLifecycle, IdrWithNoOutputOfPriorPicsDiscardsWaitingPictures) {
    Stream s(2, 4);
    s.send(19, 0, 0);
    s.send(1, 4, 1);
    // An IDR whose no_output_of_prior_pics_flag is set.
    w::SliceFields fields;
    test::BitWriter header;
    header.flag(true).flag(true).ue(0).ue(2).se(0).u(1, 1).align().bytes(grey_ctu());
    Packet packet;
    packet.data = test::h264w::packet({w::nal(19, header.data())});
    packet.pts = 2;
    ASSERT_TRUE(s.decoder->send_packet(packet));
    EXPECT_EQ(s.drain(), Pts{2});
}

TEST(HevcLifecycle, LeadingPicturesOfIrapPictures) {
    constexpr unsigned eos = 36;  // an end-of-sequence unit before the picture
    struct Picture {
        unsigned type, lsb;
    };
    struct Case {
        const char* name;
        std::vector<Picture> pictures;
        Pts output;
    };
    const Case cases[] = {
        {"a CRA first drops its RASL pictures, keeps RADL ones", {{21, 8}, {8, 5}, {7, 6}, {1, 9}}, {2, 0, 3}},
        {"a CRA in the middle keeps them", {{19, 0}, {21, 8}, {8, 5}, {1, 9}}, {0, 2, 1, 3}},
        {"a CRA after end of sequence drops them again", {{19, 0}, {eos, 0}, {21, 8}, {8, 5}, {1, 9}}, {0, 2, 4}},
        {"predicted pictures before the first IRAP are dropped", {{1, 3}, {0, 4}, {21, 8}, {1, 9}}, {2, 3}},
        {"two pictures with one POC both leave", {{19, 0}, {1, 5}, {1, 5}, {1, 6}}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Stream s(2, 4);
        Pts out;
        int64_t pts = 0;
        for (const Picture& picture : c.pictures) {
            if (picture.type == eos) {
                Packet packet;
                packet.data = test::h264w::packet({{static_cast<uint8_t>(eos << 1), 1}});
                packet.pts = pts++;
                EXPECT_TRUE(s.decoder->send_packet(packet));
                continue;
            }
            for (int64_t frame : s.send(picture.type, picture.lsb, pts++)) out.push_back(frame);
        }
        for (int64_t frame : s.drain()) out.push_back(frame);
        EXPECT_EQ(out, c.output) << c.name;
    }
}

// The fixture's output block: 176x144 samples of 8 bits in 4:2:0. Its
// pictures' own blocks hold 16-bit samples, so they are larger.
constexpr size_t output_block_bytes = 176 * 144 * 3 / 2;

// Memory that cannot be had for a picture, or for the frame that shows it,
// refuses the stream with the picture's size, inline and on the worker
// thread, where an escaping allocation failure would end the program.
TEST(HevcLifecycle, PictureWithoutMemoryIsRefused) {
    const auto video = test::read_video_packets(test::testdata("hevc/intra_main.mp4"));
    const MediaError refusal = MediaError::unsupported("cannot allocate a 176x144 picture");
    struct Case {
        const char* name;
        SampleBlockRefusal refuse;
    };
    const Case cases[] = {
        {"picture", [](size_t bytes) { return bytes > output_block_bytes; }},
        {"output block", [](size_t bytes) { return bytes == output_block_bytes; }},
    };
    for (const Case& c : cases) {
        for (bool on_worker : {false, true}) {
            const test::RefusedSampleBlocks refused(c.refuse);
            std::unique_ptr<VideoDecoder> decoder =
                on_worker ? par::spawn_decoder_thread([track = video.track] { return HevcDecoder::create(track); })
                          : std::move(HevcDecoder::create(video.track).value());
            test::Decoded got = test::decode_all(*decoder, video.packets);
            // An error met on the worker after its last packet comes with the next call.
            if (auto late = decoder->drain(); !late) got.errors.push_back(late.error());
            const std::string where = std::string(c.name) + (on_worker ? " on the worker" : " inline");
            EXPECT_TRUE(got.frames.empty()) << where;
            ASSERT_FALSE(got.errors.empty()) << where;
            for (const MediaError& error : got.errors) EXPECT_EQ(error, refusal) << where;
        }
    }
}

}  // namespace
}  // namespace slx::hevc

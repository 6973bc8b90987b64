#include "vaapi/decoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "hevc/decoder/decoder.hpp"
#include "testing/fake_va/fake_va_session.hpp"
#include "testing/video_fixture.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

std::string fixture(const std::string& name) { return std::string(SLX_TESTDATA_DIR) + "/hevc/" + name; }

struct DecodeRun {
    std::vector<hevc::ReferenceNote> notes;
    test::Decoded decoded;
};

DecodeRun decode_in_software(const test::VideoPackets& video) {
    DecodeRun run;
    auto decoder = hevc::HevcDecoder::create(video.track);
    if (!decoder) return run;
    static_cast<hevc::HevcDecoder&>(**decoder).note_references(&run.notes);
    run.decoded = test::decode_all(**decoder, video.packets);
    return run;
}

class VaapiDecoderTest : public ::testing::Test {
protected:
    VaapiDecoderTest() {
        session.add_node(128);
        display = *VaDisplay::open(cache, session.paths());
    }
    DecodeRun decode_on_fake(const test::VideoPackets& video) {
        DecodeRun run;
        auto decoder = VaapiHevcDecoder::create(display, video.track);
        EXPECT_TRUE(decoder) << decoder.error().message();
        if (!decoder) return run;
        static_cast<VaapiHevcDecoder&>(**decoder).note_references(&run.notes);
        run.decoded = test::decode_all(**decoder, video.packets);
        return run;
    }

    FakeVaSession session;
    DisplayCache cache;
    std::shared_ptr<VaDisplay> display;
};

std::vector<std::pair<int32_t, bool>> table_of(const hevc::PictureRefs& refs) {
    std::vector<std::pair<int32_t, bool>> out;
    for (const auto& r : refs.table) out.emplace_back(r.poc, r.long_term);
    return out;
}

uint32_t first_luma(const VideoFrame& f) {
    if (f.format == PixelFormat::Yuv420p8) return f.planes[0][0];
    return static_cast<uint32_t>(f.planes[0][0] | (f.planes[0][1] << 8));
}

TEST_F(VaapiDecoderTest, SubmitsWhatTheSoftwareDecodes) {
    const char* files[] = {"intra_main.mp4", "b_pyramid.mp4", "weighted.mp4",
                           "open_gop.mp4",   "main10.mp4",    "odd_100x60.mp4",
                           "slices_wpp.mp4", "tiles.mp4",     "intra_scaling_custom.mp4"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const test::VideoPackets video = test::read_video_packets(fixture(file));
        const DecodeRun software = decode_in_software(video);
        ASSERT_FALSE(software.notes.empty());
        const size_t pictures_before = session.control().pictures.size();
        const DecodeRun hardware = decode_on_fake(video);
        EXPECT_TRUE(hardware.decoded.errors.empty()) << hardware.decoded.errors.front().message();

        // One submission per picture, with the same references and lists.
        ASSERT_EQ(hardware.notes.size(), software.notes.size());
        EXPECT_EQ(session.control().pictures.size() - pictures_before, software.notes.size());
        std::map<int64_t, int32_t> poc_of_pts;
        for (size_t i = 0; i < software.notes.size(); ++i) {
            SCOPED_TRACE(i);
            const hevc::ReferenceNote& s = software.notes[i];
            const hevc::ReferenceNote& h = hardware.notes[i];
            EXPECT_EQ(h.poc, s.poc);
            EXPECT_EQ(h.pts, s.pts);
            EXPECT_EQ(table_of(h.refs), table_of(s.refs));
            EXPECT_EQ(h.refs.current.st_curr_before, s.refs.current.st_curr_before);
            EXPECT_EQ(h.refs.current.st_curr_after, s.refs.current.st_curr_after);
            EXPECT_EQ(h.refs.current.lt_curr, s.refs.current.lt_curr);
            ASSERT_EQ(h.lists.size(), s.lists.size());
            for (size_t k = 0; k < s.lists.size(); ++k) {
                EXPECT_EQ(h.lists[k].l0, s.lists[k].l0) << "slice " << k;
                EXPECT_EQ(h.lists[k].l1, s.lists[k].l1) << "slice " << k;
            }
            poc_of_pts[s.pts] = s.poc;
        }

        // The frames come out in the same order, each its own POC's pattern.
        const auto& sw = software.decoded.frames;
        const auto& hw = hardware.decoded.frames;
        ASSERT_EQ(hw.size(), sw.size());
        for (size_t i = 0; i < sw.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(hw[i].pts, sw[i].pts);
            EXPECT_EQ(hw[i].width, sw[i].width);
            EXPECT_EQ(hw[i].height, sw[i].height);
            EXPECT_EQ(hw[i].format, sw[i].format);
            const int bits = hw[i].format == PixelFormat::Yuv420p10 ? 10 : 8;
            EXPECT_EQ(first_luma(hw[i]), test::fakeva_luma(poc_of_pts[hw[i].pts], 0, 0, bits));
        }
    }
}

TEST_F(VaapiDecoderTest, PictureParametersFollowTheReferences) {
    const test::VideoPackets video = test::read_video_packets(fixture("b_pyramid.mp4"));
    const DecodeRun hardware = decode_on_fake(video);
    ASSERT_FALSE(hardware.notes.empty());
    size_t n = 0;
    for (const auto& buffer : session.control().created_buffers) {
        if (buffer.type != VAPictureParameterBufferType) continue;
        ASSERT_LT(n, hardware.notes.size());
        const hevc::ReferenceNote& note = hardware.notes[n++];
        VAPictureParameterBufferHEVC p;
        std::memcpy(&p, buffer.bytes.data(), sizeof p);
        EXPECT_EQ(p.CurrPic.pic_order_cnt, note.poc);
        for (size_t i = 0; i < 15; ++i) {
            if (i >= note.refs.table.size()) {
                EXPECT_EQ(p.ReferenceFrames[i].flags, uint32_t{VA_PICTURE_HEVC_INVALID});
                continue;
            }
            EXPECT_EQ(p.ReferenceFrames[i].pic_order_cnt, note.refs.table[i].poc);
            const auto in = [&](const std::vector<uint32_t>& set) {
                return std::find(set.begin(), set.end(), i) != set.end();
            };
            const uint32_t flags = (note.refs.table[i].long_term ? VA_PICTURE_HEVC_LONG_TERM_REFERENCE : 0) |
                                   (in(note.refs.current.st_curr_before) ? VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE : 0) |
                                   (in(note.refs.current.st_curr_after) ? VA_PICTURE_HEVC_RPS_ST_CURR_AFTER : 0) |
                                   (in(note.refs.current.lt_curr) ? VA_PICTURE_HEVC_RPS_LT_CURR : 0);
            EXPECT_EQ(p.ReferenceFrames[i].flags, flags);
        }
    }
    EXPECT_EQ(n, hardware.notes.size());
}

TEST_F(VaapiDecoderTest, ResetKeepsTheContextAndWaitsForAnIrap) {
    const test::VideoPackets video = test::read_video_packets(fixture("b_pyramid.mp4"));
    auto decoder = VaapiHevcDecoder::create(display, video.track);
    ASSERT_TRUE(decoder);
    for (size_t i = 0; i < 4; ++i) ASSERT_TRUE((*decoder)->send_packet(video.packets[i]));
    (*decoder)->reset();
    EXPECT_FALSE((*decoder)->receive_frame());
    const size_t submitted = session.control().pictures.size();
    // Pictures that are not IRAP are dropped until the next IRAP one.
    for (size_t i = 4; i < video.packets.size() && !video.packets[i].key_frame; ++i)
        ASSERT_TRUE((*decoder)->send_packet(video.packets[i]));
    EXPECT_EQ(session.control().pictures.size(), submitted);
    EXPECT_EQ(session.control().count("vaCreateContext"), 1u);
}

TEST_F(VaapiDecoderTest, AFailedReadBackLosesOneFrame) {
    const test::VideoPackets video = test::read_video_packets(fixture("intra_main.mp4"));
    session.control().failures = {{"vaGetImage", 2}};
    const DecodeRun hardware = decode_on_fake(video);
    ASSERT_EQ(hardware.decoded.errors.size(), 1u);
    EXPECT_EQ(hardware.decoded.errors[0].message(), "reading a decoded picture back from the GPU failed");
    EXPECT_EQ(hardware.decoded.frames.size(), hardware.notes.size() - 1);
}

TEST_F(VaapiDecoderTest, ATenBitStreamOnAnEightBitDriverIsRefusedAtSetUp) {
    session.control().image_fourccs = {VA_FOURCC_NV12};
    const test::VideoPackets video = test::read_video_packets(fixture("main10.mp4"));
    const DecodeRun hardware = decode_on_fake(video);
    ASSERT_FALSE(hardware.decoded.errors.empty());
    EXPECT_EQ(hardware.decoded.errors[0].kind(), MediaError::Kind::Unsupported);
    EXPECT_EQ(hardware.decoded.errors[0].message(), "the GPU cannot decode this stream");
    EXPECT_TRUE(hardware.decoded.frames.empty());
}

TEST_F(VaapiDecoderTest, AFailingDriverCallFailsThePictureAndLeaksNothing) {
    const test::VideoPackets video = test::read_video_packets(fixture("b_pyramid.mp4"));
    const std::pair<const char*, int> failures[] = {
        {"vaCreateContext", 1}, {"vaCreateBuffer", 5}, {"vaRenderPicture", 3}, {"vaSyncSurface", 2}};
    for (const auto& [call, nth] : failures) {
        SCOPED_TRACE(call);
        session.control().failures = {{call, static_cast<int>(session.control().count(call)) + nth}};
        const DecodeRun hardware = decode_on_fake(video);
        EXPECT_FALSE(hardware.decoded.errors.empty());
        EXPECT_EQ(session.control().live.total(), 0);
    }
}

}  // namespace
}  // namespace slx::vaapi

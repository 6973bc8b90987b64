/*
 * Tests VaapiHevcDecoder against the fake VA-API session by decoding the same streams in software
 * and on the fake. It compares each picture's reference notes and lists, the picture parameter
 * buffers the fake received, and the output order, size and format. It also compares the first
 * luma sample, which must match the fake's pattern for that picture's POC. Other tests cover tile
 * grids past the picture, reset, a failed read-back, a driver without P010, failing driver calls,
 * and a size change mid-stream.
 */
#include "vaapi/decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "hevc/decoder/decoder.hpp"
#include "testing/fake_va/fake_va_session.hpp"
#include "testing/hevc_pcm_stream.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/video_fixture.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

// Path of an HEVC fixture under the test data directory.
std::string fixture(const std::string& name) { return std::string(SLX_TESTDATA_DIR) + "/hevc/" + name; }

// The reference notes a decoder recorded, with the frames and errors of decoding.
struct DecodeRun {
    std::vector<hevc::ReferenceNote> notes;
    test::Decoded decoded;
};

// A failed create returns an empty run; the caller's check that notes are not empty then fails the
// test.
DecodeRun decode_in_software(const test::VideoPackets& video) {
    DecodeRun run;
    auto decoder = hevc::HevcDecoder::create(video.track);
    if (!decoder) return run;
    // Assumes the software create returns an HevcDecoder.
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
    // Reports a failed create through EXPECT_TRUE and returns an empty run, so later comparisons
    // fail on sizes.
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

// Reduces a reference table to (POC, long-term) pairs, the parts both decoders must agree on.
std::vector<std::pair<int32_t, bool>> table_of(const hevc::PictureRefs& refs) {
    std::vector<std::pair<int32_t, bool>> out;
    for (const auto& r : refs.table) out.emplace_back(r.poc, r.long_term);
    return out;
}

// 8-bit frames keep one byte per sample. Wider ones keep two little-endian bytes, e.g. 0x34 then
// 0x02 give 0x234 = 564.
uint32_t first_luma(const VideoFrame& f) {
    if (f.format == PixelFormat::Yuv420p8) return f.planes[0][0];
    return static_cast<uint32_t>(f.planes[0][0] | (f.planes[0][1] << 8));
}

// Each fixture covers one coding feature. The software decoder's notes are the reference the fake
// run must reproduce picture by picture.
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
        // The fake saw exactly one submitted picture per software picture.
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
            // Lets the frame check below find each output frame's POC by its pts.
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
            // The fake's pattern is computed at the frame's bit depth.
            const int bits = hw[i].format == PixelFormat::Yuv420p10 ? 10 : 8;
            EXPECT_EQ(first_luma(hw[i]), test::fakeva_luma(poc_of_pts[hw[i].pts], 0, 0, bits));
        }
    }
}

// Parameter buffers are matched to notes in creation order. For each of the 15 reference slots, a
// slot past the table must be invalid. A slot inside it must carry its POC and flags built from
// long-term status and membership of index i in the three current sets.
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
            // Whether table index i is listed in one of the current reference sets.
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
    // As many parameter buffers as pictures, no more and no fewer.
    EXPECT_EQ(n, hardware.notes.size());
}

// The shared front end refuses explicit tile columns or rows that add up to
// more than the picture before the driver sees the picture; so does the
// submission for a grid with an empty column or row, which the driver would
// take as one CTB. A grid that fits goes to the driver as coded.
TEST_F(VaapiDecoderTest, TileGridsPastThePictureAreRefused) {
    namespace w = test::hevcw;
    struct Case {
        const char* name;
        void (*edit)(hevc::HevcPps&);
        std::optional<MediaError> error;
    };
    // The error the submission returns for a grid with an empty column or row.
    const MediaError rejected = MediaError::invalid("the GPU decoder rejected a picture");
    // In 10 CTBs, a first column of 13 passes the picture, so the front end names the field. A
    // first column of 10 leaves 10 - 10 = 0 for the last. With 11 uniform columns the first is (1
    // × 10) / 11 - 0 = 0 CTBs wide.
    const Case cases[] = {
        {"the grid as written", [](hevc::HevcPps&) {}, std::nullopt},
        {"a first column of 13", [](hevc::HevcPps& p) { p.column_width_minus1 = {12}; },
         MediaError::invalid("column_width_minus1")},
        {"a first row of 2^32 - 1", [](hevc::HevcPps& p) { p.row_height_minus1 = {0xFFFFFFFE}; },
         MediaError::invalid("row_height_minus1")},
        {"a first column of 10, the last one empty", [](hevc::HevcPps& p) { p.column_width_minus1 = {9}; }, rejected},
        {"a first row of 10, the last one empty", [](hevc::HevcPps& p) { p.row_height_minus1 = {9}; }, rejected},
        {"11 uniform columns over 10 CTBs",
         [](hevc::HevcPps& p) { p.uniform_spacing_flag = true, p.num_tile_columns_minus1 = 10; }, rejected},
        {"11 uniform rows over 10 CTBs",
         [](hevc::HevcPps& p) { p.uniform_spacing_flag = true, p.num_tile_rows_minus1 = 10; }, rejected},
    };
    // 10 x 10 CTBs in explicit tiles of 8 and 2 both ways.
    const w::PcmLayout tiled{.width = 160, .height = 160, .columns = {8, 2}, .rows = {8, 2}, .uniform = false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first three NAL units go into the track's hvcC and the rest into one packet.
        // nals[2], rewritten by the case's edit, is the PPS.
        std::vector<std::vector<uint8_t>> nals = w::pcm_stream(tiled, 1);
        nals[2] = w::rewrite_pps(nals[2], c.edit);
        test::VideoPackets video{test::video_track("hevc"), {}};
        video.track.extradata = w::hvcc({nals.begin(), nals.begin() + 3});
        video.packets.emplace_back().data = test::h264w::packet({nals.begin() + 3, nals.end()});
        // Counts taken before decoding, so a refused case can show no picture and no buffer
        // reached the fake.
        const size_t pictures_before = session.control().pictures.size();
        const size_t buffers_before = session.control().created_buffers.size();
        const DecodeRun hardware = decode_on_fake(video);
        if (c.error) {
            EXPECT_EQ(hardware.decoded.errors, std::vector<MediaError>{*c.error});
            EXPECT_TRUE(hardware.decoded.frames.empty());
            EXPECT_EQ(session.control().pictures.size(), pictures_before);
            EXPECT_EQ(session.control().created_buffers.size(), buffers_before);
            continue;
        }
        EXPECT_TRUE(hardware.decoded.errors.empty());
        EXPECT_EQ(hardware.decoded.frames.size(), 1u);
        ASSERT_EQ(session.control().pictures.size(), pictures_before + 1);
        const auto& made = session.control().created_buffers;
        const auto sent = std::find_if(made.rbegin(), made.rend(), [](const test::FakeVaBuffer& b) {
            return b.type == VAPictureParameterBufferType;
        });
        ASSERT_NE(sent, made.rend());
        VAPictureParameterBufferHEVC p;
        std::memcpy(&p, sent->bytes.data(), sizeof p);
        // 7 and 1 are the grid's columns of 8 and 2 less one; the rows are checked the same way.
        EXPECT_EQ(p.column_width_minus1[0], 7);
        EXPECT_EQ(p.column_width_minus1[1], 1);
        EXPECT_EQ(p.row_height_minus1[0], 7);
        EXPECT_EQ(p.row_height_minus1[1], 1);
    }
}

// After a reset mid-stream no frame is left to receive. Non-key packets up to the next key frame
// submit nothing. The single vaCreateContext shows the reset kept the context.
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

// The second read-back fails. That gives exactly one error with its message and one frame fewer
// than pictures, so decoding goes on past it.
TEST_F(VaapiDecoderTest, AFailedReadBackLosesOneFrame) {
    const test::VideoPackets video = test::read_video_packets(fixture("intra_main.mp4"));
    session.control().failures = {{"vaGetImage", 2}};
    const DecodeRun hardware = decode_on_fake(video);
    ASSERT_EQ(hardware.decoded.errors.size(), 1u);
    EXPECT_EQ(hardware.decoded.errors[0].message(), "reading a decoded picture back from the GPU failed");
    EXPECT_EQ(hardware.decoded.frames.size(), hardware.notes.size() - 1);
}

// The driver offers only NV12 images, so a 10-bit stream is refused as Unsupported and no frame
// comes out.
TEST_F(VaapiDecoderTest, ATenBitStreamOnAnEightBitDriverIsRefusedAtSetUp) {
    session.control().image_fourccs = {VA_FOURCC_NV12};
    const test::VideoPackets video = test::read_video_packets(fixture("main10.mp4"));
    const DecodeRun hardware = decode_on_fake(video);
    ASSERT_FALSE(hardware.decoded.errors.empty());
    EXPECT_EQ(hardware.decoded.errors[0].kind(), MediaError::Kind::Unsupported);
    EXPECT_EQ(hardware.decoded.errors[0].message(), "the GPU cannot decode this stream");
    EXPECT_TRUE(hardware.decoded.frames.empty());
}

// Each case fails the given next use of one call. Decoding must report an error, and once the
// decoder is gone after decode_on_fake the fake holds no live object.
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

// An intra picture of a crafted stream, keeping the pictures `st_rps` names
// as references; its slice data is never parsed here.
Packet crafted_picture(unsigned type, unsigned poc_lsb, int64_t pts, std::vector<int> st_rps = {},
                       std::vector<std::vector<uint8_t>> nals = {}) {
    // The header is followed by three bytes of slice data that the decoder never parses.
    test::hevcw::SliceFields fields;
    fields.nal_type = type;
    fields.poc_lsb = poc_lsb;
    fields.st_rps = std::move(st_rps);
    test::BitWriter header = test::hevcw::slice_header(fields);
    header.bytes(std::vector<uint8_t>{0x55, 0xaa, 0x80});
    // NAL units passed in `nals`, such as a new SPS, go into the same packet before the slice.
    nals.push_back(test::hevcw::nal(type, header.data()));
    Packet packet;
    packet.data = test::h264w::packet(nals);
    packet.pts = pts;
    return packet;
}

TEST_F(VaapiDecoderTest, ASizeChangeOutputsTheWaitingPicturesWithTheirOwnWindows) {
    namespace w = test::hevcw;
    // 64 x 48 cropped to 60 x 44, reordering two pictures; then, at a
    // picture that starts no sequence, 32 x 32 cropped to 30 x 32 from the left.
    w::SpsFields large;
    // The window offsets are in chroma units of 4:2:0. Offsets 1 and 3 of 2 trim 4 luma samples
    // each, so 64 x 48 becomes 60 x 44. The small SPS's offset 0 of 1 trims 2 from the left, so 32
    // becomes 30.
    large.width = 64;
    large.height = 48;
    large.window = true;
    large.window_offsets[1] = large.window_offsets[3] = 2;
    large.max_dec_pic_buffering_minus1 = 3;
    large.max_num_reorder = 2;
    w::SpsFields small = large;
    small.width = small.height = 32;
    small.window_offsets[0] = 1;
    small.window_offsets[1] = small.window_offsets[3] = 0;

    TrackInfo track = test::video_track("hevc");
    track.extradata = w::hvcc({w::nal(33, w::sps_rbsp(large)), w::nal(34, w::pps_rbsp({}))});
    auto created = VaapiHevcDecoder::create(display, track);
    ASSERT_TRUE(created);
    VideoDecoder& decoder = **created;
    std::vector<VideoFrame> frames;
    const auto send = [&](const Packet& packet) {
        EXPECT_TRUE(decoder.send_packet(packet));
        while (auto frame = decoder.receive_frame()) frames.push_back(std::move(*frame));
    };
    // An IDR picture (NAL type 19) at POC 0, then trailing pictures (type 1) decoded as POC 8 and
    // 4, each keeping earlier pictures through the relative POCs in st_rps.
    send(crafted_picture(19, 0, 0));
    send(crafted_picture(1, 8, 1, {-8}));
    send(crafted_picture(1, 4, 2, {-4, 4}));
    ASSERT_EQ(frames.size(), 1u);  // POC 0; POC 4 and 8 wait
    const size_t reads_before = session.control().count("vaGetImage");
    // It names POC 4 and 8, whose surfaces the rebuild destroys.
    send(crafted_picture(1, 12, 3, {-4, -8}, {w::nal(33, w::sps_rbsp(small))}));
    ASSERT_TRUE(decoder.drain());
    while (auto frame = decoder.receive_frame()) frames.push_back(std::move(*frame));

    struct Expected {
        int64_t pts;
        int32_t poc;
        uint32_t width, height, left;
    };
    // Output order is POC 0, 4, 8, 12. The three large pictures keep their 60 x 44 window. POC 12
    // is 30 x 32 and its first sample is the fake's pattern at x = 2.
    const Expected expected[] = {{0, 0, 60, 44, 0}, {2, 4, 60, 44, 0}, {1, 8, 60, 44, 0}, {3, 12, 30, 32, 2}};
    ASSERT_EQ(frames.size(), std::size(expected));
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].pts, expected[i].pts);
        EXPECT_EQ(frames[i].width, expected[i].width);
        EXPECT_EQ(frames[i].height, expected[i].height);
        EXPECT_EQ(first_luma(frames[i]), test::fakeva_luma(expected[i].poc, expected[i].left, 0, 8));
    }

    // The two waiting pictures were read back before the old context went.
    const auto names = session.control().names();
    // POC 4 and 8 add two reads before the first context is destroyed.
    const auto torn_down = std::find(names.begin(), names.end(), "vaDestroyContext");
    ASSERT_NE(torn_down, names.end());
    EXPECT_EQ(std::count(names.begin(), torn_down, "vaGetImage"), static_cast<ptrdiff_t>(reads_before + 2));
    EXPECT_EQ(session.control().count("vaCreateContext"), 2u);
    ASSERT_EQ(session.control().pictures.size(), 4u);
    const auto& made = session.control().created_buffers;
    const auto last = std::find_if(made.rbegin(), made.rend(),
                                   [](const test::FakeVaBuffer& b) { return b.type == VAPictureParameterBufferType; });
    VAPictureParameterBufferHEVC p;
    std::memcpy(&p, last->bytes.data(), sizeof p);
    // Its references were in the destroyed context, so its first reference slot is sent as
    // invalid, and no destroyed surface was used.
    EXPECT_EQ(p.ReferenceFrames[0].flags, uint32_t{VA_PICTURE_HEVC_INVALID});
    EXPECT_EQ(session.control().dead_surface_uses, 0);
}

}  // namespace
}  // namespace slx::vaapi

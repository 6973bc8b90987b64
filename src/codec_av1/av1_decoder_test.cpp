/*
 * Tests Av1Decoder on several fronts. Frames decoded on one thread and with a pool's worker count
 * must match reference MD5s. It also checks the refusal of non-AV1 tracks, an empty packet, reset
 * and damaged input. Finally it tests av1::picture_to_frame on hand-built pictures for monochrome,
 * refusals and the colour description.
 */
#include "codec_av1/av1_decoder.hpp"

#include <dav1d/dav1d.h>
#include <gtest/gtest.h>

#include "testing/fake_pool.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx {
namespace {

TEST(Av1Decoder, RefusesOtherTracks) {
    // Refusals go by both kind and codec: an audio track named av1 and a video track named vp9 are
    // both turned away, and the message names the codec.
    TrackInfo audio = test::video_track("av1");
    audio.kind = TrackKind::Audio;
    const TrackInfo other = test::video_track("vp9");
    EXPECT_EQ(Av1Decoder::create(audio).error(), MediaError::unsupported("not an AV1 stream: av1"));
    EXPECT_EQ(Av1Decoder::create_single(other).error(), MediaError::unsupported("not an AV1 stream: vp9"));
}

TEST(Av1Decoder, ThreadCountFromPool) {
    // Both 0 and 1 give one thread, counts in between pass through, and anything above 8 is capped
    // at 8.
    EXPECT_EQ(Av1Decoder::thread_count(0), 1);  // no pool, or a pool of 0 workers
    EXPECT_EQ(Av1Decoder::thread_count(1), 1);
    EXPECT_EQ(Av1Decoder::thread_count(4), 4);
    EXPECT_EQ(Av1Decoder::thread_count(12), 8);
}

// Decodes one fixture fully and compares frame hashes, format and pts with its reference. Each
// fixture holds 4 frames, 100000 apart.
void expect_reference(VideoDecoder& decoder, const std::string& name, PixelFormat format) {
    const auto packets = test::read_video_packets(test::testdata("av1/" + name + ".webm")).packets;
    const auto got = test::decode_all(decoder, packets);
    EXPECT_TRUE(got.errors.empty()) << name << ": " << got.errors.front().to_string();
    const auto reference = test::read_frame_hashes(test::testdata("av1/" + name + ".webm.frames.csv"));
    EXPECT_EQ(test::frame_md5s(got.frames), reference) << name;
    ASSERT_EQ(got.frames.size(), 4u);
    for (size_t i = 0; i < got.frames.size(); ++i) {
        EXPECT_EQ(got.frames[i].format, format) << name;
        // The pts comes through dav1d's timestamp from each packet.
        EXPECT_EQ(got.frames[i].pts, static_cast<int64_t>(i) * 100'000) << name;
    }
}

struct Fixture {
    const char* name;
    PixelFormat format;
};
// The monochrome fixtures still give 4:2:0 formats, because the decoder adds neutral chroma.
constexpr Fixture fixtures[] = {
    {"yuv420p8", PixelFormat::Yuv420p8},
    {"yuv420p10", PixelFormat::Yuv420p10},
    {"mono8", PixelFormat::Yuv420p8},
    {"mono10", PixelFormat::Yuv420p10},
};

TEST(Av1Decoder, FramesMatchReferenceOnOneThread) {
    for (const auto& f : fixtures) {
        auto decoder = Av1Decoder::create_single(test::video_track("av1"));
        ASSERT_TRUE(decoder);
        expect_reference(**decoder, f.name, f.format);
    }
}

TEST(Av1Decoder, FramesMatchReferenceWithPoolThreads) {
    // Static, so the pool outlives the install.
    static test::FakePool pool(4);
    par::install_pool(pool);
    for (const auto& f : fixtures) {
        auto decoder = Av1Decoder::create(test::video_track("av1"));
        ASSERT_TRUE(decoder);
        expect_reference(**decoder, f.name, f.format);
    }
    // Creating decoders only reads the worker count and never calls into the pool.
    EXPECT_EQ(pool.calls, 0u);  // the pool lends only its worker count
}

TEST(Av1Decoder, EmptyPacketAndReset) {
    auto decoder = std::move(*Av1Decoder::create_single(test::video_track("av1")));
    // An empty packet succeeds and gives no frame.
    EXPECT_TRUE(decoder->send_packet(Packet{}));
    EXPECT_FALSE(decoder->receive_frame());
    const auto packets = test::read_video_packets(test::testdata("av1/yuv420p8.webm")).packets;
    const auto reference = test::read_frame_hashes(test::testdata("av1/yuv420p8.webm.frames.csv"));
    ASSERT_TRUE(decoder->send_packet(packets[0]));
    ASSERT_TRUE(decoder->send_packet(packets[1]));
    // Reset after two packets, then the whole stream again: the hashes must equal the reference,
    // so nothing from before the reset is left.
    decoder->reset();
    EXPECT_FALSE(decoder->receive_frame());
    // After the reset the stream starts again at its key frame.
    const auto got = test::decode_all(*decoder, packets);
    EXPECT_EQ(test::frame_md5s(got.frames), reference);
}

TEST(Av1Decoder, DamagedPacketsFailCleanly) {
    const auto packets = test::read_video_packets(test::testdata("av1/yuv420p10.webm")).packets;
    int failed_sends = 0;
    for (size_t flip = 0; flip < 200; ++flip) {
        // Each of the 200 runs damages one packet (index flip % count). It flips bit flip % 8 of
        // byte (flip * 7919) % size, and every third run also cuts the packet to half its size.
        auto damaged = packets;
        auto& p = damaged[flip % damaged.size()];
        p.data[(flip * 7919) % p.data.size()] ^= static_cast<uint8_t>(1 << (flip % 8));
        if (flip % 3 == 0) p.data.resize(p.data.size() / 2);
        // A fresh decoder per run keeps one run's damage from affecting the next.
        auto decoder = std::move(*Av1Decoder::create_single(test::video_track("av1")));
        const auto got = test::decode_all(*decoder, damaged);
        for (const auto& e : got.errors) {
            // Whatever the damage, every error must be of kind InvalidData.
            EXPECT_EQ(e.kind(), MediaError::Kind::InvalidData) << e.to_string();
            failed_sends += e.message().starts_with("dav1d: sending data failed");
        }
    }
    // Refused sends happened; the leak checker shows their buffers were released.
    EXPECT_GT(failed_sends, 0);
}

// A picture as the decoder would hand it out, over planes the test owns.
struct FakePicture {
    Dav1dPicture picture{};
    Dav1dSequenceHeader seq{};
    std::vector<uint8_t> planes[3];

    FakePicture(int w, int h, int bpc, Dav1dPixelLayout layout) {
        picture.p.w = w;
        picture.p.h = h;
        picture.p.bpc = bpc;
        picture.p.layout = layout;
        const int bytes = bpc > 8 ? 2 : 1;
        // Rows are padded by 16 samples, so the packed output shows whether pack_rows dropped the
        // padding.
        picture.stride[0] = (w + 16) * bytes;
        picture.stride[1] = ((w + 1) / 2 + 16) * bytes;
        // Luma is filled with 7 and chroma with 9, so the neutral chroma of monochrome frames
        // (128) can be told apart.
        planes[0].assign(static_cast<size_t>(picture.stride[0]) * h, 7);
        for (int p = 1; p <= 2; ++p) planes[p].assign(static_cast<size_t>(picture.stride[1]) * ((h + 1) / 2), 9);
        for (int p = 0; p < 3; ++p) picture.data[p] = planes[p].data();
        // seq_hdr stays null unless with_seq is called.
        picture.m.timestamp = 1234;
    }
    FakePicture& with_seq(Dav1dMatrixCoefficients mtrx, int range) {
        seq.mtrx = mtrx;
        seq.color_range = range;
        picture.seq_hdr = &seq;
        return *this;
    }
};

TEST(Av1PictureToFrame, MonochromeGetsNeutralChroma) {
    FakePicture mono8(101, 51, 8, DAV1D_PIXEL_LAYOUT_I400);
    const auto f8 = av1::picture_to_frame(mono8.picture);
    ASSERT_TRUE(f8);
    EXPECT_EQ(f8->planes[0], std::vector<uint8_t>(101 * 51, 7));
    EXPECT_EQ(f8->strides[0], 101u);
    for (int p = 1; p <= 2; ++p) {
        // A 101x51 picture has 51x26 chroma, all 128.
        EXPECT_EQ(f8->planes[p], std::vector<uint8_t>(51 * 26, 128));
        EXPECT_EQ(f8->strides[p], 51u);
    }
    EXPECT_EQ(f8->pts, 1234);

    FakePicture mono10(101, 51, 10, DAV1D_PIXEL_LAYOUT_I400);
    const auto f10 = av1::picture_to_frame(mono10.picture);
    ASSERT_TRUE(f10);
    EXPECT_EQ(f10->format, PixelFormat::Yuv420p10);
    // At 10 bits the chroma stride is 51 * 2 = 102 bytes.
    EXPECT_EQ(f10->strides[1], 102u);
    ASSERT_EQ(f10->planes[1].size(), 51u * 26 * 2);
    for (size_t i = 0; i < f10->planes[1].size(); i += 2) {
        // Each little-endian pair must read 512.
        ASSERT_EQ(f10->planes[1][i] | (f10->planes[1][i + 1] << 8), 512);
        ASSERT_EQ(f10->planes[2][i] | (f10->planes[2][i + 1] << 8), 512);
    }
}

TEST(Av1PictureToFrame, Refusals) {
    FakePicture twelve(64, 64, 12, DAV1D_PIXEL_LAYOUT_I420);
    FakePicture i422(64, 64, 8, DAV1D_PIXEL_LAYOUT_I422);
    FakePicture i444(64, 64, 10, DAV1D_PIXEL_LAYOUT_I444);
    FakePicture no_data(64, 64, 8, DAV1D_PIXEL_LAYOUT_I420);
    no_data.picture.data[2] = nullptr;
    // An I400 picture reads only luma, so a null luma alone must be refused.
    FakePicture no_luma(64, 64, 8, DAV1D_PIXEL_LAYOUT_I400);
    no_luma.picture.data[0] = nullptr;
    EXPECT_EQ(av1::picture_to_frame(twelve.picture).error(), MediaError::unsupported("AV1 bit depth 12"));
    EXPECT_EQ(av1::picture_to_frame(i422.picture).error(), MediaError::unsupported("AV1 4:2:2 / 4:4:4"));
    EXPECT_EQ(av1::picture_to_frame(i444.picture).error(), MediaError::unsupported("AV1 4:2:2 / 4:4:4"));
    EXPECT_EQ(av1::picture_to_frame(no_data.picture).error(), MediaError::invalid("AV1 picture without data"));
    EXPECT_EQ(av1::picture_to_frame(no_luma.picture).error(), MediaError::invalid("AV1 picture without data"));
}

TEST(Av1PictureToFrame, ColourDescription) {
    struct Case {
        int w, h;
        bool with_seq;
        Dav1dMatrixCoefficients mtrx;
        int range;
        ColorMatrix matrix;
        bool full;
    };
    const Case cases[] = {
        {640, 480, false, DAV1D_MC_IDENTITY, 0, ColorMatrix::Bt709, false},  // no sequence header
        {640, 480, true, DAV1D_MC_BT709, 1, ColorMatrix::Bt709, true},
        {1920, 1080, true, DAV1D_MC_BT470BG, 0, ColorMatrix::Bt601, false},
        {1920, 1080, true, DAV1D_MC_BT601, 0, ColorMatrix::Bt601, false},
        {64, 64, true, DAV1D_MC_BT2020_NCL, 0, ColorMatrix::Bt2020, false},
        {64, 64, true, DAV1D_MC_BT2020_CL, 1, ColorMatrix::Bt2020, true},
        {1920, 1080, true, DAV1D_MC_UNKNOWN, 0, ColorMatrix::Bt709, false},
        {640, 480, true, DAV1D_MC_UNKNOWN, 0, ColorMatrix::Bt601, false},
        {1280, 16, true, DAV1D_MC_FCC, 0, ColorMatrix::Bt709, false},
        {16, 720, true, DAV1D_MC_SMPTE240, 0, ColorMatrix::Bt709, false},
    };
    for (const auto& c : cases) {
        FakePicture pic(c.w, c.h, 8, DAV1D_PIXEL_LAYOUT_I420);
        if (c.with_seq) pic.with_seq(c.mtrx, c.range);
        const auto f = av1::picture_to_frame(pic.picture);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->matrix, c.matrix) << c.w << "x" << c.h << " " << int(c.mtrx);
        EXPECT_EQ(f->full_range, c.full) << c.w << "x" << c.h << " " << int(c.mtrx);
    }
}

}  // namespace
}  // namespace slx

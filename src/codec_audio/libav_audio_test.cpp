/*
 * Checks append_interleaved and map_decoder_error against frames and codes built directly with
 * libavutil. make_frame fills a two-channel, two-frame AVFrame in either layout of a sample type.
 * The layout test runs every packed and planar format through append_interleaved, and the error
 * test pins the kind and message of each code that map_decoder_error singles out.
 */
#include "codec_audio/libav_audio_impl.hpp"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace slx {
namespace {

struct FrameDeleter {
    // Frees through libavutil, which takes the pointer's address.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// A two-channel, two-frame buffer holding `values` (frame-major) as T.
template <class T>
std::unique_ptr<AVFrame, FrameDeleter> make_frame(AVSampleFormat format, const T (&values)[4]) {
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    frame->format = format;
    frame->nb_samples = 2;
    frame->sample_rate = 8000;
    av_channel_layout_default(&frame->ch_layout, 2);
    // Allocates one plane for packed formats and one plane per channel for planar ones.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 2; ++c) {
            // Sample i of channel c goes at offset i in plane c when planar, and at slot i*2+c of
            // plane 0 when packed.
            uint8_t* at =
                planar ? frame->extended_data[c] + i * sizeof(T) : frame->extended_data[0] + (i * 2 + c) * sizeof(T);
            std::memcpy(at, &values[i * 2 + c], sizeof(T));
        }
    }
    return frame;
}

// Every sample layout the library may hand out comes out interleaved, in
// frame order, with the same conversions as raw PCM.
TEST(LibavAudio, InterleavesEverySampleLayout) {
    // Each table holds the same four values in its own type, so every conversion must land exactly
    // on these floats.
    const std::vector<float> expected = {-1.0f, 0.5f, 0.0f, -0.25f};
    const uint8_t u8[4] = {0x00, 0xC0, 0x80, 0x60};
    const int16_t s16[4] = {-32768, 16384, 0, -8192};
    const int32_t s32[4] = {INT32_MIN, 1 << 30, 0, -(1 << 29)};
    const int64_t s64[4] = {INT64_MIN, int64_t{1} << 62, 0, -(int64_t{1} << 61)};
    const float flt[4] = {-1.0f, 0.5f, 0.0f, -0.25f};
    const double dbl[4] = {-1.0, 0.5, 0.0, -0.25};
    const struct {
        AVSampleFormat packed;
        AVSampleFormat planar;
        std::function<std::unique_ptr<AVFrame, FrameDeleter>(AVSampleFormat)> make;
    } cases[] = {
        {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_U8P, [&](AVSampleFormat f) { return make_frame(f, u8); }},
        {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, [&](AVSampleFormat f) { return make_frame(f, s16); }},
        {AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P, [&](AVSampleFormat f) { return make_frame(f, s32); }},
        {AV_SAMPLE_FMT_S64, AV_SAMPLE_FMT_S64P, [&](AVSampleFormat f) { return make_frame(f, s64); }},
        {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, [&](AVSampleFormat f) { return make_frame(f, flt); }},
        {AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP, [&](AVSampleFormat f) { return make_frame(f, dbl); }},
    };
    for (const auto& c : cases) {
        for (const AVSampleFormat format : {c.packed, c.planar}) {
            // The leading 9.0 shows that samples are appended after existing content and do not
            // overwrite it.
            std::vector<float> out = {9.0f};
            ASSERT_TRUE(append_interleaved(*c.make(format), out)) << av_get_sample_fmt_name(format);
            EXPECT_EQ(out, (std::vector<float>{9.0f, -1.0f, 0.5f, 0.0f, -0.25f})) << av_get_sample_fmt_name(format);
        }
    }
}

TEST(LibavAudio, MapsErrorKinds) {
    EXPECT_EQ(chain::map_decoder_error(AVERROR_PATCHWELCOME).to_string(),
              "unsupported: decoder: Not yet implemented in FFmpeg, patches welcome");
    EXPECT_EQ(chain::map_decoder_error(AVERROR(ENOSYS)).to_string(), "unsupported: decoder: Function not implemented");
    EXPECT_EQ(chain::map_decoder_error(AVERROR_INVALIDDATA).to_string(),
              "invalid data: decoder: Invalid data found when processing input");
    EXPECT_EQ(chain::map_decoder_error(AVERROR_DECODER_NOT_FOUND).to_string(),
              "unsupported: decoder: Decoder not found");
    // ENOMEM is not in the Unsupported set, so it maps to InvalidData.
    EXPECT_EQ(chain::map_decoder_error(AVERROR(ENOMEM)).kind(), MediaError::Kind::InvalidData);
}

}  // namespace
}  // namespace slx

// PGS display sets of the fixtures, expanded and composed on black, against
// ffmpeg's frames of the same streams.

#include <gtest/gtest.h>

#include "subs/picture_cache.hpp"
#include "subs/subs_test_impl.hpp"
#include "testing/png_read.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

// The picture cues of a fixture's PGS track.
std::vector<Cue> picture_cues(const std::string& name) {
    // The whole fixture file is loaded into memory and demuxed from there.
    auto demuxer = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(test::read_testdata(name)), false);
    EXPECT_TRUE(demuxer);
    if (!demuxer) return {};
    // A fresh PgsState is needed, because decode_pgs ignores a track whose state is not PgsState.
    auto track = test::track_of(SubtitleCodec::Pgs, PgsState{});
    auto packets = test::read_all_packets(*demuxer);
    EXPECT_TRUE(packets);
    // A failed read decodes nothing; the EXPECT above has already reported the failure.
    for (const Packet& p : packets.value_or(std::vector<Packet>{})) subs::decode_packet(track, p);
    return track.cues;
}

// The bitmap on a black canvas: each channel times alpha / 255, rounded.
std::vector<uint8_t> compose_on_black(const SubtitleBitmap& bitmap, subs::PictureCache& cache) {
    const size_t w = bitmap.canvas_width, h = bitmap.canvas_height;
    std::vector<uint8_t> rgb(w * h * 3, 0);
    for (const BitmapRegion& r : bitmap.regions) {
        const auto rgba = cache.rgba(r);
        for (uint32_t y = 0; y < r.height; ++y) {
            for (uint32_t x = 0; x < r.width; ++x) {
                const size_t cx = static_cast<size_t>(r.x) + x, cy = static_cast<size_t>(r.y) + y;
                // Pixels falling past the canvas are clipped.
                if (cx >= w || cy >= h) continue;
                const uint8_t* s = rgba->data() + (size_t{y} * r.width + x) * 4;
                for (int c = 0; c < 3; ++c)
                    rgb[(cy * w + cx) * 3 + c] = static_cast<uint8_t>((s[c] * s[3] + 127) / 255);
            }
        }
    }
    return rgb;
}

class PgsFixture : public testing::TestWithParam<int> {};

TEST_P(PgsFixture, DisplaySetsMatchFfmpegFrames) {
    const int height = GetParam();
    const auto cues = picture_cues("subs/pgs-" + std::to_string(height) + ".mkv");
    ASSERT_EQ(cues.size(), 4u);  // four pictures; the clears only end them
    subs::PictureCache cache;
    for (const Cue& cue : cues) {
        // The reference PNG is named by the whole second at which the cue starts.
        const int64_t second = cue.start_us / 1'000'000;
        const auto ref = test::read_png_rgb(
            test::testdata("subs/pgs-" + std::to_string(height) + ".at" + std::to_string(second) + ".png"));
        ASSERT_TRUE(ref) << second;
        ASSERT_EQ(ref->width, cue.bitmap->canvas_width);
        ASSERT_EQ(ref->height, cue.bitmap->canvas_height);
        const auto ours = compose_on_black(*cue.bitmap, cache);
        size_t worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // Tolerates a difference of 1 per channel, which leaves room for rounding differences
            // between the two conversions.
            worst = std::max<size_t>(worst, static_cast<size_t>(std::abs(ours[i] - ref->rgb[i])));
        }
        EXPECT_LE(worst, 1u) << "display set at " << second << " s";
    }
    EXPECT_EQ(cues[0].end_us, 2'000'000);  // replaced by the palette update
    EXPECT_EQ(cues[2].end_us, 4'000'000);  // cleared
}

INSTANTIATE_TEST_SUITE_P(Sizes, PgsFixture, testing::Values(480, 1080));

}  // namespace
}  // namespace slx

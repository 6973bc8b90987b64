/*
 * Checks the text forms of each MediaError kind, the pixel format names, the audio track record
 * and the default colour matrix.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

#include "core/media_types.hpp"

namespace slx {
namespace {

TEST(MediaError, TextForms) {
    EXPECT_EQ(MediaError::eof().to_string(), "unexpected end of data");
    EXPECT_EQ(MediaError::invalid("box size smaller than its header").to_string(),
              "invalid data: box size smaller than its header");
    EXPECT_EQ(MediaError::unsupported("AV1 4:2:2 / 4:4:4").to_string(), "unsupported: AV1 4:2:2 / 4:4:4");
    EXPECT_EQ(MediaError::host("Permission denied (os error 13)").to_string(),
              "host error: Permission denied (os error 13)");
}

TEST(MediaTypes, NamesAndAudioTrack) {
    EXPECT_EQ(to_string(PixelFormat::Yuv420p8), "Yuv420p8");
    EXPECT_EQ(to_string(PixelFormat::Yuv420p10), "Yuv420p10");
    EXPECT_EQ(to_string(PixelFormat::Rgba8), "Rgba8");
    // new_audio must give id 1, the audio kind and a microsecond time base, with video and
    // language left empty.
    const auto t = TrackInfo::new_audio("flac", {1, 2}, 44100, 2, 1'000'000);
    EXPECT_EQ(t.id, 1u);
    EXPECT_EQ(t.kind, TrackKind::Audio);
    EXPECT_EQ(t.time_base, (TimeBase{1, 1'000'000}));
    EXPECT_EQ(t.audio, (AudioParams{44100, 2}));
    EXPECT_FALSE(t.video);
    EXPECT_FALSE(t.language);
    // 1280x536 reaches Bt709 by its width alone, while 1024x576 meets neither threshold.
    EXPECT_EQ(default_matrix(1280, 536), ColorMatrix::Bt709);
    EXPECT_EQ(default_matrix(1024, 576), ColorMatrix::Bt601);
}

}  // namespace
}  // namespace slx

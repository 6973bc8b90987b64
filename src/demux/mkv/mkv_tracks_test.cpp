/*
 * Tests Matroska track parsing: codec_name against a table of CodecIDs, and track_entry on
 * payloads built with the mkv builder helpers. entry supplies a fixed time base, so each case only
 * has to build the children. The cases cover the fields copied, the defaults and clamping of audio
 * parameters, the und language, and which entries are skipped and which fail.
 */
#include <gtest/gtest.h>

#include "demux/mkv/mkv_tracks_impl.hpp"
#include "testing/mkv_builder.hpp"

namespace slx::mkv {
namespace {

using namespace build;

// Covers exact matches, both prefix rules at their edges and the lowercase fallback; matching is
// case-sensitive, so a_opus does not become opus.
TEST(MkvCodecName, MapsCodecIds) {
    const struct {
        const char* codec_id;
        const char* name;
    } cases[] = {
        {"V_MPEG4/ISO/AVC", "h264"},
        {"V_MPEGH/ISO/HEVC", "hevc"},
        {"V_VP9", "vp9"},
        {"V_AV1", "av1"},
        {"A_OPUS", "opus"},
        {"A_VORBIS", "vorbis"},
        {"A_MPEG/L2", "mp2"},
        {"S_TEXT/UTF8", "subrip"},
        {"S_TEXT/SSA", "ass"},
        {"S_ASS", "ass"},
        {"D_WEBVTT/SUBTITLES", "webvtt"},
        {"S_HDMV/PGS", "hdmv_pgs"},
        {"A_AAC", "aac"},
        {"A_AAC/MPEG2/LC/SBR", "aac"},
        {"V_MPEG4/ISO/ASP", "mpeg4"},
        {"V_MPEG4/ISO/", "mpeg4"},
        {"V_MPEG4/ISO", "v_mpeg4/iso"},
        {"V_MS/VFW/FOURCC", "v_ms/vfw/fourcc"},
        {"A_PCM/INT/LIT", "a_pcm/int/lit"},
        {"a_opus", "a_opus"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(codec_name(c.codec_id), c.name) << c.codec_id;
}

// A time base of 1000000/1000000000, one millisecond per tick, which track_entry copies unchanged
// into info.time_base.
MediaResult<std::optional<KeptTrack>> entry(const Bytes& children) {
    return track_entry(children, 1000000, 1000000000);
}

TEST(MkvTrackEntry, KeptTrackFields) {
    // A track number above 32 bits checks the truncation into info.id, and a CodecDelay of 6500000
    // checks the division to 6500.
    const auto kept =
        entry(cat({uint_el(id::track_number, 0x100000002), uint_el(id::track_type, 2), str_el(id::codec_id, "A_OPUS"),
                   el(id::codec_private, {'O', 'p', 'u', 's'}), str_el(id::language, "eng"),
                   uint_el(id::default_duration, 20000000), uint_el(id::codec_delay, 6500000),
                   el(id::audio, cat({float_el(id::sampling_frequency, 48000.0), uint_el(id::channels, 2)}))}));
    ASSERT_TRUE(kept && *kept);
    const KeptTrack& t = **kept;
    EXPECT_EQ(t.timing.track_number, 0x100000002u);
    EXPECT_EQ(t.timing.default_duration, 20000000u);
    EXPECT_EQ(t.timing.codec_delay, 6500);
    EXPECT_EQ(t.info.id, 2u);  // the low 32 bits
    EXPECT_EQ(t.info.kind, TrackKind::Audio);
    EXPECT_EQ(t.info.codec, "opus");
    EXPECT_EQ(t.info.extradata, (Bytes{'O', 'p', 'u', 's'}));
    EXPECT_EQ(t.info.language, "eng");
    EXPECT_EQ(t.info.time_base, (TimeBase{1000000, 1000000000}));
    EXPECT_EQ(t.info.audio, (AudioParams{48000, 2}));
    EXPECT_FALSE(t.info.video);
    // track_entry sets no duration, so it stays empty.
    EXPECT_FALSE(t.info.duration);
}

TEST(MkvTrackEntry, AudioAndVideoParameters) {
    const Bytes audio_head = cat({uint_el(id::track_number, 1), uint_el(id::track_type, 2)});
    const Bytes video_head = cat({uint_el(id::track_number, 1), uint_el(id::track_type, 1)});
    // The expected values show the defaults of 8000 Hz and one channel, an empty Channels read as
    // 0, the frequency clamped at both ends, and parameters of the other kind dropped.
    const struct {
        const char* name;
        Bytes children;
        std::optional<AudioParams> audio;
        std::optional<VideoSize> video;
    } cases[] = {
        {"no Audio element", audio_head, std::nullopt, std::nullopt},
        {"empty Audio element", cat({audio_head, el(id::audio, {})}), AudioParams{8000, 1}, std::nullopt},
        {"empty Channels", cat({audio_head, el(id::audio, el(id::channels, {}))}), AudioParams{8000, 0}, std::nullopt},
        {"2-byte frequency", cat({audio_head, el(id::audio, el(id::sampling_frequency, {0x46, 0x1C}))}),
         AudioParams{0, 1}, std::nullopt},
        {"negative frequency", cat({audio_head, el(id::audio, float_el(id::sampling_frequency, -5.0))}),
         AudioParams{0, 1}, std::nullopt},
        {"huge frequency", cat({audio_head, el(id::audio, float_el(id::sampling_frequency, 1e300))}),
         AudioParams{4294967295u, 1}, std::nullopt},
        {"video size",
         cat({video_head, el(id::video, cat({uint_el(id::pixel_width, 64), uint_el(id::pixel_height, 48)}))}),
         std::nullopt, VideoSize{64, 48}},
        {"video without Video element", video_head, std::nullopt, std::nullopt},
        {"Audio element on a video track", cat({video_head, el(id::audio, {})}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto kept = entry(c.children);
        ASSERT_TRUE(kept && *kept) << c.name;
        EXPECT_EQ((*kept)->info.audio, c.audio) << c.name;
        EXPECT_EQ((*kept)->info.video, c.video) << c.name;
    }
}

// und is dropped, other codes are kept as given, and an absent Language stays empty.
TEST(MkvTrackEntry, LanguageUndIsNone) {
    const Bytes head = cat({uint_el(id::track_number, 1), uint_el(id::track_type, 17)});
    EXPECT_EQ((*entry(cat({head, str_el(id::language, "und")})))->info.language, std::nullopt);
    EXPECT_EQ((*entry(cat({head, str_el(id::language, "ger")})))->info.language, "ger");
    EXPECT_EQ((*entry(head))->info.language, std::nullopt);
}

// Skipped means the entry parsed without error but gave no track.
bool skipped(const MediaResult<std::optional<KeptTrack>>& result) { return result && !*result; }

TEST(MkvTrackEntry, SkippedEntriesAndErrors) {
    // Another type, or none, is skipped even without a number.
    EXPECT_TRUE(skipped(entry(uint_el(id::track_type, 3))));
    // With no TrackType at all, kind stays empty, so the entry is skipped.
    EXPECT_TRUE(skipped(entry(cat({uint_el(id::track_number, 4)}))));
    // The last TrackType wins.
    EXPECT_TRUE(
        skipped(entry(cat({uint_el(id::track_number, 4), uint_el(id::track_type, 1), uint_el(id::track_type, 3)}))));
    // Kept types need a nonzero number; an explicit 0 counts as missing.
    EXPECT_EQ(entry(uint_el(id::track_type, 17)).error(), MediaError::invalid("track without a number"));
    EXPECT_EQ(entry(cat({uint_el(id::track_type, 1), uint_el(id::track_number, 0)})).error(),
              MediaError::invalid("track without a number"));
    // Damage inside Video or Audio fails the entry, kept or not.
    EXPECT_EQ(entry(cat({uint_el(id::track_type, 3), el(id::video, {0xB0, 0x85, 0x01})})).error(), MediaError::eof());
    EXPECT_EQ(entry(cat({uint_el(id::track_type, 2), el(id::audio, {0x05, 0x80})})).error(),
              MediaError::invalid("bad EBML element id"));
    // A payload cut short at the top level fails with eof before any child is looked at.
    EXPECT_EQ(track_entry(Bytes{0xD7, 0x85}, 1, 1).error(), MediaError::eof());
}

}  // namespace
}  // namespace slx::mkv

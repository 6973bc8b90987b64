/*
 * Table-driven checks that each message path returns its exact sentence: one row per rule of
 * playback_problem_text, malformed inputs that must reach the generic sentence, the open prefix,
 * both warning texts and the small helpers. Expected strings are whole sentences, so any wording
 * change in messages.cpp needs the matching row changed too.
 */
#include "app/messages.hpp"

#include <gtest/gtest.h>

namespace slx::messages {
namespace {

// The error goes in and the result must equal text exactly, character for character.
struct ProblemRow {
    MediaError error;
    std::string_view text;
};

// Rows follow the rule order, so a row meant for a later rule fails if an earlier rule's needle
// also occurs in its message.
TEST(Messages, PlaybackProblemTextFollowsTheFirstMatchingRule) {
    // Each message is chosen to hit one needle; "lossless coding" reaches the bit-depth sentence
    // without the words "bit depth", and "Audio Codec `ac3`" checks that the prefix test ignores
    // case.
    const ProblemRow rows[] = {
        {MediaError::eof(),
         "This file ends too early, so it can't be played all the way. If you downloaded it, download it again; "
         "if it came from a drive or a share, check that the copy finished."},
        {MediaError::invalid("box size smaller than its header"),
         "This file looks damaged (box size smaller than its header). Try another copy of it; if it plays "
         "elsewhere, tell us which app and we'll look."},
        {MediaError::unsupported("video codec `hevc` [VA-API: no HEVC profile on this GPU]"),
         "This video is HEVC (H.265), and VA-API can't decode it here: no HEVC profile on this GPU. Convert it to "
         "H.264, VP9 or AV1, or try the desktop app."},
        {MediaError::unsupported("video codec `mpeg4` is not supported"),
         "This video is MPEG-4 Part 2, which Solvane can't decode here. Convert it to H.264, VP9 or AV1 in an "
         "MP4, MKV or WebM file."},
        {MediaError::unsupported("Audio Codec `ac3`"),
         "This audio is AC-3 (Dolby Digital), which Solvane can't play yet. Convert it to AAC, MP3, FLAC, Opus or "
         "Vorbis."},
        {MediaError::unsupported("no video stream"),
         "There is no picture in this file to play. If it should have one, it may be damaged or in a format "
         "Solvane doesn't read."},
        {MediaError::unsupported("no audio frames"),
         "There is no sound in this file to play. If it should have some, it may be damaged or in a format "
         "Solvane doesn't read."},
        {MediaError::unsupported("Not a Matroska file"),
         "Solvane doesn't recognise this file. It plays MP4, MKV, WebM, MP3, FLAC, Ogg (Opus and Vorbis), WAV and "
         "AAC; convert it, or check that it isn't damaged or still downloading."},
        {MediaError::unsupported("fragmented file with a random access index"),
         "This MP4 is a fragmented file with an index Solvane can't read yet. Re-save it with ffmpeg "
         "(`-movflags +faststart`) to play it."},
        {MediaError::unsupported("lossless coding"),
         "This video uses more than 8 bits per colour in a way Solvane can't decode yet. Re-encode it as 8-bit "
         "H.264, VP9 or AV1."},
        {MediaError::unsupported("interlaced video (PAFF/MBAFF)"),
         "This video is interlaced, which isn't supported yet. De-interlace it when you convert it to H.264."},
        {MediaError::unsupported("chroma format 4:2:2"),
         "This video uses a colour layout (4:2:2 or 4:4:4) that isn't supported yet. Convert it to 4:2:0."},
        {MediaError::unsupported("more than 8 channels"),
         "This sound has more channels than Solvane plays (stereo or mono). Mix it down to stereo."},
        {MediaError::unsupported("picture too large"),
         "This picture is bigger than Solvane can decode. Scale the video down (4K or smaller)."},
        {MediaError::unsupported("CABAC entropy coding"),
         "Solvane can't play this yet (CABAC entropy coding). If you can, convert it to MP4 with H.264 and AAC."},
        // A back-quoted codec needs a message longer than ten bytes.
        {MediaError::unsupported("video `x`"),
         "Solvane can't play this yet (video `x`). If you can, convert it to MP4 with H.264 and AAC."},
        {MediaError::host("Permission denied"),
         "Solvane isn't allowed to read this file (Permission denied). Check the file's permissions, or pick the "
         "folder again so access is granted."},
        {MediaError::host("No such file or directory"),
         "This file isn't there any more (No such file or directory). It may have been moved, renamed or deleted, "
         "or its drive isn't connected."},
        {MediaError::host("Disk quota exceeded"),
         "There's no room left to save that (Disk quota exceeded). Free some space on this device, then try "
         "again."},
        {MediaError::host("Connection timed out"),
         "The network let us down (Connection timed out). Check your connection and try again."},
        {MediaError::host("Input/output error"),
         "Couldn't read the file (Input/output error). Check that it's still there and that you can open it in "
         "another app, then try again."},
        // Non-ASCII messages are lower-cased as Unicode for the tests.
        {MediaError::host("ZUGRIFF NOT ALLOWED: ÄÖ"),
         "Solvane isn't allowed to read this file (ZUGRIFF NOT ALLOWED: ÄÖ). Check the file's permissions, or "
         "pick the folder again so access is granted."},
    };
    // Streaming to_string() into the failure output names the failing row, since many expected
    // texts look alike.
    for (const auto& row : rows) EXPECT_EQ(playback_problem_text(row.error), row.text) << row.error.to_string();
}

// Each input breaks one step of the parsing: empty text, a lone back-quote, an unclosed codec
// quote, an unclosed bracket, a colon without brackets, and non-text bytes before "video codec".
TEST(Messages, MalformedMessagesStillGiveASentence) {
    // "\xff\xfe video codec" contains the phrase but not at the start, so no codec rule fires.
    for (const std::string_view m : {"", "`", "video codec `hevc", "[VA-API: x", "a: b", "\xff\xfe video codec"}) {
        const std::string text = playback_problem_text(MediaError::unsupported(std::string(m)));
        // Only the opening is checked, since the rest quotes the raw input.
        EXPECT_TRUE(text.starts_with("Solvane can't play this yet (")) << text;
    }
}

// The same problem with and without a name, so only the opening differs.
TEST(Messages, OpenFailureText) {
    EXPECT_EQ(open_failure_text("a.mkv", MediaError::unsupported("picture too large")),
              "Couldn't open a.mkv. This picture is bigger than Solvane can decode. Scale the video down (4K or "
              "smaller).");
    EXPECT_EQ(open_failure_text("", MediaError::unsupported("picture too large")),
              "Couldn't open that. This picture is bigger than Solvane can decode. Scale the video down (4K or "
              "smaller).");
}

// One row per rule of video_disabled_text, in rule order, then the fallbacks for an unknown codec
// word and for a warning with no parentheses.
TEST(Messages, VideoDisabledText) {
    const struct {
        std::string_view warning, text;
    } rows[] = {
        {"video disabled (hevc): video codec `hevc` [VA-API: no device]",
         "No picture: this video is HEVC (H.265), and VA-API can't decode it here: no device. Convert it to H.264 "
         "or AV1 to watch it here. The sound plays on."},
        {"video disabled (hevc): 10-bit stream",
         "No picture: this video is 10-bit HEVC (H.265), which isn't supported yet. Re-encode it as 8-bit HEVC "
         "(H.265) (or AV1) to watch it. The sound plays on."},
        {"video disabled (h264): interlaced video (PAFF/MBAFF)",
         "No picture: this video is interlaced, which isn't supported yet. De-interlace it when you convert it to "
         "H.264. The sound plays on."},
        {"video disabled (vp9): chroma format 4:4:4",
         "No picture: this VP9 video uses a colour layout (4:2:2 or 4:4:4) that isn't supported yet. Convert it "
         "to 4:2:0 to watch it. The sound plays on."},
        {"video disabled (av1): picture of 9000x9000",
         "No picture: this video is bigger than Solvane can decode. Scale it down (4K or smaller) to watch it. The "
         "sound plays on."},
        {"video disabled (hevc): no decoder",
         "No picture: this video is HEVC (H.265), which this device can't decode here. Convert it to H.264 or AV1, "
         "or open it in the desktop app on a computer with HEVC support. The sound plays on."},
        {"video disabled (h264): slice groups",
         "No picture: this H.264 video uses an old coding tool (FMO, SP/SI or data partitioning) that isn't "
         "supported. Convert it to a modern H.264 file. The sound plays on."},
        {"video disabled (mpeg4): unsupported",
         "No picture: this video is MPEG-4 Part 2, which isn't supported yet. Convert it to H.264, VP9 or AV1 in "
         "an MP4, MKV or WebM file to watch it. The sound plays on."},
        {"video disabled: broken",
         "No picture: this video is an unknown codec, which isn't supported yet. Convert it to H.264, VP9 or AV1 "
         "in an MP4, MKV or WebM file to watch it. The sound plays on."},
    };
    // Streaming the warning names the failing row.
    for (const auto& row : rows) EXPECT_EQ(video_disabled_text(row.warning), row.text) << row.warning;
}

// Both outcomes of audio_disabled_text: an error naming channels, and any other error, which maps
// the parenthesised "truehd" to "Dolby TrueHD".
TEST(Messages, AudioDisabledText) {
    EXPECT_EQ(audio_disabled_text("audio disabled (aac): more than 2 channels"),
              "No sound: this AAC audio has more channels than Solvane plays (stereo or mono). Convert the audio to "
              "AAC, MP3, FLAC, Opus or Vorbis to hear it. The picture plays on.");
    EXPECT_EQ(audio_disabled_text("audio disabled (truehd): audio codec `truehd`"),
              "No sound: this file's audio is Dolby TrueHD, which isn't supported yet. Convert the audio to AAC, "
              "MP3, FLAC, Opus or Vorbis to hear it. The picture plays on.");
}

TEST(Messages, SmallHelpers) {
    EXPECT_EQ(codec_display_name("eac3"), "E-AC-3 (Dolby Digital Plus)");
    EXPECT_EQ(codec_display_name("H264"), "H264");  // the match is case-sensitive
    // The empty word gives the fallback name used when a warning has no parentheses.
    EXPECT_EQ(codec_display_name(""), "an unknown codec");
    EXPECT_EQ(between("a `b` c", '`', '`'), "b");
    EXPECT_EQ(between("x (y) z", '(', ')'), "y");
    // A ')' before the '(' does not count; the close must come after the open.
    EXPECT_EQ(between("x ) (y", '(', ')'), std::nullopt);
    EXPECT_EQ(between("no parens", '(', ')'), std::nullopt);
    EXPECT_EQ(duration_text(59), "59 s");
    // 60 and 119 both give "1 min" because minutes are rounded down.
    EXPECT_EQ(duration_text(60), "1 min");
    EXPECT_EQ(duration_text(119), "1 min");
    // Zero takes the plural word.
    EXPECT_EQ(plural(0, "track", "tracks"), "0 tracks");
    EXPECT_EQ(plural(1, "track", "tracks"), "1 track");
    EXPECT_EQ(plural(12, "track", "tracks"), "12 tracks");
}

}  // namespace
}  // namespace slx::messages

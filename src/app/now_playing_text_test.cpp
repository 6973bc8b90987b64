/*
 * Checks title stripping at its boundaries, the choices in track labels, and that each hash input
 * changes the result.
 */
#include "app/now_playing_text.hpp"

#include <gtest/gtest.h>

namespace slx::now_playing_text {
namespace {

TEST(NowPlayingText, TitleFromPath) {
    // "clip.webm6" sits on the six-byte limit and is stripped, "clip.verylongext" is past it and
    // kept, and "/dir/" gives an empty title.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"/m/song.flac", "song"},  {"/m/.hidden", ".hidden"},
        {"a.tar.gz", "a.tar"},     {"/v/clip.verylongext", "clip.verylongext"},
        {"/v/clip.webm6", "clip"}, {"/dir/", ""},
        {"plain", "plain"},
    };
    for (const auto& [path, title] : rows) EXPECT_EQ(title_from_path(path), title) << path;
}

TEST(NowPlayingText, AudioTrackLabels) {
    EXPECT_EQ(audio_track_label(1, "", "opus", 6), "Audio 1 (opus, 6 ch)");
    EXPECT_EQ(audio_track_label(2, "und", "flac", 1), "Audio 2 (flac, mono)");
    EXPECT_EQ(audio_track_label(1, "eng", "aac", 2), "English (aac, stereo)");
    // Expects the unknown code "xx" to come back as the name, and a missing channel count to leave
    // only the codec.
    EXPECT_EQ(audio_track_label(3, "xx", "mp3", std::nullopt), "xx (mp3)");
}

TEST(NowPlayingText, ChangeHashFollowsEachWord) {
    // Each later check changes one input from this base; the entry dropping to 0 stands for "no
    // current entry".
    const uint64_t base = change_hash(4, 2, 0);
    EXPECT_EQ(base, change_hash(4, 2, 0));
    EXPECT_NE(base, change_hash(5, 2, 0));
    EXPECT_NE(base, change_hash(4, 0, 0));
    EXPECT_NE(base, change_hash(4, 2, 1));
    // Whole words are mixed: byte-wise FNV-1a of the same values would differ.
    EXPECT_EQ(change_hash(0, 0, 0), 0xcbf29ce484222325ull * 0x100000001b3ull * 0x100000001b3ull * 0x100000001b3ull);
}

}  // namespace
}  // namespace slx::now_playing_text

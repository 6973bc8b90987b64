/*
 * Checks the label helpers against fixed inputs: durations around the minute and hour boundaries,
 * day labels under several offsets, the plays line of sorted lists and of history rows, and video
 * details and file names. Each test sets the library's clock_secs and utc_offset directly so the
 * day and time results are fixed, and int64 and uint64 extremes show the saturating arithmetic
 * still gives a label instead of overflowing.
 */
#include <gtest/gtest.h>

#include <limits>

#include "library/videos/video_entry.hpp"
#include "testing/library_tracks.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/lib_ui.hpp"

namespace slx {
namespace {

constexpr int64_t day = 86'400;
// 2024-03-07 00:10 UTC.
constexpr int64_t march_7_0010 = 1'709'770'200;

TEST(LibLabels, FormatDuration) {
    struct Case {
        int64_t us;
        const char* text;
    };
    const Case cases[] = {
        {0, "--:--"},
        {-5, "--:--"},
        {std::numeric_limits<int64_t>::min(), "--:--"},
        {59'999'999, "0:59"},
        {187'000'000, "3:07"},
        {3'599'999'999, "59:59"},
        {3'600'000'000, "1:00:00"},
        {3'723'000'000, "1:02:03"},
        {36'000'000'000, "10:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(lib_ui::format_duration(c.us), c.text) << c.us;
}

TEST(LibLabels, DayLabel) {
    struct Case {
        int64_t now;
        int32_t offset;
        int64_t t;
        const char* text;
    };
    // Now sits ten minutes past UTC midnight, so twenty minutes earlier is Yesterday. 1 s after
    // the epoch at -1 h is still 31 Dec 1969; a time of 0 or below, or a zero clock, gives
    // Earlier; and INT64_MAX as the time or the clock, with a 50'000 s offset, saturates rather
    // than wrapping.
    const Case cases[] = {
        {march_7_0010, 0, march_7_0010 - 60, "Today"},
        {march_7_0010, 0, march_7_0010 + day * 3, "Today"},  // the future
        {march_7_0010, 0, march_7_0010 - 20 * 60, "Yesterday"},
        // 23:30 UTC the day before is 00:30 local at +1 h, the same day as now.
        {march_7_0010, 3600, march_7_0010 - 40 * 60, "Today"},
        {march_7_0010, 0, march_7_0010 - 2 * day, "5 Mar 2024"},
        {march_7_0010, 0, 1, "1 Jan 1970"},
        {march_7_0010, -3600, 1, "31 Dec 1969"},
        {march_7_0010, 0, 951'782'400, "29 Feb 2000"},
        {march_7_0010, 0, 0, "Earlier"},
        {march_7_0010, 0, -1, "Earlier"},
        {march_7_0010, 0, std::numeric_limits<int64_t>::min(), "Earlier"},
        {0, 0, march_7_0010, "Earlier"},
        {march_7_0010, 50'000, std::numeric_limits<int64_t>::max(), "Today"},
        {std::numeric_limits<int64_t>::max(), 50'000, march_7_0010 - 2 * day, "5 Mar 2024"},
    };
    for (const Case& c : cases) {
        Library lib;
        lib.clock_secs = static_cast<uint64_t>(c.now);
        lib.utc_offset = c.offset;
        EXPECT_EQ(lib_ui::day_label(lib, c.t), c.text) << c.t << " at " << c.now;
    }
}

TEST(LibLabels, DayLabelAtTheFarEndsOfTime) {
    Library lib;
    // UINT64_MAX clamps to INT64_MAX; here the results only need to be some label, not a
    // particular one.
    lib.clock_secs = UINT64_MAX;
    lib.utc_offset = -50'000;
    EXPECT_FALSE(lib_ui::day_label(lib, 1).empty());
    EXPECT_FALSE(lib_ui::day_label(lib, std::numeric_limits<int64_t>::max()).empty());
}

TEST(LibLabels, PlayStatsText) {
    Library lib = test::library_with({{.id = 1, .path = "a.mp3"}, {.id = 2, .path = "b.mp3"}});
    lib.clock_secs = march_7_0010;
    // Fourteen days before 7 March 2024, a leap year, is 22 February, shown lowercased in the
    // line.
    lib.record_play(1, march_7_0010 - 14 * day, 40'000, true);
    LibUi state(false);
    const std::map<uint64_t, HistoryInfo> none;
    struct Case {
        LibSection section;
        SortMode sort;
        VideoSort video_order;
        uint32_t id;
        std::optional<std::string> text;
    };
    // Only the Tracks and Videos cases sorted by plays or last played give a line; track 2 has no
    // plays and reads "Not played".
    const Case cases[] = {
        {LibSection::Tracks, SortMode::LastPlayed, VideoSort::Title, 1, "1 play · 22 feb 2024"},
        {LibSection::Tracks, SortMode::Plays, VideoSort::Title, 2, "Not played"},
        {LibSection::Tracks, SortMode::Title, VideoSort::Title, 1, std::nullopt},
        {LibSection::Albums, SortMode::Plays, VideoSort::Title, 1, std::nullopt},
        {LibSection::Videos, SortMode::Plays, VideoSort::Length, 1, std::nullopt},
        {LibSection::Videos, SortMode::Title, VideoSort::Plays, 1, "1 play · 22 feb 2024"},
    };
    for (const Case& c : cases) {
        state.section = c.section;
        state.sort_key = c.sort;
        state.video_order = c.video_order;
        EXPECT_EQ(lib_ui::play_stats_text(state, none, 0, c.id, lib), c.text) << int(c.section);
    }
    // An unknown clock would make the day "Earlier": the count stands alone.
    state.section = LibSection::Tracks;
    state.sort_key = SortMode::LastPlayed;
    // With the clock at 0 the day would be Earlier, so the count stands alone.
    lib.clock_secs = 0;
    EXPECT_EQ(lib_ui::play_stats_text(state, none, 0, 1, lib), "1 play");
}

TEST(LibLabels, HistoryRowsShowTheTimeOfDay) {
    Library lib;
    lib.clock_secs = march_7_0010;
    lib.utc_offset = 3600;
    LibUi state(false);
    // Row 3 was played an hour before now, 23:10 UTC, which is 00:10 local at +1 h. Row 4's time
    // is 0, and row 5's INT64_MIN comes back negative once read as int64_t; both show only the
    // count.
    const std::map<uint64_t, HistoryInfo> info = {
        {3, {.entry = 0, .played_at = static_cast<uint64_t>(march_7_0010 - 65 * 60 + 300), .plays = 4}},
        {4, {.entry = 1, .played_at = 0, .plays = 1}},
        {5, {.entry = 2, .played_at = static_cast<uint64_t>(std::numeric_limits<int64_t>::min()), .plays = 2}},
    };
    EXPECT_EQ(lib_ui::play_stats_text(state, info, 3, 9, lib), "00:10 · 4 plays");
    EXPECT_EQ(lib_ui::play_stats_text(state, info, 4, 9, lib), "1 play");
    EXPECT_EQ(lib_ui::play_stats_text(state, info, 5, 9, lib), "2 plays");
    // Without a clock even history rows drop the time of day.
    lib.clock_secs = 0;
    EXPECT_EQ(lib_ui::play_stats_text(state, info, 3, 9, lib), "4 plays");
}

TEST(LibLabels, VideoDetailsAndFileNames) {
    VideoEntry v;
    EXPECT_EQ(lib_ui::video_details(v), "");
    v.width = 1920;
    // A width alone is not enough; the size is shown only when both sides are known.
    EXPECT_EQ(lib_ui::video_details(v), "");
    v.height = 1080;
    EXPECT_EQ(lib_ui::video_details(v), "1920x1080");
    v.video_codec = "h264";
    v.audio_codec = "aac";
    EXPECT_EQ(lib_ui::video_details(v), "1920x1080 · h264 · aac");
    v.width = 0;
    EXPECT_EQ(lib_ui::video_details(v), "h264 · aac");

    EXPECT_EQ(lib_ui::file_name("song.mp3"), "song.mp3");
    EXPECT_EQ(lib_ui::file_name("a/b/song.mp3"), "song.mp3");
    EXPECT_EQ(lib_ui::file_name("a/b/"), "");
    // The bytes after the last slash come back unchanged, whatever they are.
    EXPECT_EQ(lib_ui::file_name("a/\xff\xfe.mp3"), "\xff\xfe.mp3");
}

}  // namespace
}  // namespace slx

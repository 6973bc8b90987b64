/*
 * Table-driven checks of the hint texts. Each case gives arguments and the exact expected text,
 * and a failing EXPECT streams the input so the row can be found. The cases cover the truncation,
 * clamping and rounding edges of format_duration and format_speed, the texts of every tooltip
 * case, and every section code of section_blurbs plus codes past its table.
 */
#include "ui/actions/hint_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace slx::actions {
namespace {

// The edges check that seconds truncate (59'999'999 is "0:59") and that 3'599'999'999 stays below
// the hour format. Both negative inputs clamp. int64 max is 2562047788 hours with 54'775'807 us
// left over, which is 0 minutes and 54 seconds.
TEST(FormatDuration, ClockTexts) {
    struct Case {
        int64_t us;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00"},
        {59'999'999, "0:59"},
        {61'000'000, "1:01"},
        {3'599'999'999, "59:59"},
        {3'600'000'000, "1:00:00"},
        {36'000'000'000, "10:00:00"},
        {3'661'000'000, "1:01:01"},
        {-1, "0:00"},
        {std::numeric_limits<int64_t>::min(), "0:00"},
        {std::numeric_limits<int64_t>::max(), "2562047788:00:54"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.us), c.text) << c.us;
}

// Rounding cases: 1.995f times 100 plus 0.5 reaches 200, giving "2×", and 1.005f gives "1.01×".
// NaN gives "0×", and 1e30f saturates at 2147483647 hundredths, "21474836.47×".
TEST(FormatSpeed, FactorTexts) {
    struct Case {
        float speed;
        const char* text;
    };
    const Case cases[] = {
        {0.25f, "0.25×"}, {0.5f, "0.5×"}, {0.75f, "0.75×"},  {1.0f, "1×"},   {1.25f, "1.25×"},        {1.5f, "1.5×"},
        {2.0f, "2×"},     {4.0f, "4×"},   {1.005f, "1.01×"}, {0.999f, "1×"}, {3.14159f, "3.14×"},     {1.05f, "1.05×"},
        {0.1f, "0.1×"},   {0.0f, "0×"},   {1.995f, "2×"},    {NAN, "0×"},    {1e30f, "21474836.47×"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_speed(c.speed), c.text) << c.speed;
}

// Starts from a default NowPlaying and applies one change, so each case states only the fields its
// text depends on.
NowPlaying with(const std::function<void(NowPlaying&)>& change) {
    NowPlaying np;
    change(np);
    return np;
}

TEST(Tooltip, EveryRowOfTheTable) {
    using K = ControlKind;
    struct Case {
        ControlKind kind;
        NowPlaying np;
        bool library_shown;
        uint8_t section;
        const char* text;
        const char* keys;
    };
    // Default state. The PlayPause case with plain expects Play, so the default state is not
    // playing.
    const NowPlaying plain;
    // Some cases also set a field the branch does not read, such as shuffle with Next or shuffle
    // with repeat 2. The expected text then shows that only has_next or repeat decides.
    const Case cases[] = {
        {K::PlayPause, with([](NowPlaying& n) { n.state = PlaybackState::Playing; }), false, 1,
         "Pause. The track or video stops where it is.", "Space"},
        {K::PlayPause, with([](NowPlaying& n) { n.state = PlaybackState::Buffering; }), false, 1,
         "Pause. The track or video stops where it is.", "Space"},
        {K::PlayPause, with([](NowPlaying& n) { n.state = PlaybackState::Paused; }), false, 1,
         "Play. Carries on from where it stopped.", "Space"},
        {K::PlayPause, plain, false, 1, "Play. Carries on from where it stopped.", "Space"},
        {K::Back10, plain, false, 1, "Go back 10 seconds.", "J"},
        {K::Forward10, plain, false, 1, "Go forward 10 seconds.", "L"},
        {K::Mute, with([](NowPlaying& n) { n.muted = true; }), false, 1, "Unmute the sound.", "M"},
        {K::Mute, plain, false, 1, "Mute the sound.", "M"},
        {K::Speed, plain, false, 1,
         "Playback speed, from a quarter to four times. [ and ] step it, \\ puts it back to normal.", "[ ]"},
        {K::Tracks, plain, false, 1,
         "Choose the audio track and the subtitles. A switches audio, S switches subtitles.", "A / S"},
        {K::Queue, plain, false, 1, "The playlist: what is queued, and what plays next.", "Q"},
        {K::Open, plain, false, 1, "Open a file to play.", "O"},
        {K::Fullscreen, with([](NowPlaying& n) { n.fullscreen = true; }), false, 1, "Leave fullscreen.", "F"},
        {K::Fullscreen, plain, false, 1, "Play the picture fullscreen.", "F"},
        {K::OpenBig, plain, false, 1, "Choose a file to play, or drop one on this window.", "O"},
        {K::Previous, plain, false, 1,
         "Start this one again. Pressed within 3 seconds of the start (or at the start), it goes to the previous "
         "item.",
         "P"},
        {K::Next, with([](NowPlaying& n) { n.has_next = true; }), false, 1, "Go to the next item in the queue.", "N"},
        {K::Next, with([](NowPlaying& n) { n.shuffle = true; }), false, 1, "There is no next item in the queue.", "N"},
        {K::Shuffle, with([](NowPlaying& n) { n.shuffle = true; }), false, 1,
         "Shuffle is on: the queue plays in a random order. Click to play in order.", "Z"},
        {K::Shuffle, plain, false, 1, "Shuffle is off. Click to play the queue in a random order.", "Z"},
        {K::Repeat, with([](NowPlaying& n) { n.repeat = 1; }), false, 1,
         "Repeat all: the queue starts over when it ends. Click for repeat one.", "R"},
        {K::Repeat, with([](NowPlaying& n) {
             n.repeat = 2;
             n.shuffle = true;
         }),
         false, 1, "Repeat one: this item plays again. Click to turn repeat off.", "R"},
        {K::Repeat, plain, false, 1, "Repeat is off. Click to repeat the whole queue.", "R"},
        {K::LibraryQueue, plain, true, 8, "The queue: what plays next. Drag rows to reorder, Delete removes one.", "5"},
        {K::VisualizerButton, plain, true, 10, "Leave the visualizer and go back.", "V"},
        {K::VisualizerButton, plain, true, 1, "The visualizer: full-screen visuals that move with the music.", "V"},
        {K::VisualizerButton, plain, false, 10, "The visualizer: full-screen visuals that move with the music.", "V"},
        {K::Library, plain, true, 1, "Switch to the player: the picture and its controls.", "B"},
        {K::Library, plain, false, 1, "Switch to the library.", "B"},
        {K::Favorite, with([](NowPlaying& n) { n.favorite = true; }), false, 1,
         "Remove what is playing from your favorites.", "Ctrl+F"},
        {K::Favorite, plain, false, 1, "Add what is playing to your favorites.", "Ctrl+F"},
    };
    // Streams the kind as an int because the enum has no text form.
    for (const Case& c : cases) {
        const HintText hint = tooltip(c.kind, c.np, c.library_shown, c.section);
        EXPECT_EQ(hint.text, c.text) << int(c.kind);
        EXPECT_EQ(hint.keys, c.keys) << int(c.kind);
    }
}

// Covers all twelve rows by code. Codes 12 and 255 check the fall-back to Now playing.
TEST(SectionBlurbs, EverySection) {
    struct Case {
        uint8_t section;
        const char* text;
        const char* keys;
    };
    const Case cases[] = {
        {0, "Now playing: the cover, the title and what comes next.", "6"},
        {1, "Albums: your music as covers.", "1"},
        {2, "Artists: who is in your library and what they made.", "2"},
        {3, "Tracks: every song, sortable by title, artist, album, length or date added.", "3"},
        {4, "Videos: your films and clips as posters, with a mark where you stopped.", "8"},
        {5, "Favorites: the songs and videos you hearted, ready to play as one queue.", "9"},
        {6,
         "History: what you played, newest first, by day. Play, queue or heart a row; Delete takes it out of the "
         "history.",
         "0"},
        {7, "Playlists: the lists you saved. Import M3U, M3U8 and PLS files here too.", "4"},
        {8, "Queue: what plays next. Drag rows to reorder them.", "5"},
        {9, "Search your whole library: albums, artists, songs and videos. Accents and case do not matter.", "/"},
        {10, "The visualizer: full-screen visuals that move with the music.", "V"},
        {11, "About Solvane: who made it, the version, the links and the licenses.", "F1"},
        {12, "Now playing: the cover, the title and what comes next.", "6"},
        {255, "Now playing: the cover, the title and what comes next.", "6"},
    };
    for (const Case& c : cases) {
        const HintText blurb = section_blurbs(c.section);
        EXPECT_EQ(blurb.text, c.text) << int(c.section);
        EXPECT_EQ(blurb.keys, c.keys) << int(c.section);
    }
}

}  // namespace
}  // namespace slx::actions

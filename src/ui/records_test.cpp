/*
 * Checks the records passed between the player and the UI. For Command, the variant's alternative
 * and then its payload decide equality, and some alternative indices are pinned. For NowPlaying,
 * the tests cover its fresh defaults, a queue-row list that copies share and that compares by
 * content, and every field taking part in equality. DialogButton defaults and DialogModel equality
 * close the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ui/command.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

QueueRow queue_row(std::string title, uint32_t entry_id = 0) {
    QueueRow row;
    row.title = std::move(title);
    row.entry_id = entry_id;
    return row;
}

// The rows sit behind a shared pointer to a const vector, so copies of a record point at one list.
SharedQueueRows rows_of(std::vector<QueueRow> rows) {
    return SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
}

Cue cue(std::string text) {
    Cue c;
    c.text = std::move(text);
    // A non-zero end so the cue is not an empty span.
    c.end_us = 1'000'000;
    return c;
}

DialogModel dialog(std::string title, std::vector<DialogButton> buttons = {}) {
    DialogModel model;
    model.title = std::move(title);
    model.buttons = std::move(buttons);
    return model;
}

// Floats compare numerically, so 0.0 equals −0.0 and NaN never equals itself. An empty
// SelectSubtitles differs from one holding 0. Equal payload values in different alternatives, such
// as VolumeStep 5 and SpeedStep 5, are unequal.
TEST(Command, EqualityComparesVariantThenPayload) {
    struct Case {
        Command a, b;
        bool equal;
    };
    const Case cases[] = {
        {cmd::SeekBy{-5000}, cmd::SeekBy{-5000}, true},
        {cmd::SeekBy{-5000}, cmd::SeekBy{-10000}, false},
        {cmd::VolumeStep{5}, cmd::SpeedStep{5}, false},
        {cmd::SetVolume{0.5f}, cmd::SetVolume{0.5f}, true},
        {cmd::SetVolume{0.0f}, cmd::SetVolume{-0.0f}, true},  // numeric equality
        {cmd::SetSpeed{NAN}, cmd::SetSpeed{NAN}, false},
        {cmd::SelectSubtitles{}, cmd::SelectSubtitles{}, true},
        {cmd::SelectSubtitles{}, cmd::SelectSubtitles{0}, false},  // presence first
        {cmd::SelectSubtitles{3}, cmd::SelectSubtitles{3}, true},
        {cmd::SelectSubtitles{3}, cmd::SelectSubtitles{4}, false},
        {cmd::MoveQueueEntry{7, 1}, cmd::MoveQueueEntry{7, -1}, false},
        {cmd::OpenLibraryItem{1, 9}, cmd::OpenLibraryItem{1, 9}, true},
        {cmd::Quit{}, cmd::Quit{}, true},
        {cmd::Next{}, cmd::Previous{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.index() << " vs " << c.b.index();
}

// These pinned indices fail when an alternative is inserted before them or the order changes.
TEST(Command, VariantsKeepTheirOrder) {
    EXPECT_EQ(Command(cmd::OpenFile{}).index(), 0u);
    EXPECT_EQ(Command(cmd::SeekTo{}).index(), 32u);
    EXPECT_EQ(Command(cmd::SetLevelMode{}).index(), std::variant_size_v<Command> - 2);
    EXPECT_EQ(Command(cmd::Library{}).index(), std::variant_size_v<Command> - 1);
}

TEST(NowPlaying, FreshRecord) {
    const NowPlaying np;
    EXPECT_EQ(np.state, PlaybackState::Idle);
    EXPECT_EQ(np.crossfade_secs, 5);
    EXPECT_EQ(np.target_lufs, -14);
    EXPECT_EQ(np.update_check, 2);
    EXPECT_FALSE(np.dialog);
    EXPECT_FALSE(np.duration);
    // A fresh record holds a real, empty list rather than a null pointer, since this dereferences
    // it.
    EXPECT_TRUE(np.queue_rows->empty());
    EXPECT_TRUE(np.title.empty());
}

TEST(NowPlaying, CloneSharesQueueRowsAndComparesEqual) {
    NowPlaying np;
    np.title = "Song";
    np.queue_rows = rows_of({queue_row("a", 1), queue_row("b", 2)});
    np.cues.push_back(cue("Hello"));
    const NowPlaying clone = np;
    // A copy points at the same vector, so the count is 2: one for np and one for the clone.
    EXPECT_EQ(clone.queue_rows.shared().get(), np.queue_rows.shared().get());
    EXPECT_EQ(np.queue_rows.shared().use_count(), 2);
    EXPECT_EQ(clone, np);
}

TEST(NowPlaying, QueueRowsCompareByContent) {
    NowPlaying a, b;
    // Two separately allocated lists with the same rows still compare equal.
    a.queue_rows = rows_of({queue_row("x")});
    b.queue_rows = rows_of({queue_row("x")});
    EXPECT_EQ(a, b);
    b.queue_rows = rows_of({queue_row("y")});
    EXPECT_NE(a, b);
}

TEST(NowPlaying, OneChangedFieldMakesRecordsUnequal) {
    // Each lambda changes one field of a fresh record, so a field left out of the equality fails
    // its case. Setting loop_a to 0, cue_text to "" or level_gain_db to 0 must still differ from
    // the fresh record, so those fields start unset.
    const std::function<void(NowPlaying&)> changes[] = {
        [](NowPlaying& n) { n.duration = 1; },
        [](NowPlaying& n) { n.loop_a = 0; },
        [](NowPlaying& n) { n.loop_b = 0; },
        [](NowPlaying& n) { n.dialog = dialog("Updates"); },
        [](NowPlaying& n) { n.title = "t"; },
        [](NowPlaying& n) {
            n.audio_tracks.push_back({"English (aac, stereo)", 1});
        },
        [](NowPlaying& n) {
            n.subtitle_tracks.push_back({"English", 2});
        },
        [](NowPlaying& n) { n.cues.push_back(cue("Hi")); },
        [](NowPlaying& n) {
            n.chapters.push_back({"One", 0});
        },
        [](NowPlaying& n) { n.artist = "a"; },
        [](NowPlaying& n) { n.album = "a"; },
        [](NowPlaying& n) { n.version = "1"; },
        [](NowPlaying& n) { n.build = "abc"; },
        [](NowPlaying& n) { n.cue_text = ""; },
        [](NowPlaying& n) { n.error_text = "e"; },
        [](NowPlaying& n) { n.audio_track = 1; },
        [](NowPlaying& n) { n.subtitle_track = 1; },
        [](NowPlaying& n) { n.library_id = 1; },
        [](NowPlaying& n) { n.level_gain_db = 0.0f; },
        [](NowPlaying& n) { n.queue_rows = rows_of({QueueRow{}}); },
        [](NowPlaying& n) { n.position = 1; },
        [](NowPlaying& n) { n.picture_size.height = 1; },
        [](NowPlaying& n) { n.art_key = 1; },
        [](NowPlaying& n) { n.change_hash = 1; },
        [](NowPlaying& n) { n.volume = 0.5f; },
        [](NowPlaying& n) { n.speed = 1.0f; },
        [](NowPlaying& n) { n.muted = true; },
        [](NowPlaying& n) { n.fullscreen = true; },
        [](NowPlaying& n) { n.has_video = true; },
        [](NowPlaying& n) { n.favorite = true; },
        [](NowPlaying& n) { n.viz_cycle = true; },
        [](NowPlaying& n) { n.shuffle = true; },
        [](NowPlaying& n) { n.has_next = true; },
        [](NowPlaying& n) { n.crossfade = true; },
        [](NowPlaying& n) { n.auto_level = true; },
        [](NowPlaying& n) { n.level_mode = 1; },
        [](NowPlaying& n) { n.crossfade_secs = 6; },
        [](NowPlaying& n) { n.target_lufs = -10; },
        [](NowPlaying& n) { n.offer_state.quit_offered = 1; },
        [](NowPlaying& n) { n.update_check = 0; },
        [](NowPlaying& n) { n.state = PlaybackState::Playing; },
        [](NowPlaying& n) { n.repeat = 2; },
    };
    const NowPlaying base;
    for (size_t i = 0; i < std::size(changes); ++i) {
        NowPlaying changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(DialogModel, ButtonMadeFromLabelAndPrimaryIsEnabled) {
    // The second brace value marks the button primary, and enabled defaults to true.
    const DialogButton button{"Close", true};
    EXPECT_TRUE(button.enabled);
    EXPECT_TRUE(button.primary);
    const DialogModel a = dialog("Clear history?", {button});
    DialogModel b = a;
    EXPECT_EQ(a, b);
    // Disabling one button on a copy is enough to make the models unequal.
    b.buttons[0].enabled = false;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace slx

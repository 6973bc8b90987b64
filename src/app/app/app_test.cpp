/*
 * Tests of the App's starting state, of queue_changed dropping the prepared next item, of the
 * toast's timing and of which ids are known with no library. Each test builds a fresh
 * test::AppHarness, so no state carries from one test to the next. The starting-state test runs
 * once for each reduce_motion value, and the queue test runs a table of rows through the same
 * steps.
 */
#include "app/app.hpp"

#include <gtest/gtest.h>

#include "app/messages.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Both the layer canvas and the frame canvas start as a single 1×1 pixel; this checks that size
// and that the pixel's four bytes match the listed value exactly.
void expect_clear_pixel(const Canvas& canvas) {
    ASSERT_EQ(canvas.width(), 1u);
    ASSERT_EQ(canvas.height(), 1u);
    const std::vector<uint8_t> pixel(canvas.pixels().begin(), canvas.pixels().end());
    EXPECT_EQ(pixel, (std::vector<uint8_t>{0x07, 0x06, 0x0D, 0xFF}));
}

TEST(App, StartsIdleWithDefaults) {
    // Both reduce_motion values are run because the constructor passes it to ui; every other
    // default is expected to be the same either way.
    for (const bool reduce_motion : {false, true}) {
        SCOPED_TRACE(reduce_motion);
        test::AppHarness h(reduce_motion);
        const App& app = h.app;
        EXPECT_FALSE(app.playback().session);
        EXPECT_TRUE(app.playback().queue.entries().empty());
        EXPECT_EQ(app.playback().queue.current(), nullptr);
        EXPECT_EQ(app.playback().queue.rng_state(), PlayQueue::initial_rng);
        EXPECT_EQ(app.playback().volume, 1.0f);
        EXPECT_EQ(app.playback().speed, 1.0);
        EXPECT_EQ(app.playback().audio_settings, (AudioSettings{false, false, LevelMode::Track, 5, -14}));
        expect_clear_pixel(app.composer().layer_canvas());
        expect_clear_pixel(app.composer().frame_canvas());
        EXPECT_TRUE(app.ui.redraw);
        EXPECT_EQ(app.ui.reduce_motion, reduce_motion);
        EXPECT_TRUE(app.composer().layer_redraw());
        EXPECT_TRUE(app.composer().full_redraw());
        EXPECT_TRUE(app.persistence().resume_checked);
        EXPECT_FALSE(app.playback().next_entry);
        EXPECT_TRUE(app.host_requests.empty());
        // The factory is handed over as a shared_ptr, so playback must hold the very pointer the
        // harness made.
        EXPECT_EQ(app.playback().factory, h.decoders);
        EXPECT_EQ(app.app_settings, AppSettings{});
        EXPECT_FALSE(app.started());
    }
}

// queue_changed always resets next_entry, but it resets the session's prepared next only when
// handover_started is false, so the one row with the hand-over begun keeps it.
TEST(App, QueueChangedDropsThePreparedItemUnlessTheHandOverBegan) {
    struct Row {
        const char* name;
        bool with_session;
        bool handover_started;
        bool next_kept;
    };
    for (const Row row : {Row{"no session", false, false, false}, Row{"prepared next", true, false, false},
                          Row{"hand-over begun", true, true, true}}) {
        SCOPED_TRACE(row.name);
        test::AppHarness h;
        if (row.with_session) {
            h.open("wav/sine-s16.wav");
            auto next = host::open_media(MediaPath{test::testdata("wav/sine-s16.wav")});
            ASSERT_TRUE(next.has_value());
            // The same file is prepared as the next item under entry id 7, the id that next_entry
            // is given below.
            h.app.playback().session->prepare_next(std::move(*next), 7, std::nullopt);
            ASSERT_TRUE(h.app.playback().session->next);
            h.app.playback().session->handover_started = row.handover_started;
        }
        h.app.playback().next_entry = 7;
        h.app.queue_changed();
        EXPECT_FALSE(h.app.playback().next_entry);
        if (row.with_session) {
            EXPECT_EQ(h.app.playback().session->next.has_value(), row.next_kept);
        }
    }
}

// The expiry is the time passed in plus the message lifetime: 1'000'000 + 1'400'000 = 2'400'000. A
// second message replaces the text and counts again from its own time: 1'500'000 + 1'400'000 =
// 2'900'000.
TEST(App, ShowMessageSetsTheToastForOnePointFourSeconds) {
    test::AppHarness h;
    h.app.ui.redraw = false;
    h.app.show_message("first", 1'000'000);
    EXPECT_EQ(h.app.ui.toast, "first");
    EXPECT_EQ(h.app.ui.toast_expiry, 2'400'000);
    EXPECT_TRUE(h.app.ui.redraw);
    h.app.show_message("second", 1'500'000);
    EXPECT_EQ(h.app.ui.toast, "second");
    EXPECT_EQ(h.app.ui.toast_expiry, 2'900'000);
}

// show_setting_message returns early unless panel_mode is Closed, so once open_audio_panel has run
// the toast stays empty.
TEST(App, SettingMessagesStayHiddenWhileTheAudioPanelIsOpen) {
    test::AppHarness h;
    h.app.show_setting_message("Crossfade on", 10);
    EXPECT_EQ(h.app.ui.toast, "Crossfade on");
    h.app.ui.toast.reset();
    h.app.ui.open_audio_panel();
    h.app.show_setting_message("Crossfade off", 20);
    EXPECT_FALSE(h.app.ui.toast);
}

// With no library, every lookup by library id gives nothing. queue_entry_title still answers: a
// known queue id gives that entry's title, and an unknown id falls back to media_name.
TEST(App, WithoutALibraryNothingIsKnownOfLibraryIds) {
    test::AppHarness h;
    EXPECT_FALSE(h.app.library_path(1));
    const uint32_t id = h.app.playback().queue.push("/music/a.flac", "A", 1);
    EXPECT_FALSE(h.app.library_loudness(*h.app.playback().queue.entry(id)));
    EXPECT_FALSE(h.app.is_short_library_song(60'000'000, false));
    EXPECT_EQ(h.app.queue_entry_title(id), "A");
    h.app.media_name = "playing.mp3";
    EXPECT_EQ(h.app.queue_entry_title(id + 1), "playing.mp3");
}

}  // namespace
}  // namespace slx

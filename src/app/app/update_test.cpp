/*
 * Checks the App's once-a-frame update through a test harness that owns a host (storage folder,
 * window size, presented-frame counter, capture buffer, frame sink) and the App. Each test builds
 * a fresh harness, seeds stored records or the queue, runs one or more frames, then inspects what
 * was written to storage, what the composer holds and what reached the host. `settle` gives a
 * baseline of frames presented once drawing stops, and later frames are checked against it to
 * prove a change did or did not cause a redraw. The theme test changes global theme state and puts
 * the builtin theme and a scale of 1 back before it ends.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/queue_snapshot.hpp"
#include "app/settings_item.hpp"
#include "testing/app_harness.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

// Lists the file names in the harness storage folder, so a test can see exactly which records a
// frame wrote.
std::vector<std::string> stored_files(const test::AppHarness& h) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(h.folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so sorting makes the vector comparison in the
    // tests deterministic.
    std::ranges::sort(names);
    return names;
}

// Frames until the App draws nothing more; answers the frames presented.
uint64_t settle(test::AppHarness& h) {
    // Stops after 400 frames; if the count is still rising by then, a failure is recorded and the
    // current count is returned instead.
    for (int i = 0; i < 400; ++i) {
        const uint64_t before = h.host.frames_presented;
        h.frame();
        // An unchanged counter means this frame presented nothing, so `before` is also the count
        // after it.
        if (h.host.frames_presented == before) return before;
    }
    ADD_FAILURE() << "the App kept drawing";
    return h.host.frames_presented;
}

// With empty storage, one frame writes only the setup record, keeps default settings and no saved
// theme, marks the queue as restored though it is empty, and presents exactly one frame.
TEST(AppUpdate, AFirstRunWritesOnlyTheSetupRecord) {
    test::AppHarness h;
    h.frame();
    // The expected name is built with storage::file_name so the test follows the key-to-file
    // mapping rather than a literal.
    EXPECT_EQ(stored_files(h), std::vector<std::string>{storage::file_name("settings/setup")});
    EXPECT_TRUE(h.app.first_frame_done);
    EXPECT_TRUE(h.app.setup.first_run);
    EXPECT_FALSE(h.app.dialogs().saved_theme);
    EXPECT_EQ(h.app.playback().audio_settings, AudioSettings{});
    EXPECT_EQ(h.app.app_settings, AppSettings{});
    EXPECT_TRUE(h.app.persistence().queue_restored);
    EXPECT_TRUE(h.app.playback().queue.entries().empty());
    EXPECT_EQ(h.host.frames_presented, 1u);
}

// The stored text asks for radius 7, and after loading the scale reads 2.0, the clamped value.
TEST(AppUpdate, AStoredThemeIsInstalledWithItsRadiusClamped) {
    test::AppHarness h;
    Theme theme = Theme::builtin();
    theme.name = "Wide corners";
    theme.radius = 2.0f;
    std::string text = theme.to_text();
    // A scale beyond what drawing takes.
    const auto at = text.find("radius");
    ASSERT_NE(at, std::string::npos);
    // Replaces the whole radius line, up to but not including its newline, so the rest of the
    // theme text still parses.
    text.replace(at, text.find('\n', at) - at, "radius=7");
    settings_item::write(h.host.storage, "settings/theme", text);
    h.frame();
    // Printing the text shows what was written if the theme was not picked up.
    ASSERT_TRUE(h.app.dialogs().saved_theme) << text;
    EXPECT_EQ(h.app.dialogs().saved_theme->name, "Wide corners");
    EXPECT_EQ(theme::radius_scale(), 2.0f);
    // Puts the global theme and radius scale back so later tests in the process start from the
    // builtin theme.
    theme::install(Theme::builtin());
    theme::set_radius_scale(1.0f);
}

// The stored queue holds an "old" entry, but an item pushed and played before the first frame
// takes its place: after the frame the queue has one entry and the snapshot on disk names
// sine-s16.wav.
TEST(AppUpdate, FilesHandedOverBeforeTheFirstFrameWin) {
    test::AppHarness h;
    QueueSnapshot stored;
    stored.entries = {{"old", test::testdata("app/long.flac"), std::nullopt}};
    storage::write_atomic(h.host.storage, "library/queue", queue_snapshot::encode(stored));
    const uint32_t id = h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "sine-s16.wav", std::nullopt);
    h.app.play_queue_item(h.host, id);
    h.frame();
    ASSERT_EQ(h.app.playback().queue.entries().size(), 1u);
    const auto bytes = storage::read(h.host.storage, "library/queue");
    ASSERT_TRUE(bytes);
    const auto written = queue_snapshot::decode(*bytes);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->entries.size(), 1u);
    EXPECT_EQ(written->entries[0].title, "sine-s16.wav");
}

// A stored setup asking for the player face with no stored queue ends on the library face; two
// frames are run before checking.
TEST(AppUpdate, AStoredPlayerFaceWithoutAQueueTurnsToTheLibrary) {
    test::AppHarness h;
    SetupState setup;
    setup.face = Face::Player;
    settings_item::write(h.host.storage, "settings/setup", setup::to_text(setup));
    h.frame();
    h.frame();
    EXPECT_FALSE(h.app.setup.library_when_restored);
    EXPECT_EQ(h.app.setup.face, Face::Library);
    EXPECT_EQ(h.app.ui.lib.face, LibFace::Library);
}

// At 0×0 both canvases are still made 1×1 and the composer publishes, yet nothing is presented or
// captured. At 40×30 the sink gets 40×30×4 = 4800 RGBA bytes once, and the capture buffer equals
// the frame canvas.
TEST(AppUpdate, AZeroSizedWindowDrawsButHandsNothingOver) {
    test::AppHarness h;
    h.host.width = 0;
    h.host.height = 0;
    h.host.capture = true;
    h.frame();
    EXPECT_EQ(h.app.composer().frame_canvas().width(), 1u);
    EXPECT_EQ(h.app.composer().layer_canvas().height(), 1u);
    EXPECT_TRUE(h.app.composer().published());
    EXPECT_EQ(h.host.frames_presented, 0u);
    EXPECT_TRUE(h.host.capture_buffer.empty());

    h.host.width = 40;
    h.host.height = 30;
    int sunk = 0;
    h.host.frame_sink = [&](std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
        EXPECT_EQ(rgba.size(), size_t{width} * height * 4);
        ++sunk;
    };
    h.frame();
    EXPECT_EQ(h.host.frames_presented, 1u);
    EXPECT_EQ(sunk, 1);
    EXPECT_EQ(h.host.capture_buffer.size(), 40u * 30u * 4u);
    EXPECT_EQ(h.host.capture_buffer, std::vector<uint8_t>(h.app.composer().frame_canvas().pixels().begin(),
                                                          h.app.composer().frame_canvas().pixels().end()));
}

// A layer drawn straight into the frame leaves the layer canvas unmade
// until a later frame keeps the layer there.
TEST(AppUpdate, TheLayerCanvasIsMadeWhenFirstDrawnInto) {
    // After the first frame the layer is stale and still 1 pixel wide.
    test::AppHarness h;
    h.frame();
    EXPECT_TRUE(h.app.composer().layer_stale());
    EXPECT_EQ(h.app.composer().layer_canvas().width(), 1u);
    // Forces the second frame to draw, after which the layer canvas is window-sized and no longer
    // stale.
    h.app.ui.redraw = true;
    h.frame();
    EXPECT_FALSE(h.app.composer().layer_stale());
    EXPECT_EQ(h.app.composer().layer_canvas().width(), h.host.width);
    EXPECT_EQ(h.app.composer().layer_canvas().height(), h.host.height);
}

// A paused item: only the shown time can change, in 50 ms steps on the
// player face with its controls up and in 250 ms steps on the library face.
TEST(AppUpdate, ThePositionRedrawsOnlyWhenTheShownTimeChanges) {
    // Each row holds a position inside the same shown step as 1'000'000 µs and one that starts the
    // next step. Player, 50 ms steps: 1'040'000 shows the same time as 1'000'000, while 1'050'000
    // does not. Library, 250 ms steps: 1'240'000 shows the same time, while 1'250'000 does not.
    const struct {
        bool library;
        int64_t same;
        int64_t next;
    } rows[] = {{false, 1'040'000, 1'050'000}, {true, 1'240'000, 1'250'000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library ? "library" : "player");
        test::AppHarness h;
        h.app.play_queue_item(h.host,
                              h.app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt));
        // Seeking waits until the resume check is done; the test fails if frame_until gives up
        // first.
        ASSERT_TRUE(h.frame_until([&] { return h.app.persistence().resume_checked; }));
        h.app.handle_command(h.host, cmd::SetLibraryMode{row.library}, h.host.now_us());
        // Seeks and then pauses at the host's current time, so the position stays where it was
        // put.
        const auto hold_at = [&](int64_t position) {
            h.app.playback().session->seek(position);
            h.app.playback().session->pause(h.host.now_us());
        };
        hold_at(1'000'000);
        const uint64_t drawn = settle(h);
        // The 50 ms rule applies with the controls up, so they must still be showing after
        // settling.
        ASSERT_GT(h.app.ui.controls_visibility, 0.01f);
        hold_at(row.same);
        h.frame();
        // A position in the same shown step draws no new frame.
        EXPECT_EQ(h.host.frames_presented, drawn);
        hold_at(row.next);
        h.frame();
        EXPECT_EQ(h.host.frames_presented, drawn + 1);
    }
}

// Controls count as hidden because the last input is set 3 s back; the test then checks that
// playback moves on while nothing is presented.
TEST(AppUpdate, WithTheControlsHiddenThePositionNeverRedraws) {
    test::AppHarness h(true);
    h.app.play_queue_item(h.host,
                          h.app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt));
    ASSERT_TRUE(h.frame_until([&] { return h.app.now_playing.state == PlaybackState::Playing; }));
    // An audio item opens on Now playing; B turns to the player.
    h.app.handle_command(h.host, cmd::ToggleLibrary{}, h.host.now_us());
    ASSERT_EQ(h.app.ui.lib.face, LibFace::Player);
    h.app.ui.last_input = h.host.now_us() - 3'000'000;
    const uint64_t drawn = settle(h);
    EXPECT_EQ(h.app.ui.controls_visibility, 0.0f);
    const int64_t position = h.app.now_playing.position;
    for (int i = 0; i < 30; ++i) h.frame();
    // A gain of at least 250 ms crosses a shown step on either face, so a frame would be drawn if
    // the position still counted with the controls hidden.
    EXPECT_GE(h.app.now_playing.position - position, 250'000);
    EXPECT_EQ(h.host.frames_presented, drawn);
}

// With the controls hidden, a new video picture is presented as the layer canvas itself and the
// frame canvas stays untouched. With the controls up, the frame canvas is drawn over a copy and
// presented instead.
TEST(AppUpdate, APlayingVideoAloneIsPresentedFromTheLayer) {
    test::AppHarness h(true);
    h.host.capture = true;
    // Opened as a file is, so the video picks the player face.
    h.app.pick_screen = true;
    h.app.play_queue_item(h.host,
                          h.app.playback().queue.push(test::testdata("av1/yuv420p8.webm"), "v.webm", std::nullopt));
    // Opening a video can take longer than audio, so up to 300 frames are allowed.
    ASSERT_TRUE(h.frame_until([&] { return h.app.now_playing.state == PlaybackState::Playing; }, 300));
    ASSERT_EQ(h.app.ui.lib.face, LibFace::Player);
    h.app.ui.last_input = h.host.now_us() - 3'000'000;
    const auto layer = [&] {
        return std::vector<uint8_t>(h.app.composer().layer_canvas().pixels().begin(),
                                    h.app.composer().layer_canvas().pixels().end());
    };
    const auto frame = [&] {
        return std::vector<uint8_t>(h.app.composer().frame_canvas().pixels().begin(),
                                    h.app.composer().frame_canvas().pixels().end());
    };
    h.frame();
    ASSERT_EQ(h.app.ui.controls_visibility, 0.0f);
    // A new picture while nothing is over it: the layer goes out as it is.
    const std::vector<uint8_t> before = frame();
    const uint64_t presented = h.host.frames_presented;
    const uint64_t serial = h.host.picture.serial;
    // Waits up to 20 frames for the host picture serial to change, which marks a new picture.
    ASSERT_TRUE(h.frame_until([&] { return h.host.picture.serial != serial; }, 20));
    // Prints any toast so a playback error is visible on failure.
    ASSERT_EQ(h.app.now_playing.state, PlaybackState::Playing) << h.app.ui.toast.value_or("");
    EXPECT_EQ(h.host.frames_presented, presented + 1);
    EXPECT_EQ(h.host.capture_buffer, layer());
    EXPECT_EQ(frame(), before);

    // With the controls up the screen is drawn over a copy.
    h.app.ui.last_input = h.host.now_us();
    // Input at the current time brings the controls back up for this frame.
    h.frame();
    EXPECT_GT(h.app.ui.controls_visibility, 0.01f);
    EXPECT_EQ(h.host.capture_buffer, frame());
    EXPECT_NE(frame(), layer());
}

}  // namespace
}  // namespace slx

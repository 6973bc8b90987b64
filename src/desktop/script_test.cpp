/*
 * Tests the scripted-run machinery: parsing key names and timed presses, releasing presses as
 * elapsed time passes, deciding when a run is set up, sampling playback each frame through tick,
 * saving screenshots, and formatting the JSON report. Most tests build a ScriptedRun with
 * run_with, then call take_presses or tick with chosen elapsed seconds and check the run's fields.
 * The Tick fixture roots a HostState in a temporary folder, so screenshots are written there.
 * Report tests either look for single lines in format_report's text or compare the whole text
 * against a stored golden file.
 */
#include "desktop/script.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "host/host_state.hpp"
#include "testing/app_harness.hpp"
#include "testing/core_support.hpp"
#include "testing/png_read.hpp"
#include "testing/temp_folder.hpp"

namespace slx::script {
namespace {

// Builds a run with only its presses parsed and every other field left at its default, so tests
// can reach take_presses and tick without going through setup.
ScriptedRun run_with(const std::vector<Press>& presses) {
    ScriptedRun run;
    run.presses = parse_presses(presses);
    return run;
}

// Each row pairs a text with the expected key and modifiers, or none when parsing must fail.
// Letter case is kept ("B" against "f"), while modifier names and named keys match in any case. A
// lone "+" and the second "+" of "ctrl++" are the plus key, not a separator.
TEST(Script, ParseKey) {
    const Modifiers none;
    const Modifiers ctrl_shift{.shift = true, .ctrl = true};
    const struct {
        std::string_view text;
        std::optional<std::pair<Key, Modifiers>> key;
    } rows[] = {
        {"Ctrl+Shift+F", std::pair{Key::character(U'F'), ctrl_shift}},
        {"shift+ctrl+f", std::pair{Key::character(U'f'), ctrl_shift}},
        {"B", std::pair{Key::character(U'B'), none}},
        {"é", std::pair{Key::character(U'é'), none}},
        {"ctrl+é", std::pair{Key::character(U'é'), Modifiers{.ctrl = true}}},
        {"ctrl+shift+", std::nullopt},
        {"SPACE", std::pair{Key(Key::Kind::Space), none}},
        {"return", std::pair{Key(Key::Kind::Enter), none}},
        {"Esc", std::pair{Key(Key::Kind::Escape), none}},
        {"alt+left", std::pair{Key(Key::Kind::ArrowLeft), Modifiers{.alt = true}}},
        {"PageDown", std::pair{Key::named("PageDown"), none}},
        {"tab", std::pair{Key::named("Tab"), none}},
        {"+", std::pair{Key::character(U'+'), none}},
        {"ctrl++", std::pair{Key::character(U'+'), Modifiers{.ctrl = true}}},
        {"", std::nullopt},
        {"ctrl+", std::nullopt},
        {"foo", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto key = parse_key(row.text);
        // ASSERT stops on a mismatch in presence, so the dereferences below never touch an empty
        // optional.
        ASSERT_EQ(key.has_value(), row.key.has_value()) << row.text;
        if (!key) continue;
        // Each check streams the row's text so that a failure names its case.
        EXPECT_TRUE(key->first == row.key->first) << row.text;
        EXPECT_EQ(key->second, row.key->second) << row.text;
    }
}

TEST(Script, PressesComeInTimeOrderAsPressAndRelease) {
    // "foo" and "ctrl+" do not parse and are dropped, which leaves b at 2 and a and c at 1.
    ScriptedRun run = run_with({{2, "b"}, {1, "a"}, {1, "foo"}, {1, "c"}, {3, "ctrl+"}});
    ASSERT_EQ(run.presses.size(), 3u);
    // The earliest press is due at 1.0, so 0.99 takes nothing.
    EXPECT_TRUE(take_presses(run, 0.99).empty());
    // A press is due at exactly its own time. Each press yields a KeyPressed and then a
    // KeyReleased, so two presses give four events.
    const auto first = take_presses(run, 1.0);
    ASSERT_EQ(first.size(), 4u);  // a, then c: equal times keep the command line's order
    EXPECT_TRUE(std::get<input::KeyPressed>(first[0]).key == Key::character(U'a'));
    EXPECT_TRUE(std::get<input::KeyReleased>(first[1]).key == Key::character(U'a'));
    EXPECT_TRUE(std::get<input::KeyPressed>(first[2]).key == Key::character(U'c'));
    // Scripted presses are not marked as key repeats.
    EXPECT_FALSE(std::get<input::KeyPressed>(first[2]).repeat);
    // Taking at 5 releases the last press, b, as two events, and this empties the queue.
    EXPECT_EQ(take_presses(run, 5).size(), 2u);
    EXPECT_TRUE(run.presses.empty());
}

TEST(Script, PressTimes) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A NaN time would sort first and, never due, hold back every press after it.
    ScriptedRun run = run_with({{std::nan(""), "a"}, {inf, "b"}, {1e308, "c"}, {-1, "d"}, {-inf, "e"}, {0.5, "f"}});
    // The NaN press is dropped while parsing, so five of the six remain.
    ASSERT_EQ(run.presses.size(), 5u);
    const auto at_start = take_presses(run, 0);
    // At 0, e at -inf and d at -1 are due: two presses make four events, and e comes first because
    // it sorts earlier.
    ASSERT_EQ(at_start.size(), 4u);
    EXPECT_TRUE(std::get<input::KeyPressed>(at_start[0]).key == Key::character(U'e'));
    EXPECT_TRUE(std::get<input::KeyPressed>(at_start[2]).key == Key::character(U'd'));
    // f at 0.5 is due at exactly 0.5.
    EXPECT_EQ(take_presses(run, 0.5).size(), 2u);
    // c at 1e308 is still ahead of 1e300.
    EXPECT_TRUE(take_presses(run, 1e300).empty());
    // Elapsed time is finite: a press at +inf never comes.
    EXPECT_EQ(take_presses(run, std::numeric_limits<double>::max()).size(), 2u);
    // Only b, at +inf, stays queued.
    EXPECT_EQ(run.presses.size(), 1u);
}

TEST(Script, TenThousandPresses) {
    std::vector<Press> presses;
    // The times cycle through 0.00 to 0.99 in steps of 0.01, with a hundred presses at each,
    // alternating x and space.
    for (int i = 0; i < 10'000; ++i) presses.push_back({(i % 100) * 0.01, i % 2 ? "space" : "x"});
    ScriptedRun run = run_with(std::move(presses));
    EXPECT_EQ(take_presses(run, 0.495).size(), 10'000u);  // 50 times of 100 presses, each a press and a release
    // The other 5000 presses, due at 0.50 to 0.99, all come by 2.
    EXPECT_EQ(take_presses(run, 2).size(), 10'000u);
    EXPECT_TRUE(run.presses.empty());
}

// A screenshot time and the paused flag alone script nothing, so setup gives none. Each lambda
// then sets one field that does script a run, and the resulting run must still carry the
// screenshot time of 2.
TEST(Script, SetupOnlyWhenSomethingIsScripted) {
    CommandLine line;
    line.screenshot_after = 2;
    line.paused = true;
    EXPECT_FALSE(setup(line, {}).has_value());
    // The unary + turns each capture-less lambda into a plain function pointer, so the braced list
    // has one element type for the range loop.
    for (auto set : {+[](CommandLine& l) { l.exit_after = 1; }, +[](CommandLine& l) { l.screenshot = "s.png"; },
                     +[](CommandLine& l) { l.report = "r.json"; },
                     +[](CommandLine& l) {
                         // A press that fails to parse still makes the run scripted.
                         l.presses = {{1, "foo"}};
                     }}) {
        // Each case copies the base line, so exactly one field differs from it.
        CommandLine scripted = line;
        set(scripted);
        const auto run = setup(scripted, {});
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->screenshot_after, 2.0);
    }
}

TEST(Script, ElapsedNeverNegative) {
    ScriptedRun run = run_with({});
    // A start 10 s after the clock's epoch. A reading at 9 s comes before it and gives 0, not -1,
    // and 12.25 s gives 2.25.
    run.started = MonotonicClock::Instant(std::chrono::seconds(10));
    EXPECT_EQ(elapsed(run, MonotonicClock::Instant(std::chrono::seconds(9))), 0.0);
    EXPECT_DOUBLE_EQ(elapsed(run, MonotonicClock::Instant(std::chrono::milliseconds(12'250))), 2.25);
}

// Members are built in declaration order, so folder exists before host is constructed from its
// path.
class Tick : public ::testing::Test {
protected:
    test::TempFolder folder;
    HostState host{folder.path()};
    ScriptedRun run = run_with({});
};

// A sample pairs the position with the time it was read at, not with the
// frame's end: drawing a frame on a busy machine can take tens of
// milliseconds, and a late first sample made a steady clock look fast.
TEST_F(Tick, SamplesAndPositions) {
    using enum PlaybackState;
    // Each frame gives a state, a position in microseconds, the time that position was read, and
    // the frame's end time passed to tick. The expected samples skip positions below one second
    // (400'000 and 999'999) and the Paused frame. They start at the Playing frame at 1'000'000,
    // even though it is listed after the Paused one.
    const struct {
        PlaybackState state;
        int64_t position;
        double read_at;
        double frame_end;
    } frames[] = {
        {Opening, 0, 0.1, 0.1},          {Playing, 400'000, 0.5, 0.52},
        {Playing, 999'999, 1.1, 1.11},   {Paused, 1'500'000, 1.6, 1.6},
        {Playing, 1'000'000, 1.2, 1.28}, {Playing, 2'100'000, 2.3, 2.31},
        {Ended, 3'000'000, 3.2, 3.2},    {Idle, 0, 3.3, 3.3},
    };
    // No exit time is set, so tick returns false on every frame.
    for (const auto& f : frames) EXPECT_FALSE(tick(run, {f.state, f.position, f.read_at}, host, f.frame_end));
    EXPECT_TRUE(run.saw_playing);
    EXPECT_TRUE(run.saw_ended);
    // The highest position, 3'000'000, comes from the Ended frame.
    EXPECT_EQ(run.max_position_us, 3'000'000);
    ASSERT_TRUE(run.first_sample && run.last_sample);
    EXPECT_EQ(run.first_sample->position_us, 1'000'000);
    // The sample keeps read_at (1.2), not frame_end (1.28).
    EXPECT_EQ(run.first_sample->elapsed_secs, 1.2);
    EXPECT_EQ(run.last_sample->position_us, 2'100'000);
    EXPECT_EQ(run.last_sample->elapsed_secs, 2.3);
    ReportValues v;
    v.first_sample = run.first_sample;
    v.last_sample = run.last_sample;
    // Position advanced 2'100'000 - 1'000'000 = 1.1 s over 2.3 - 1.2 = 1.1 s of elapsed time,
    // which prints as a ratio of 1.0000 over a span of 1.100 s.
    EXPECT_NE(format_report(v).find("\"clock_ratio\": 1.0000,\n  \"clock_span_s\": 1.100,"), std::string::npos);
}

TEST_F(Tick, BelowOneSecondOfPositionNoSamples) {
    // Positions advance 19 ms per 20 ms frame and stop at 49 * 19'000 = 931'000 µs, so position
    // never reaches one second.
    for (int i = 0; i < 50; ++i) tick(run, {PlaybackState::Playing, i * 19'000, i * 0.02}, host, i * 0.02);
    EXPECT_TRUE(run.saw_playing);
    EXPECT_FALSE(run.first_sample.has_value());
    ReportValues v;
    v.first_sample = run.first_sample;
    // With no samples the ratio is null and the span is 0.000.
    EXPECT_NE(format_report(v).find("\"clock_ratio\": null,\n  \"clock_span_s\": 0.000,"), std::string::npos);
}

// Builds a queue row with the three fields the tests read; the others keep their defaults.
QueueRow row(std::string title, uint32_t entry_id, bool current = false) {
    QueueRow r;
    r.title = std::move(title);
    r.entry_id = entry_id;
    r.current = current;
    return r;
}

// An entry is listed each time it becomes current, not once a frame.
TEST_F(Tick, PlayedEntriesInTheOrderTheyBecameCurrent) {
    const QueueRow a = row("A", 1), b = row("B", 2);
    // The current row goes A, A, none, B, B, A. The expected list holds each run of one entry
    // once, and lists A again when it returns after B.
    for (const QueueRow* row : {&a, &a, static_cast<const QueueRow*>(nullptr), &b, &b, &a})
        tick(run, {PlaybackState::Playing, 0, 1, row}, host, 1);
    EXPECT_EQ(run.played, (std::vector<std::string>{"A", "B", "A"}));
}

TEST(PlaybackView, TheCurrentRow) {
    NowPlaying np;
    np.state = PlaybackState::Paused;
    np.position = 5;
    // With no queue rows there is no current row.
    EXPECT_EQ(playback_view(np, 0.5).current, nullptr);
    np.queue_rows =
        SharedQueueRows(std::make_shared<std::vector<QueueRow>>(std::vector<QueueRow>{row("A", 1), row("B", 2, true)}));
    const PlaybackView view = playback_view(np, 0.5);
    EXPECT_EQ(view.state, PlaybackState::Paused);
    EXPECT_EQ(view.position_us, 5);
    // position_secs is the second argument passed through, not derived from the 5 µs position.
    EXPECT_EQ(view.position_secs, 0.5);
    ASSERT_NE(view.current, nullptr);
    EXPECT_EQ(view.current->title, "B");
}

TEST_F(Tick, ExitTimeAndVideoSize) {
    run.exit_after = 3;
    // Just before exit_after, tick returns false; at 3.0 it returns true.
    EXPECT_FALSE(tick(run, {}, host, 2.999));
    host.picture.width = 320;
    host.picture.height = 180;
    EXPECT_TRUE(tick(run, {}, host, 3.0));
    host.picture.width = 0;
    // A width of 0 later does not replace the recorded 320 x 180.
    tick(run, {}, host, 3.1);
    EXPECT_EQ(run.video_width, 320u);
    EXPECT_EQ(run.video_height, 180u);
    // A NaN exit time never triggers, even at 1e300.
    run.exit_after = std::nan("");
    EXPECT_FALSE(tick(run, {}, host, 1e300));
}

TEST_F(Tick, ScreenshotOnceAtItsTime) {
    run.screenshot = folder.path() + "/shot.png";
    run.screenshot_after = 1;
    host.width = 2;
    host.height = 1;
    // Two RGBA pixels for a 2 x 1 host. The PNG keeps only RGB, so the 255 alpha bytes are
    // dropped.
    host.capture_buffer = {10, 20, 30, 255, 40, 50, 60, 255};
    tick(run, {}, host, 0.9);
    // At 0.9, before screenshot_after, no file is written.
    EXPECT_FALSE(std::filesystem::exists(*run.screenshot));
    tick(run, {}, host, 1.0);
    const auto png = test::read_png_rgb(*run.screenshot);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 2u);
    EXPECT_EQ(png->rgb, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    std::filesystem::remove(*run.screenshot);
    // The first file was removed, and no second one appears at 2.0: the screenshot is taken once.
    tick(run, {}, host, 2.0);
    EXPECT_FALSE(std::filesystem::exists(*run.screenshot));
}

TEST_F(Tick, ScreenshotFailures) {
    host.width = 2;
    host.height = 1;
    const std::string dir = folder.path();
    // A directory under the target's name makes the write fail.
    std::filesystem::create_directory(dir + "/folder.png");
    // A 2 x 1 RGBA picture needs 8 bytes, so buffers of 4 or 0 bytes count as no picture. Write
    // failures report the path and the system's error text.
    const struct {
        std::string path;
        size_t bytes;
        std::string message;
    } cases[] = {
        {dir + "/a.png", 4, "solvane: no picture to save yet\n"},  // resized after the last capture
        {dir + "/a.png", 0, "solvane: no picture to save yet\n"},
        {dir + "/folder.png", 8, "solvane: could not write " + dir + "/folder.png: Is a directory (os error 21)\n"},
        {dir + "/missing/a.png", 8,
         "solvane: could not write " + dir + "/missing/a.png: No such file or directory (os error 2)\n"},
    };
    for (const auto& c : cases) {
        // A new run for each case, so no state carries over between cases.
        ScriptedRun shot = run_with({});
        shot.screenshot = c.path;
        host.capture_buffer.assign(c.bytes, 0);
        ::testing::internal::CaptureStderr();
        screenshot(shot, host);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.path;
        // Even a failed save marks the screenshot as taken.
        EXPECT_TRUE(shot.screenshot_taken);
    }
}

TEST(Script, JsonString) {
    const struct {
        std::string_view text;
        std::string_view json;
    } rows[] = {
        {"a \"b\"\nc\\d\x01 é", "\"a \\\"b\\\"\\u000ac\\\\d\\u0001 é\""},
        {"", "\"\""},
        {std::string_view("\0\x1f\x7f", 3), "\"\\u0000\\u001f\x7f\""},
        {"bad \xff tag \xc3", "\"bad \uFFFD tag \uFFFD\""},
    };
    for (const auto& row : rows) EXPECT_EQ(json_string(row.text), row.json) << row.text;
}

TEST(Script, ReportLayout) {
    ReportValues v;
    // State 4 prints as "Playing", as the check on the report's start shows.
    v.state = 4;
    v.saw_playing = true;
    v.position_us = 2'999'999;
    v.max_position_us = 3'000'000;
    v.duration_us = 3'000'000;
    v.first_sample = ClockSample{1.5, 1'000'000};
    v.last_sample = ClockSample{3.5, 3'000'000};
    v.title = "Tone \"A\"\n";
    v.queue_len = 1;
    v.window_width = 1280;
    v.window_height = 720;
    v.audio_backend = "none";
    v.library_roots = {"/m", "/v"};
    v.dialog = "Settings";
    const std::string report = format_report(v);
    // The layout has a fixed count of 42 line feeds, so adding or dropping a field changes this
    // count.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 42);
    EXPECT_TRUE(report.starts_with("{\n  \"version\": \"1.0.0-rc9.1\",\n  \"state\": \"Playing\",\n"));
    // 2'999'999 µs prints as 2999 ms. (3'000'000 - 1'000'000) µs over 3.5 - 1.5 s gives a ratio of
    // 1.0000 over a span of 2.000. Unset fields appear with defaults such as video_size [0, 0], a
    // window scale of 1.00 and target_lufs -14.
    for (const std::string_view line :
         {"  \"position_ms\": 2999,\n", "  \"duration_ms\": 3000,\n", "  \"clock_ratio\": 1.0000,\n",
          "  \"clock_span_s\": 2.000,\n", "  \"title\": \"Tone \\\"A\\\"\\u000a\",\n", "  \"video_size\": [0, 0],\n",
          "  \"window\": [1280, 720, 1.00],\n", "  \"library_roots\": [\"/m\", \"/v\"],\n",
          "  \"dialog\": \"Settings\",\n", "  \"target_lufs\": -14,\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    // The report ends with the level mode, the up-next and played lists, and a final line feed.
    EXPECT_TRUE(report.ends_with("  \"level_mode\": \"track\",\n  \"up_next\": [],\n  \"played\": []\n}\n"));
}

// Every line of the contract, with values that tell the fields apart.
TEST(Script, ReportGolden) {
    ReportValues v;
    v.state = 5;
    v.saw_playing = true;
    v.saw_ended = true;
    v.position_us = 2'999'999;
    v.max_position_us = 2'990'000;
    v.duration_us = 3'000'000;
    // These samples give a ratio just under 1 over a span near 1.99 s.
    v.first_sample = ClockSample{1.0265, 1'000'123};
    v.last_sample = ClockSample{3.0181, 2'990'456};
    // The title mixes a quote, a tab and an invalid byte to exercise both escaping and
    // replacement.
    v.title = "tone \"3s\"\t\xff";
    v.artist = "Band\\Name";
    v.queue_len = 2;
    v.video_frames = 61;
    v.video_width = 320;
    v.video_height = 180;
    v.frames_presented = 412;
    v.window_width = 1280;
    v.window_height = 720;
    v.window_scale = 1.25;
    v.audio_backend = "alsa:default";
    v.audio_frames_written = 144'000;
    v.audio_frames_played = 143'040;
    v.audio_failed = true;
    v.media_controls = true;
    v.library_mode = true;
    v.fullscreen = true;
    v.library_tracks = 12;
    v.library_albums = 3;
    v.library_videos = 4;
    v.library_playable_tracks = 11;
    v.library_playable_videos = 2;
    v.library_roots_connected = 1;
    v.library_roots = {"/home/u/Music", "/media/\xc3x"};
    v.dialog = "Settings";
    v.dialog_labels = {"Show tooltips", "Theme\u2026", "Close \"X\""};
    v.first_run = true;
    v.crossfade = true;
    v.crossfade_secs = 7;
    v.auto_level = true;
    v.target_lufs = -23;
    v.album_level = true;
    v.up_next = {"Solstice", "\"Idle\""};
    v.played = {"Nyár", "Solstice"};
    // The whole text is compared, so any change in spacing, order or number formatting fails.
    const auto golden = test::read_testdata("desktop/report-golden.json");
    EXPECT_EQ(format_report(v), std::string(golden.begin(), golden.end()));
}

TEST(Script, ReportWithoutSamples) {
    ReportValues v;
    const std::string report = format_report(v);
    for (const std::string_view line :
         {"  \"state\": \"Idle\",\n", "  \"duration_ms\": -1,\n", "  \"clock_ratio\": null,\n",
          "  \"clock_span_s\": 0.000,\n", "  \"library_roots\": [],\n", "  \"dialog\": null,\n",
          "  \"dialog_labels\": [],\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    // Samples less than a second apart give no ratio but their span.
    v.first_sample = ClockSample{1.0, 1'000'000};
    v.last_sample = ClockSample{1.5, 1'400'000};
    // The samples are 0.5 s apart, under one second, so the ratio is null while the span shows
    // 0.500.
    EXPECT_NE(format_report(v).find("\"clock_ratio\": null,\n  \"clock_span_s\": 0.500,"), std::string::npos);
}

}  // namespace
}  // namespace slx::script

namespace slx::script {
namespace {

TEST(ScriptReport, LibraryLinesCountTheApplicationsLibrary) {
    test::AppHarness h;
    Library& lib = h.app.library;
    // Two roots, only the first marked true, which the report counts as the one connected root.
    lib.roots = {{"dir:/m", "/home/u/Music", true}, {"dir:/v", "/media/v", false}};
    for (uint32_t id = 1; id <= 3; ++id) {
        Track t;
        t.id = id;
        t.path = "a" + std::to_string(id) + ".flac";
        t.album = "X";
        // Track 3 is unreadable and is left out of the track count. Only track 1 has a file path,
        // and it is the one playable track.
        t.unreadable = id == 3;
        t.file_path = id == 1 ? "/home/u/Music/a1.flac" : "";
        lib.tracks.push_back(t);
    }
    // The index is rebuilt after the tracks change, before the report reads the library.
    lib.rebuild_index();
    const ReportValues v = report_values(ScriptedRun{}, h.app, h.host);
    EXPECT_EQ(v.library_tracks, 2u);
    EXPECT_EQ(v.library_albums, 1u);
    EXPECT_EQ(v.library_videos, 0u);
    EXPECT_EQ(v.library_playable_tracks, 1u);
    EXPECT_EQ(v.library_playable_videos, 0u);
    EXPECT_EQ(v.library_roots_connected, 1u);
    // Roots are reported by their second field, in the order given.
    EXPECT_EQ(v.library_roots, (std::vector<std::string>{"/home/u/Music", "/media/v"}));
}

TEST(ScriptReport, DialogLabelsListTheRowsThenTheButtons) {
    test::AppHarness h;
    // With no dialog open the list is empty.
    EXPECT_EQ(report_values(ScriptedRun{}, h.app, h.host).dialog_labels, std::vector<std::string>{});
    DialogModel model;
    model.title = "Settings";
    // The single row is listed before both buttons, each by its first field.
    model.buttons = {{"Theme\u2026"}, {"Close", true}};
    model.rows = {{"Show tooltips", "", true}};
    h.app.now_playing.dialog = model;
    EXPECT_EQ(report_values(ScriptedRun{}, h.app, h.host).dialog_labels,
              (std::vector<std::string>{"Show tooltips", "Theme\u2026", "Close"}));
}

}  // namespace
}  // namespace slx::script

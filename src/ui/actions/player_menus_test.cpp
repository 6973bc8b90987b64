/*
 * Checks the menu builders by flattening each MenuRow into a comparable Row, which holds the
 * label, key text, command and flags, and whose submenu field records only whether a submenu is
 * present. The helpers sub, cmd_row, tick and heading build the expected rows. The fixtures
 * nothing_open, paused_video and queue_of supply records for the cases. The tests cover the whole
 * player menu, one submenu each, the speed tolerance, the queue and chapter windows including
 * extreme positions and starts, and the tracks popup's separators.
 */
#include "ui/actions/player_menus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace slx::actions {
namespace {

// One row as a table line: what the user sees and what it runs.
struct Row {
    // The comparable form of one MenuRow; the submenu's own rows are checked separately through
    // submenu_of.
    std::string label;
    std::string key_text;
    std::optional<Command> command;
    bool enabled = true;
    bool ticked = false;
    bool separator = false;
    bool compact = false;
    bool submenu = false;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of rows.
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    // The command is printed as its index() value, or -1 when absent, so gtest failure messages
    // show which command differs.
    return os << '"' << r.label << "\" [" << r.key_text << "] cmd=" << (r.command ? int(r.command->index()) : -1)
              << " en=" << r.enabled << " tick=" << r.ticked << " sep=" << r.separator << " compact=" << r.compact
              << " sub=" << r.submenu;
}

// Copies each field that player_menus sets, turning check_mark into ticked and a non-empty submenu
// into true.
std::vector<Row> table(const std::vector<MenuRow>& rows) {
    std::vector<Row> out;
    for (const MenuRow& r : rows) {
        out.push_back(
            {r.label, r.key_text, r.command, r.enabled, r.check_mark, r.separator, r.compact, !r.submenu.empty()});
    }
    return out;
}

// Expected submenu row: no key text and no command, never ticked.
Row sub(std::string label, bool enabled = true, bool separator = false) {
    return {std::move(label), "", std::nullopt, enabled, false, separator, false, true};
}
// Expected command row, not compact and without a submenu; keys must match the key_text output
// exactly.
Row cmd_row(std::string label, std::string keys, Command c, bool enabled = true, bool separator = false) {
    return {std::move(label), std::move(keys), c, enabled, false, separator};
}
// Expected choice row: no key text and always enabled.
Row tick(std::string label, Command c, bool ticked, bool separator = false) {
    return {std::move(label), "", c, true, ticked, separator};
}
// Expected heading: disabled and compact, as heading_row makes them.
Row heading(std::string label, bool separator = false) {
    return {std::move(label), "", std::nullopt, false, false, separator, true};
}

// Looks up a submenu by its label. A missing label records a failure and returns an empty static
// list, so the test goes on and the later comparison fails as well.
const std::vector<MenuRow>& submenu_of(const std::vector<MenuRow>& rows, std::string_view label) {
    for (const MenuRow& r : rows) {
        if (r.label == label) return r.submenu;
    }
    static const std::vector<MenuRow> none;
    ADD_FAILURE() << "no row " << label;
    return none;
}

NowPlaying nothing_open() {
    NowPlaying np;
    // 2 is neither of the two values that add an app-menu row, so the expected menu can end at
    // Settings.
    np.offer_state.app_menu_entry = 2;  // does not apply
    return np;
}

// A paused video with chapters, loop point A, full screen, a library
// favourite, and the update check, app-menu entry and quit offered.
NowPlaying paused_video() {
    // The position of 61 s lies in the second chapter, which starts at 60 s. Audio track 2 makes
    // "Deutsch" the ticked track.
    NowPlaying np;
    np.state = PlaybackState::Paused;
    np.has_video = true;
    np.speed = 1.0f;
    np.loop_a = 2'000'000;
    np.fullscreen = true;
    np.library_id = 7;
    np.favorite = true;
    np.muted = true;
    np.chapters = {{"Intro", 0}, {"", 60'000'000}, {"End", 125'000'000}};
    np.position = 61'000'000;
    np.audio_tracks = {{"English", 1}, {"Deutsch", 2}};
    np.audio_track = 2;
    np.subtitle_tracks = {{"English (SDH)", 3}};
    np.offer_state = {.update_check_offered = 1, .tag_editing_offered = 1, .quit_offered = 1, .app_menu_entry = 1};
    return np;
}

// Entries are titled "Track i" with id 100 + i, and only index `current` is flagged current.
std::shared_ptr<const std::vector<QueueRow>> queue_of(size_t n, std::optional<size_t> current) {
    auto rows = std::make_shared<std::vector<QueueRow>>(n);
    for (size_t i = 0; i < n; ++i) {
        (*rows)[i].title = "Track " + std::to_string(i);
        (*rows)[i].entry_id = uint32_t(100 + i);
        (*rows)[i].current = current == i;
    }
    return rows;
}

TEST(PlayerMenu, NothingOpen) {
    // Idle disables Play, Seek, loop, speed, track and subtitle submenus, while Volume, Audio
    // effects and Playlist stay enabled. Favourites are disabled since the record has no library
    // id.
    const std::vector<MenuRow> rows = player_menu(nothing_open());
    EXPECT_EQ(table(rows), (std::vector<Row>{
                               cmd_row("Open file…", "O", cmd::OpenFile{}),
                               cmd_row("Play", "Space / K", cmd::PlayPause{}, false, true),
                               sub("Seek", false),
                               sub("A-B loop", false),
                               sub("Speed", false),
                               sub("Volume"),
                               sub("Audio effects"),
                               sub("Audio track", false, true),
                               sub("Subtitles", false),
                               sub("Chapters", false),
                               cmd_row("Library", "B", cmd::ToggleLibrary{}, true, true),
                               cmd_row("Visualizer", "V", cmd::ToggleVisualizer{}),
                               cmd_row("Show playlist", "Q", cmd::ShowQueue{}),
                               sub("Playlist"),
                               cmd_row("Add to favorites", "Ctrl+F", cmd::ToggleFavorite{}, false),
                               cmd_row("Fullscreen", "F", cmd::ToggleFullscreen{}, true, true),
                               cmd_row("Keyboard shortcuts", "H / ?", cmd::ShowHelp{}, true, true),
                               cmd_row("Settings…", "Ctrl+,", cmd::OpenSettings{}),
                           }));
    // The Chapters submenu still exists, only its two step rows, disabled.
    EXPECT_EQ(table(submenu_of(rows, "Chapters")),
              (std::vector<Row>{cmd_row("Next chapter", "Page Down", cmd::ChapterStep{1}, false),
                                cmd_row("Previous chapter", "Page Up", cmd::ChapterStep{-1}, false)}));
    // Only the two step rows are checked here; the queue rows after them are covered by the
    // QueueMenu tests.
    const std::vector<Row> playlist = table(submenu_of(rows, "Playlist"));
    ASSERT_GE(playlist.size(), 2u);
    EXPECT_EQ(playlist[0], cmd_row("Next", "N", cmd::Next{}, false));
    EXPECT_EQ(playlist[1], cmd_row("Previous", "P", cmd::Previous{}, false));
    EXPECT_EQ(
        table(submenu_of(rows, "Volume")),
        (std::vector<Row>{cmd_row("Louder", "Up", cmd::VolumeStep{5}), cmd_row("Quieter", "Down", cmd::VolumeStep{-5}),
                          cmd_row("Mute", "M", cmd::ToggleMute{}, true, true)}));
    // With no audio tracks, the submenu holds only the disabled placeholder, which still shows its
    // key text.
    EXPECT_EQ(table(submenu_of(rows, "Audio track")),
              (std::vector<Row>{cmd_row("No audio tracks", "A", cmd::NextAudioTrack{}, false)}));
}

TEST(PlayerMenu, PausedVideoWithEverythingOffered) {
    const NowPlaying np = paused_video();
    // Paused is not playing, so the row still reads "Play" but is enabled. The update row has a
    // separator, and the app-menu row below it has none.
    const std::vector<MenuRow> rows = player_menu(np);
    EXPECT_EQ(table(rows), (std::vector<Row>{
                               cmd_row("Open file…", "O", cmd::OpenFile{}),
                               cmd_row("Play", "Space / K", cmd::PlayPause{}, true, true),
                               sub("Seek"),
                               sub("A-B loop"),
                               sub("Speed"),
                               sub("Volume"),
                               sub("Audio effects"),
                               sub("Audio track", true, true),
                               sub("Subtitles"),
                               sub("Chapters"),
                               cmd_row("Library", "B", cmd::ToggleLibrary{}, true, true),
                               cmd_row("Visualizer", "V", cmd::ToggleVisualizer{}),
                               cmd_row("Show playlist", "Q", cmd::ShowQueue{}),
                               sub("Playlist"),
                               cmd_row("Remove from favorites", "Ctrl+F", cmd::ToggleFavorite{}),
                               cmd_row("Leave fullscreen", "F", cmd::ToggleFullscreen{}, true, true),
                               cmd_row("Keyboard shortcuts", "H / ?", cmd::ShowHelp{}, true, true),
                               cmd_row("Settings…", "Ctrl+,", cmd::OpenSettings{}),
                               cmd_row("Check for updates…", "", cmd::CheckForUpdates{}, true, true),
                               cmd_row("Remove from the app menu", "", cmd::ToggleAppMenuEntry{}),
                               cmd_row("Quit", "Ctrl+Q", cmd::Quit{}, true, true),
                           }));

    EXPECT_EQ(table(submenu_of(rows, "Seek")), (std::vector<Row>{
                                                   cmd_row("Back 5 s", "Left", cmd::SeekBy{-5000}),
                                                   cmd_row("Forward 5 s", "Right", cmd::SeekBy{5000}),
                                                   cmd_row("Back 10 s", "J", cmd::SeekBy{-10000}, true, true),
                                                   cmd_row("Forward 10 s", "L", cmd::SeekBy{10000}),
                                                   cmd_row("Back 30 s", "Shift+Left", cmd::SeekBy{-30000}, true, true),
                                                   cmd_row("Forward 30 s", "Shift+Right", cmd::SeekBy{30000}),
                                                   cmd_row("To start", "Home", cmd::JumpToStart{}, true, true),
                                                   cmd_row("To end", "End", cmd::JumpToEnd{}),
                                                   cmd_row("Next frame", ".", cmd::FrameStep{1}, true, true),
                                                   cmd_row("Previous frame", ",", cmd::FrameStep{-1}),
                                               }));
    EXPECT_EQ(
        table(submenu_of(rows, "A-B loop")),
        (std::vector<Row>{
            cmd_row("Loop: A set", "I", cmd::LoopMark{}), cmd_row("Set start (A)", "", cmd::LoopSetStart{}, true, true),
            cmd_row("Set end (B)", "", cmd::LoopSetEnd{}), cmd_row("Clear loop", "", cmd::LoopClear{}, true, true)}));
    EXPECT_EQ(table(submenu_of(rows, "Volume"))[2], cmd_row("Unmute", "M", cmd::ToggleMute{}, true, true));
    EXPECT_EQ(table(submenu_of(rows, "Audio track")),
              (std::vector<Row>{tick("English", cmd::SelectAudioTrack{1}, false),
                                tick("Deutsch", cmd::SelectAudioTrack{2}, true),
                                cmd_row("Next track", "A", cmd::NextAudioTrack{}, true, true)}));
    EXPECT_EQ(table(submenu_of(rows, "Subtitles")),
              (std::vector<Row>{tick("Off", cmd::SelectSubtitles{}, true),
                                tick("English (SDH)", cmd::SelectSubtitles{3}, false),
                                cmd_row("Next subtitle track", "S", cmd::NextSubtitles{}, true, true)}));
    // Position 61 s plus the 0.5 s lead passes 60 s but not 125 s, so the untitled second chapter
    // is ticked. 125 s formats as 2:05.
    EXPECT_EQ(table(submenu_of(rows, "Chapters")),
              (std::vector<Row>{cmd_row("Next chapter", "Page Down", cmd::ChapterStep{1}),
                                cmd_row("Previous chapter", "Page Up", cmd::ChapterStep{-1}),
                                tick("0:00  Intro", cmd::SeekTo{0}, false, true),
                                tick("Chapter 2", cmd::SeekTo{60'000'000}, true),
                                tick("2:05  End", cmd::SeekTo{125'000'000}, false)}));
    // Speed and Audio effects are compared against their builders directly, because their contents
    // have their own tests below.
    EXPECT_EQ(table(submenu_of(rows, "Speed")), table(speed_rows(np)));
    EXPECT_EQ(table(submenu_of(rows, "Audio effects")), table(audio_effects_menu(np)));
}

TEST(PlayerMenu, AppMenuRowAndItsSeparator) {
    NowPlaying np = nothing_open();
    np.offer_state.app_menu_entry = 0;
    std::vector<Row> rows = table(player_menu(np));
    // Without an update row, the app-menu row starts its group with a separator.
    EXPECT_EQ(rows.back(), cmd_row("Add to the app menu", "", cmd::ToggleAppMenuEntry{}, true, true));
    np.offer_state.update_check_offered = 1;
    rows = table(player_menu(np));
    // Once the update row is offered, the app-menu row follows it without a separator.
    EXPECT_EQ(rows.back(), cmd_row("Add to the app menu", "", cmd::ToggleAppMenuEntry{}));
    np.offer_state.app_menu_entry = 7;  // an unknown state counts as not applicable
    EXPECT_EQ(table(player_menu(np)).back().label, "Check for updates…");
}

TEST(PlayerMenu, LoopLabels) {
    NowPlaying np = paused_video();
    np.loop_b = 4'000'000;
    // A set B alone makes the label "Loop: on" here; A is also still set.
    EXPECT_EQ(loop_menu(np)[0].label, "Loop: on");
    np.loop_a.reset();
    np.loop_b.reset();
    EXPECT_EQ(loop_menu(np)[0].label, "Loop: off");
    // Row 3 is "Clear loop", disabled once A is unset.
    EXPECT_FALSE(loop_menu(np)[3].enabled);
}

TEST(PlayerMenu, SpeedTicks) {
    const std::vector<float> ladder = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 4.0f};
    const struct {
        float speed;
        std::optional<size_t> ticked;
    } cases[] = {{1.5f, 5},
                 {1.4999f, 5},
                 {1.3f, std::nullopt},
                 {0.25f, 0},
                 {4.0f, 7},
                 {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
                 {0.0f, std::nullopt},
                 {1e30f, std::nullopt}};
    for (const auto& c : cases) {
        NowPlaying np;
        np.speed = c.speed;
        const std::vector<MenuRow> rows = speed_rows(np);
        // 8 ladder rows plus Faster, Slower and Normal speed.
        ASSERT_EQ(rows.size(), 11u);
        for (size_t i = 0; i < ladder.size(); ++i) {
            EXPECT_EQ(rows[i].check_mark, c.ticked == i) << c.speed << " row " << i;
            EXPECT_EQ(rows[i].command, Command(cmd::SetSpeed{ladder[i]}));
            EXPECT_EQ(rows[i].key_text, "");
        }
        // Only Faster carries a separator, splitting the step rows from the ladder.
        EXPECT_EQ(table({rows[8], rows[9], rows[10]}),
                  (std::vector<Row>{cmd_row("Faster", "]", cmd::SpeedStep{1}, true, true),
                                    cmd_row("Slower", "[", cmd::SpeedStep{-1}),
                                    cmd_row("Normal speed", "\\", cmd::SpeedNormal{})}));
    }
}

TEST(PlayerMenu, AudioEffects) {
    NowPlaying np;
    np.crossfade = true;
    np.crossfade_secs = 4;
    np.target_lufs = -18;
    np.level_mode = 1;
    const std::vector<MenuRow> rows = audio_effects_menu(np);
    // Crossfade on yields SetCrossfade{false}; auto-level defaults to off here, yielding
    // SetAutoLevel{true}.
    EXPECT_EQ(table(rows), (std::vector<Row>{cmd_row("Audio settings…", "U", cmd::OpenAudioSettings{}),
                                             cmd_row("Crossfade: on", "", cmd::SetCrossfade{false}, true, true),
                                             sub("Crossfade length"),
                                             cmd_row("Auto-level: off", "", cmd::SetAutoLevel{true}, true, true),
                                             sub("Target level"), tick("Level each track", cmd::SetLevelMode{0}, false),
                                             tick("Level whole albums", cmd::SetLevelMode{1}, true)}));
    const std::vector<Row> lengths = table(rows[2].submenu);
    ASSERT_EQ(lengths.size(), 9u);
    EXPECT_EQ(lengths.front(), tick("2 s", cmd::SetCrossfadeSecs{2}, false));
    // Lengths start at 2 s, so index 2 is 4 s.
    EXPECT_EQ(lengths[2], tick("4 s", cmd::SetCrossfadeSecs{4}, true));
    EXPECT_EQ(lengths.back(), tick("10 s", cmd::SetCrossfadeSecs{10}, false));
    const std::vector<Row> targets = table(rows[4].submenu);
    ASSERT_EQ(targets.size(), 14u);
    EXPECT_EQ(targets.front(), tick("-10 LUFS", cmd::SetTargetLufs{-10}, false));
    // Targets count down from -10, so index 8 is -18.
    EXPECT_EQ(targets[8], tick("-18 LUFS", cmd::SetTargetLufs{-18}, true));
    EXPECT_EQ(targets.back(), tick("-23 LUFS", cmd::SetTargetLufs{-23}, false));
}

// The titles listed between the fixed rows, headings included.
std::vector<std::string> queue_window(const std::vector<MenuRow>& rows) {
    std::vector<std::string> labels;
    for (const MenuRow& r : rows) {
        if (r.label == "Add files…") break;
        labels.push_back(r.compact ? "[" + r.label + "]" : r.label);
    }
    return labels;
}

// The range from..to is inclusive; an empty heading text adds no heading entry.
std::vector<std::string> titles(std::string before, size_t from, size_t to, std::string after) {
    std::vector<std::string> out;
    if (!before.empty()) out.push_back("[" + before + "]");
    for (size_t i = from; i <= to; ++i) out.push_back("Track " + std::to_string(i));
    if (!after.empty()) out.push_back("[" + after + "]");
    return out;
}

TEST(QueueMenu, Windows) {
    const struct {
        size_t n;
        std::optional<size_t> current;
        std::vector<std::string> listed;
    } cases[] = {
        {20, 10, titles("6 earlier", 6, 17, "2 more")},
        {20, 0, titles("", 0, 11, "8 more")},
        {20, 19, titles("8 earlier", 8, 19, "")},
        {20, std::nullopt, titles("", 0, 11, "8 more")},
        {12, 11, titles("", 0, 11, "")},
        {100'000, 50'000, titles("49996 earlier", 49'996, 50'007, "49992 more")},
    };
    for (const auto& c : cases) {
        NowPlaying np;
        np.queue_rows = SharedQueueRows(queue_of(c.n, c.current));
        const std::vector<MenuRow> rows = queue_menu(np);
        EXPECT_EQ(queue_window(rows), c.listed) << c.n << " " << c.current.value_or(999);
        // Headings must match heading() exactly, and each play row must be ticked only for the
        // current entry's id, 100 + current.
        for (const MenuRow& r : rows) {
            if (r.compact) {
                EXPECT_EQ(table({r}), std::vector<Row>{heading(r.label)});
            } else if (const auto* play = std::get_if<cmd::PlayQueueEntry>(&*r.command)) {
                EXPECT_EQ(r.check_mark, c.current && play->entry_id == 100 + *c.current);
            }
        }
    }
}

TEST(QueueMenu, EmptyAndCurrentRows) {
    NowPlaying np;
    np.repeat = 2;
    np.shuffle = true;
    const std::vector<Row> fixed_empty{
        cmd_row("The playlist is empty", "", cmd::AddFilesToQueue{}, false),
        cmd_row("Add files…", "", cmd::AddFilesToQueue{}, true, true),
        cmd_row("Move current up", "", cmd::MoveQueueEntry{0, -1}, false),
        cmd_row("Move current down", "", cmd::MoveQueueEntry{0, 1}, false),
        cmd_row("Remove current", "", cmd::RemoveQueueEntry{0}, false),
        cmd_row("Clear playlist", "", cmd::ClearQueue{}, false),
        cmd_row("Repeat: one", "R", cmd::CycleRepeat{}, true, true),
        cmd_row("Shuffle: on", "Z", cmd::ToggleShuffle{}),
    };
    // A default record gives the empty placeholder, and repeat 2 reads "Repeat: one".
    EXPECT_EQ(table(queue_menu(np)), fixed_empty);

    np.queue_rows = SharedQueueRows(queue_of(3, 1));
    np.repeat = 1;
    np.shuffle = false;
    EXPECT_EQ(table(queue_menu(np)), (std::vector<Row>{
                                         tick("Track 0", cmd::PlayQueueEntry{100}, false),
                                         tick("Track 1", cmd::PlayQueueEntry{101}, true),
                                         tick("Track 2", cmd::PlayQueueEntry{102}, false),
                                         cmd_row("Add files…", "", cmd::AddFilesToQueue{}, true, true),
                                         cmd_row("Move current up", "", cmd::MoveQueueEntry{101, -1}),
                                         cmd_row("Move current down", "", cmd::MoveQueueEntry{101, 1}),
                                         cmd_row("Remove current", "", cmd::RemoveQueueEntry{101}),
                                         cmd_row("Clear playlist", "", cmd::ClearQueue{}),
                                         cmd_row("Repeat: all", "R", cmd::CycleRepeat{}, true, true),
                                         cmd_row("Shuffle: off", "Z", cmd::ToggleShuffle{}),
                                     }));

    // Nothing current: the current-entry rows carry id 0 and are disabled.
    np.queue_rows = SharedQueueRows(queue_of(3, std::nullopt));
    const std::vector<Row> rows = table(queue_menu(np));
    // With three entries and no headings, rows 0 to 2 are titles, so rows 4 to 6 are the
    // current-entry rows. Row 7, Clear, stays enabled because the queue is not empty.
    EXPECT_EQ(rows[4], cmd_row("Move current up", "", cmd::MoveQueueEntry{0, -1}, false));
    EXPECT_EQ(rows[6], cmd_row("Remove current", "", cmd::RemoveQueueEntry{0}, false));
    EXPECT_TRUE(rows[7].enabled);
}

TEST(QueueMenu, PlaylistSubmenuHasNoSeparators) {
    NowPlaying np = paused_video();
    // With 20 entries and current 10, the queue rows include separators and headings, so clearing
    // the separators is visible.
    np.queue_rows = SharedQueueRows(queue_of(20, 10));
    const std::vector<MenuRow> queue = queue_menu(np);
    const std::vector<MenuRow> playlist = submenu_of(player_menu(np), "Playlist");
    ASSERT_EQ(playlist.size(), queue.size() + 2);
    EXPECT_EQ(table({playlist[0], playlist[1]}),
              (std::vector<Row>{cmd_row("Next", "N", cmd::Next{}), cmd_row("Previous", "P", cmd::Previous{})}));
    for (size_t i = 0; i < queue.size(); ++i) {
        Row expected = table({queue[i]})[0];
        expected.separator = false;
        EXPECT_EQ(table({playlist[i + 2]})[0], expected);
    }
    // Confirms the queue itself had separators, so the loop above really checked that they were
    // cleared.
    EXPECT_TRUE(std::any_of(queue.begin(), queue.end(), [](const MenuRow& r) { return r.separator; }));
}

std::vector<Chapter> chapters(size_t n) {
    std::vector<Chapter> out;
    // Chapter i starts at i * 10 s in microseconds and is titled "Ci".
    for (size_t i = 0; i < n; ++i) out.push_back({"C" + std::to_string(i), int64_t(i) * 10'000'000});
    return out;
}

// The listed chapters' titles and the ticked one.
std::pair<std::vector<std::string>, std::string> chapter_window(const NowPlaying& np) {
    std::pair<std::vector<std::string>, std::string> out;
    const std::vector<MenuRow> rows = chapters_menu(np);
    for (size_t i = 2; i < rows.size(); ++i) {
        // Taking the text after the last space drops a "m:ss  " prefix; this relies on titles
        // without spaces.
        const std::string title = rows[i].label.substr(rows[i].label.rfind(' ') + 1);
        out.first.push_back(title);
        if (rows[i].check_mark) out.second = title;
        // The separator is expected only on the first listed chapter, just after the two step
        // rows.
        EXPECT_EQ(rows[i].separator, i == 2);
    }
    return out;
}

std::vector<std::string> chapter_names(size_t from, size_t to) {
    std::vector<std::string> out;
    for (size_t i = from; i <= to; ++i) out.push_back("C" + std::to_string(i));
    return out;
}

TEST(ChaptersMenu, WindowAndCurrentChapter) {
    NowPlaying np;
    np.chapters = chapters(30);
    // 205 s is in chapter 20, which starts at 200 s; window_start gives 20 - 4 = 16, listing C16
    // to C27.
    np.position = 205'000'000;  // in chapter 20
    EXPECT_EQ(chapter_window(np), std::pair(chapter_names(16, 27), std::string("C20")));
    // 209.7 s plus 0.5 s reaches 210 s, the start of chapter 21.
    np.position = 209'700'000;  // 0.3 s before chapter 21
    EXPECT_EQ(chapter_window(np).second, "C21");
    // 209.4 s plus 0.5 s gives 209.9 s, still short of chapter 21.
    np.position = 209'400'000;  // 0.6 s before: still chapter 20
    EXPECT_EQ(chapter_window(np).second, "C20");
    // The limit is -4.5 s, below every start, so the fallback index 0 is used.
    np.position = -5'000'000;  // before every chapter but the lead: the first
    EXPECT_EQ(chapter_window(np), std::pair(chapter_names(0, 11), std::string("C0")));

    np.chapters = chapters(10'000);
    np.position = std::numeric_limits<int64_t>::max();  // the lead saturates instead of wrapping
    // The last chapter starts at 99990 s; the window is held at 10000 - 12 = 9988.
    EXPECT_EQ(chapter_window(np), std::pair(chapter_names(9'988, 9'999), std::string("C9999")));
}

TEST(ChaptersMenu, LabelsAndHostileStarts) {
    NowPlaying np;
    np.chapters = chapters(6);
    np.chapters[4].title.clear();
    np.chapters[0].start = std::numeric_limits<int64_t>::min();
    np.chapters[1].start = std::numeric_limits<int64_t>::max();
    np.chapters[2].start = -3;
    np.position = 0;
    const std::vector<MenuRow> rows = chapters_menu(np);
    // Two step rows plus all six chapters, since 6 is below the window size.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[2].label, "0:00  C0");
    // The label clamps the minimum start to 0:00, but the seek command keeps the original value.
    EXPECT_EQ(rows[2].command, Command(cmd::SeekTo{std::numeric_limits<int64_t>::min()}));
    EXPECT_EQ(rows[4].label, "0:00  C2");
    // Chapter index 4 has no title, so it is numbered from 1 as "Chapter 5".
    EXPECT_EQ(rows[6].label, "Chapter 5");
    // Scanning from the end at limit 0.5 s: C5, C4 and C3 start at 30 s or later, so C2 at -3 is
    // the one chosen.
    EXPECT_TRUE(rows[4].check_mark);  // the last one starting by the position
}

TEST(TracksMenu, HeadingsAndSeparators) {
    const std::vector<MenuRow> rows = tracks_menu(paused_video());
    // tracks_menu clears the separator "Next track" had in audio_track_rows and gives one to the
    // Subtitles heading instead.
    EXPECT_EQ(table(rows), (std::vector<Row>{
                               heading("Audio"),
                               tick("English", cmd::SelectAudioTrack{1}, false),
                               tick("Deutsch", cmd::SelectAudioTrack{2}, true),
                               cmd_row("Next track", "A", cmd::NextAudioTrack{}),
                               heading("Subtitles", true),
                               tick("Off", cmd::SelectSubtitles{}, true),
                               tick("English (SDH)", cmd::SelectSubtitles{3}, false),
                               cmd_row("Next subtitle track", "S", cmd::NextSubtitles{}),
                           }));
    // A record with no tracks keeps the disabled placeholder right after the Audio heading.
    EXPECT_EQ(table(tracks_menu(NowPlaying{}))[1], cmd_row("No audio tracks", "A", cmd::NextAudioTrack{}, false));
}

}  // namespace
}  // namespace slx::actions

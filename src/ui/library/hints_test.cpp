/*
 * Checks the library hints over a frame drawn headless. HintScene builds a two-track library, a
 * NowPlaying and a canvas. Each test sets state, calls draw so the drawn geometry, view rows and
 * visible rows exist, then asks library_hint or hint_target. The table test pins every element's
 * key text and sentence byte for byte on a fresh scene per case. The others cover the visualizer
 * and rail, stale targets, volume rounding, keyboard against pointer targets, silencing states,
 * and the rest delay driven through UiState::tick.
 */
#include "ui/library/hints.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "testing/library_tracks.hpp"
#include "ui/actions/hint_texts.hpp"
#include "ui/library/draw.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// A library face drawn headless; the table below makes one per case.
struct HintScene {
    UiState ui{false};
    Canvas canvas;
    // Track 1 has an artist and track 2 an empty one, so the cases can expect both "One by Artist
    // A" and "Two by Unknown Artist", and the album tile "Alpha by Artist A".
    Library lib = test::library_with({
        {.id = 1, .path = "a/1.flac", .title = "One", .artist = "Artist A", .album = "Alpha", .duration = 3'000'000},
        {.id = 2, .path = "b/2.mp3", .title = "Two", .artist = "", .album = "Bravo", .duration = 3'000'000},
    });
    NowPlaying np;
    // Passed to the draw context on every draw; the cases leave it empty.
    std::map<uint32_t, float> progress;

    // Selects the library face so draw lays out the library and fills its geometry.
    HintScene() { ui.lib.face = LibFace::Library; }

    // Viewport and canvas take the same size at scale 1. Every hint lookup reads what this leaves
    // in drawn_geometry and visible_rows, so each test draws before asking.
    void draw(uint32_t w = 1280, uint32_t h = 720) {
        ui.set_viewport(w, h, 1);
        canvas.resize(w, h);
        LibDrawContext ctx(lib, progress);
        lib_ui::draw(ui, canvas, np, ctx);
    }
    std::optional<Tooltip> hint(const LibHit& target) { return lib_ui::library_hint(ui, target, np, lib); }

    // Row i gets i + 1 and is marked current when i equals current. up_next gets the numbers from
    // current + 2 up to the count: two titles with current 0 give {2}. A current past the list,
    // such as 5 for a single title, leaves up_next empty.
    void queue(std::vector<std::string> titles, size_t current) {
        std::vector<QueueRow> rows;
        for (uint32_t i = 0; i < titles.size(); ++i)
            rows.push_back({titles[i], "", false, 0, 0, 0, i + 1, i == current});
        np.up_next.clear();
        for (uint32_t id = uint32_t(current) + 2; id <= titles.size(); ++id) np.up_next.push_back(id);
        np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
    }
    // A playing track 1 with a one-item queue, which the seek, volume, now-playing card and
    // up-next cases set up before drawing.
    void loaded() {
        np.state = PlaybackState::Playing;
        np.duration = 3'000'000;
        np.title = "One";
        np.library_id = 1;
        queue({"One"}, 0);
    }
    // Playlist 7, "Mix": its first item names track 1 and reads "One", while its second names no
    // track and falls back to its file name "gone.mp3".
    void add_playlist() {
        Playlist p{7, "Mix", {}};
        p.items.push_back({"a/1.flac", std::nullopt, std::nullopt, 1});
        p.items.push_back({"/x/gone.mp3", std::nullopt, std::nullopt, std::nullopt});
        lib.playlists.push_back(std::move(p));
    }
    // Video 9, "Clip", for the video row and the Videos header cases.
    void add_video() {
        VideoEntry video;
        video.id = 9;
        video.path = "v/clip.webm";
        video.title = "Clip";
        video.duration = 2'000'000;
        lib.videos.push_back(video);
    }
};

// Joins the gtest fixture with the scene so the later tests can call draw and hint directly.
struct Hints : ::testing::Test, HintScene {};

// Every row of the hint table, byte for byte, over a frame drawn in the
// state the element needs.
TEST_F(Hints, EveryElementSaysItsHint) {
    // One row of the table: a label for failures, the state to build, the target, and the exact
    // key and sentence expected.
    struct Case {
        const char* what;
        std::function<void(HintScene&)> setup;
        LibHit target;
        std::string key;
        std::string text;
    };
    // Returns a setup that only switches to section s.
    const auto section = [](LibSection s) { return [s](HintScene& f) { f.ui.lib.show_section(f.ui, s); }; };
    // Returns a setup that runs before first, as add_playlist must for playlist 7 to exist, then
    // opens the item.
    const auto open = [](OpenItemKind kind, uint32_t id, std::function<void(HintScene&)> before = {}) {
        return [=](HintScene& f) {
            if (before) before(f);
            f.ui.lib.open_item(f.ui, kind, id);
        };
    };
    const auto none = [](HintScene&) {};
    const auto videos = [](HintScene& f) {
        f.add_video();
        f.ui.lib.show_section(f.ui, LibSection::Videos);
    };
    // Albums are found by name because their ids come from how the library was built.
    const auto album_page = [](HintScene& f) {
        for (const Album& a : f.lib.albums)
            if (a.name == "Alpha") f.ui.lib.open_item(f.ui, OpenItemKind::Album, a.id);
    };
    // Action numbers of label buttons follow the tables in hints.cpp. The empty-library panel
    // cases use actions 10 and 11 on a library emptied before drawing.
    const std::vector<Case> cases = {
        {"library switch", none, {HitKind::ModeSwitch, 1}, "B", "Show the library."},
        {"player switch", none, {HitKind::ModeSwitch, 0}, "B", "Show the player: the picture and its controls."},
        {"add folder",
         none,
         {HitKind::AddFolder},
         "",
         "Add a folder of music or videos to your library. Files stay where they are."},
        {"settings",
         none,
         {HitKind::Settings},
         "Ctrl+,",
         "Settings: theme, audio, visualizer, tooltips, updates and more."},
        {"about", none, {HitKind::About}, "F1", "About Solvane: who made it, the version, the links and the licenses."},
        {"folder",
         none,
         {HitKind::FolderRow, 0, 0},
         "",
         "/m. Right-click to scan it again or take it out of the library."},
        {"search",
         none,
         {HitKind::SearchBox},
         "/",
         "Type to search albums, artists, songs and videos. Accents and case do not matter."},
        {"search clear", none, {HitKind::SearchClear}, "Esc", "Clear the search."},
        {"sort", section(LibSection::Tracks), {HitKind::SortButton}, "", "Choose how the songs are ordered."},
        {"column title",
         section(LibSection::Tracks),
         {HitKind::Column, 0},
         "",
         "Sort by title. Click again to reverse."},
        {"column artist",
         section(LibSection::Tracks),
         {HitKind::Column, 1},
         "",
         "Sort by artist. Click again to reverse."},
        {"column album",
         section(LibSection::Tracks),
         {HitKind::Column, 2},
         "",
         "Sort by album. Click again to reverse."},
        {"column length",
         section(LibSection::Tracks),
         {HitKind::Column, 3},
         "",
         "Sort by length. Click again to reverse."},
        {"back", album_page, {HitKind::BackButton}, "Backspace", "Go back to where you were."},
        {"album tile",
         none,
         {HitKind::Row, 0, 0},
         "",
         "Alpha by Artist A. Click to open, double-click to play. Right-click for more, E edits the tags."},
        {"album play", none, {HitKind::RowPlay, 0, 0}, "Enter", "Play the album Alpha by Artist A."},
        {"artist",
         section(LibSection::Artists),
         {HitKind::Row, 0, 0},
         "",
         "Artist A. Click to see their albums. Right-click for more."},
        {"track",
         section(LibSection::Tracks),
         {HitKind::Row, 0, 0},
         "Enter",
         "One by Artist A. Double-click to play. Ctrl+F hearts it, E edits its tags, right-click for more."},
        {"track without artist",
         section(LibSection::Tracks),
         {HitKind::Row, 0, 1},
         "Enter",
         "Two by Unknown Artist. Double-click to play. Ctrl+F hearts it, E edits its tags, right-click for more."},
        {"track play", section(LibSection::Tracks), {HitKind::RowPlay, 0, 0}, "Enter", "Play One by Artist A."},
        {"heart off",
         section(LibSection::Tracks),
         {HitKind::RowHeart, 0, 0},
         "Ctrl+F",
         "Add One by Artist A to your favorites."},
        {"heart on",
         [](HintScene& f) {
             // Track 1 is hearted before the section is shown, so the row heart offers removal.
             f.lib.set_favorite(1, true);
             f.ui.lib.show_section(f.ui, LibSection::Tracks);
         },
         {HitKind::RowHeart, 0, 0},
         "Ctrl+F",
         "Remove One by Artist A from your favorites."},
        {"video",
         videos,
         {HitKind::Row, 0, 0},
         "Enter",
         "Clip. Double-click to play. Ctrl+F hearts it, right-click for more."},
        {"queue entry",
         [](HintScene& f) {
             // A current of 5 is past the single title, so the Queue row's entry is found with no
             // up-next.
             f.queue({"Queued"}, 5);
             f.ui.lib.show_section(f.ui, LibSection::Queue);
         },
         {HitKind::Row, 0, 0},
         "Enter",
         "Queued. Double-click to play it now, drag to move it, Delete takes it out."},
        {"playlist",
         [](HintScene& f) {
             f.add_playlist();
             f.ui.lib.show_section(f.ui, LibSection::Playlists);
         },
         {HitKind::Row, 0, 0},
         "",
         "Mix. Click to open it, right-click to rename, export or delete it."},
        {"playlist item",
         open(OpenItemKind::Playlist, 7, [](HintScene& f) { f.add_playlist(); }),
         {HitKind::Row, 0, 0},
         "Enter",
         "One. Double-click to play from here, drag to move it, Delete takes it out."},
        {"missing playlist item",
         open(OpenItemKind::Playlist, 7, [](HintScene& f) { f.add_playlist(); }),
         {HitKind::Row, 0, 1},
         "Enter",
         "gone.mp3. Double-click to play from here, drag to move it, Delete takes it out."},
        {"scrollbar",
         none,
         {HitKind::Scrollbar},
         "",
         "Scroll the list. The mouse wheel and Page Up and Page Down do it too."},
        {"album page play", album_page, {HitKind::LabelButton, 0}, "Enter", "Play from the first song."},
        {"album page shuffle", album_page, {HitKind::LabelButton, 1}, "", "Play in a random order."},
        {"album page queue", album_page, {HitKind::LabelButton, 2}, "Shift+Enter", "Add to the end of the queue."},
        {"album page hearts",
         album_page,
         {HitKind::LabelButton, 3},
         "",
         "Heart every song here, or take the hearts off if they all have one."},
        {"playlist page M3U8",
         open(OpenItemKind::Playlist, 7, [](HintScene& f) { f.add_playlist(); }),
         {HitKind::LabelButton, 4},
         "",
         "Save this playlist as an M3U8 file."},
        {"playlist page PLS",
         open(OpenItemKind::Playlist, 7, [](HintScene& f) { f.add_playlist(); }),
         {HitKind::LabelButton, 5},
         "",
         "Save this playlist as a PLS file."},
        {"playlist page rename",
         open(OpenItemKind::Playlist, 7, [](HintScene& f) { f.add_playlist(); }),
         {HitKind::LabelButton, 6},
         "",
         "Give this playlist another name."},
        {"playlist page delete",
         open(OpenItemKind::Playlist, 7, [](HintScene& f) { f.add_playlist(); }),
         {HitKind::LabelButton, 7},
         "",
         "Delete this playlist. The songs stay in your library."},
        {"albums shuffle", none, {HitKind::LabelButton, 0}, "", "Shuffle every song in your library and play."},
        {"tracks shuffle",
         section(LibSection::Tracks),
         {HitKind::LabelButton, 0},
         "",
         "Shuffle every song in your library and play."},
        {"videos as list", videos, {HitKind::LabelButton, 0}, "", "Show the videos as a list or as posters."},
        {"videos order",
         videos,
         {HitKind::LabelButton, 1},
         "",
         "Change the order: by title, newest first, longest first, most played or last played."},
        {"favorites play",
         [](HintScene& f) {
             // A favorite is set first so the Favorites header has content to play.
             f.lib.set_favorite(1, true);
             f.ui.lib.show_section(f.ui, LibSection::Favorites);
         },
         {HitKind::LabelButton, 0},
         "",
         "Play every favorite, songs first, from the top."},
        {"favorites shuffle",
         [](HintScene& f) {
             f.lib.set_favorite(1, true);
             f.ui.lib.show_section(f.ui, LibSection::Favorites);
         },
         {HitKind::LabelButton, 1},
         "",
         "Play every favorite in a random order."},
        {"history clear",
         [](HintScene& f) {
             // A recorded play gives the History section something to forget.
             f.lib.record_play(1, 1'000'000, 60'000, true);
             f.ui.lib.show_section(f.ui, LibSection::History);
         },
         {HitKind::LabelButton, 0},
         "",
         "Forget every play. Your library, favorites and playlists stay."},
        {"new playlist", section(LibSection::Playlists), {HitKind::LabelButton, 0}, "", "Make a new, empty playlist."},
        {"import playlist",
         section(LibSection::Playlists),
         {HitKind::LabelButton, 1},
         "",
         "Import an M3U, M3U8 or PLS playlist file."},
        {"queue clear",
         [](HintScene& f) {
             f.queue({"Queued"}, 0);
             f.ui.lib.show_section(f.ui, LibSection::Queue);
         },
         {HitKind::LabelButton, 0},
         "",
         "Empty the queue."},
        {"queue save",
         [](HintScene& f) {
             f.queue({"Queued"}, 0);
             f.ui.lib.show_section(f.ui, LibSection::Queue);
         },
         {HitKind::LabelButton, 1},
         "",
         "Save the queue as a playlist."},
        {"about licenses",
         section(LibSection::About),
         {HitKind::LabelButton, 2},
         "",
         "Save the licenses of everything Solvane is made of."},
        {"about website",
         [](HintScene& f) {
             // Set before About is shown; the website and social cases use it, and the licenses
             // case at action 2 runs without it.
             f.np.offer_state.links_offered = 1;
             f.ui.lib.show_section(f.ui, LibSection::About);
         },
         {HitKind::LabelButton, 0},
         "",
         "Open the Solvane website in your browser."},
        {"about social",
         [](HintScene& f) {
             f.np.offer_state.links_offered = 1;
             f.ui.lib.show_section(f.ui, LibSection::About);
         },
         {HitKind::LabelButton, 1},
         "",
         "Open Solvane's page on Mastodon in your browser."},
        {"browse albums",
         section(LibSection::NowPlaying),
         {HitKind::LabelButton, 0},
         "",
         "Go and pick an album to play."},
        {"empty add folder",
         [](HintScene& f) { f.lib = Library(); },
         {HitKind::LabelButton, 10},
         "",
         "Add a folder of music or videos to your library. Files stay where they are."},
        {"empty open files",
         [](HintScene& f) { f.lib = Library(); },
         {HitKind::LabelButton, 11},
         "",
         "Open a file to play without adding it to the library."},
        {"now playing card",
         [](HintScene& f) { f.loaded(); },
         {HitKind::NowPlayingCard},
         "6",
         "Open the now-playing screen."},
        {"seek",
         [](HintScene& f) { f.loaded(); },
         {HitKind::SeekSlider},
         "Left / Right",
         "Seek: click or drag along the bar. Left and Right jump 5 seconds, with Shift 30."},
        {"volume",
         [](HintScene& f) {
             f.loaded();
             f.np.volume = 1;
         },
         {HitKind::VolumeSlider},
         "Up / Down",
         "Volume 100%. Drag it, scroll over it, or use Up and Down."},
        {"up next",
         [](HintScene& f) {
             f.loaded();
             f.queue({"One", "Two"}, 0);
             f.ui.lib.show_section(f.ui, LibSection::NowPlaying);
         },
         {HitKind::UpNextRow, 0, 0},
         "Enter",
         "Play this item next."},
        {"prompt confirm",
         [](HintScene& f) { f.ui.lib.prompt_playlist_name(f.ui, {}); },
         {HitKind::PromptConfirm},
         "Enter",
         "Go ahead with this name."},
        {"prompt cancel",
         [](HintScene& f) { f.ui.lib.prompt_playlist_name(f.ui, {}); },
         {HitKind::PromptCancel},
         "Esc",
         "Close without changing anything."},
    };
    // Each case builds a fresh scene so no state leaks between cases, then draws before asking for
    // the hint.
    for (const Case& c : cases) {
        HintScene f;
        c.setup(f);
        f.draw();
        const std::optional<Tooltip> tip = f.hint(c.target);
        // A missing hint is reported by the case's label and the loop moves on, so one failure
        // does not hide the rest.
        if (!tip) {
            ADD_FAILURE() << c.what;
            continue;
        }
        EXPECT_EQ(tip->key_hint, c.key) << c.what;
        EXPECT_EQ(tip->text, c.text) << c.what;
        // A hint must also anchor on a drawn rectangle, not an empty one.
        EXPECT_GT(tip->anchor.width, 0) << c.what;
    }
}

TEST_F(Hints, VisualizerControlsAndTheRail) {
    // The Visualizer section is drawn so its controls exist in the geometry.
    ui.lib.show_section(ui, LibSection::Visualizer);
    draw();
    struct Case {
        uint8_t code;
        bool cycling;
        std::string key, text;
    };
    for (const Case& c : {
             Case{0, false, "Left", "The previous effect."},
             Case{1, false, "Right", "The next effect."},
             Case{2, false, "C", "The next colour scheme."},
             Case{3, false, "T", "Show or hide the title and artist over the picture."},
             Case{4, false, "Enter", "Pause or resume the animation."},
             Case{5, false, "Shift+V", "Change the effect by itself, in the order and every so often as Settings say."},
             Case{5, true, "Shift+V", "The effect changes by itself. Click to stop. Order and time are in Settings."},
         }) {
        // Only code 5 reads viz_cycle; toggling it picks the second sentence.
        np.viz_cycle = c.cycling;
        const std::optional<Tooltip> tip = hint({HitKind::VizControl, c.code});
        ASSERT_TRUE(tip) << int(c.code);
        EXPECT_EQ(tip->key_hint, c.key);
        EXPECT_EQ(tip->text, c.text);
    }
    // Code 6 is past the control table.
    EXPECT_FALSE(hint({HitKind::VizControl, 6}));

    // The rail and the bar's controls speak with the shared texts.
    ui.lib.show_section(ui, LibSection::Albums);
    draw();
    // The expected rail text comes from the same shared blurbs, so the two cannot drift apart.
    const actions::HintText blurb = actions::section_blurbs(uint8_t(LibSection::Tracks));
    const std::optional<Tooltip> rail = hint({HitKind::RailEntry, uint8_t(LibSection::Tracks)});
    ASSERT_TRUE(rail);
    EXPECT_EQ(rail->text, blurb.text);
    EXPECT_EQ(rail->key_hint, blurb.keys);
    // Only the text of the bar control is compared here, not its key.
    const actions::HintText play = actions::tooltip(ControlKind::PlayPause, np, true, uint8_t(LibSection::Albums));
    const std::optional<Tooltip> bar = hint({HitKind::BarControl, uint8_t(ControlKind::PlayPause)});
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, play.text);
}

// Items gone since the frame, indices past their lists and elements the
// frame did not draw give no hint rather than a wrong one.
TEST_F(Hints, StaleTargetsGiveNothingOrTheFallbackName) {
    // A second root is added and drawn at 1920 by 1080 so two folder rows are drawn; it is then
    // removed, leaving row 1 drawn with no root.
    lib.roots.push_back({"dir:/n", "/n", true});
    ui.lib.show_section(ui, LibSection::Tracks);
    draw(1920, 1080);
    ASSERT_GE(ui.lib.drawn_geometry.folder_rows.size(), 2u);
    lib.roots.pop_back();
    const std::optional<Tooltip> folder = hint({HitKind::FolderRow, 0, 1});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->text, "This folder. Right-click to scan it again or take it out of the library.");

    // The library is emptied after drawing, so the view's rows now name items that have gone.
    lib = test::library_with({});
    EXPECT_FALSE(hint({HitKind::Row, 0, 0})) << "the track has gone";
    EXPECT_FALSE(hint({HitKind::RowHeart, 0, 0}));
    EXPECT_FALSE(hint({HitKind::Row, 0, 99})) << "past the view";
    EXPECT_FALSE(hint({HitKind::UpNextRow, 0, 3})) << "no up-next rows on this page";
    EXPECT_FALSE(hint({HitKind::BackButton})) << "nothing open, no back button";
    EXPECT_FALSE(hint({HitKind::LabelButton, 3})) << "the Tracks header has one button";
    // An empty rectangle stands for an element the frame had no room for.
    ui.lib.drawn_geometry.add_folder_button = {};
    EXPECT_FALSE(hint({HitKind::AddFolder})) << "no room for the button in this frame";
    // These kinds give no hint at all.
    for (const HitKind none : {HitKind::Nothing, HitKind::OutsideRail, HitKind::MenuHit})
        EXPECT_FALSE(hint({none})) << int(none);
}

// Each volume is checked against the start of its sentence only, covering rounding, NaN and a
// value above 1.
TEST_F(Hints, VolumeReadsTheVolumeRounded) {
    loaded();
    draw();
    for (const auto& [volume, text] : std::initializer_list<std::pair<float, std::string>>{
             {1.0f, "Volume 100%."}, {0.456f, "Volume 46%."}, {std::nanf(""), "Volume 0%."}, {2.0f, "Volume 200%."}}) {
        np.volume = volume;
        const std::optional<Tooltip> tip = hint({HitKind::VolumeSlider});
        ASSERT_TRUE(tip);
        EXPECT_TRUE(tip->text.starts_with(text)) << tip->text;
    }
}

TEST_F(Hints, TheTargetFollowsPointerOrKeyboard) {
    draw();
    const LibHit none{HitKind::None};
    // Without visible focus the hover passes through unchanged, and Nothing becomes None.
    ui.lib.hover = {HitKind::SearchBox};
    EXPECT_EQ(lib_ui::hint_target(ui), ui.lib.hover);
    ui.lib.hover = {HitKind::Nothing};
    EXPECT_EQ(lib_ui::hint_target(ui), none);

    // With visible focus the SearchBox hover is ignored, and the focus alone decides the target.
    ui.focus_visible = true;
    ui.lib.hover = {HitKind::SearchBox};
    struct Case {
        const char* what;
        LibFocus focus;
        uint64_t cursor;
        std::optional<uint64_t> selection;
        LibHit want;
    };
    const LibGeometry& g = ui.lib.drawn_geometry;
    for (const Case& c : {
             Case{"rail", LibFocus::Rail, 1, {}, {HitKind::RailEntry, g.rail_entries[1].section}},
             Case{"rail past its end", LibFocus::Rail, 999, {}, none},
             Case{"bar", LibFocus::BottomBar, 0, {}, {HitKind::BarControl, uint8_t(g.bar_controls[0].kind)}},
             Case{"bar past its end", LibFocus::BottomBar, 999, {}, none},
             Case{"search", LibFocus::SearchField, 0, {}, {HitKind::SearchBox}},
             Case{"list, a row selected", LibFocus::List, 0, 1, {HitKind::Row, 0, 1}},
             Case{"list, no selection", LibFocus::List, 0, {}, none},
         }) {
        ui.lib.focus = c.focus;
        // Both cursors are set together; each case reads only the one its focus uses.
        ui.lib.rail_cursor = ui.lib.bar_cursor = c.cursor;
        ui.lib.selection = c.selection;
        EXPECT_EQ(lib_ui::hint_target(ui), c.want) << c.what;
    }

    // What silences every hint, in keyboard mode too.
    ui.lib.focus = LibFocus::SearchField;
    // Each silencing state is set and then undone, so the next assertion tests only its own cause.
    ui.tooltips_enabled = false;
    EXPECT_EQ(lib_ui::hint_target(ui), none) << "tooltips off";
    ui.tooltips_enabled = true;
    ui.lib.drag = LibDrag::MoveRow;
    EXPECT_EQ(lib_ui::hint_target(ui), none) << "a row dragged";
    ui.lib.drag = LibDrag::None;
    ui.lib.press = {HitKind::SearchBox};
    EXPECT_EQ(lib_ui::hint_target(ui), none) << "pressed";
    ui.lib.press = {HitKind::None};
    ui.lib.prompt_playlist_name(ui, {});
    EXPECT_EQ(lib_ui::hint_target(ui), none) << "a prompt open";
    ui.lib.prompt.reset();
    ui.menus.push_back({});
    EXPECT_EQ(lib_ui::hint_target(ui), none) << "a menu open";
}

// Two ticks a second apart let the hovered row's hint show before the help page and a dialog are
// tried.
TEST_F(Hints, NothingUnderTheHelpPageADialogOrAMenuGivesAHint) {
    ui.lib.show_section(ui, LibSection::Tracks);
    ui.lib.hover = {HitKind::Row, 0, 0};
    ui.tick(1'000'000, np);
    draw();
    ui.tick(2'000'000, np);
    draw();
    ASSERT_TRUE(ui.lib.hint);
    ui.toggle_help();
    draw();
    EXPECT_FALSE(ui.lib.hint) << "help page";
    ui.toggle_help();
    np.dialog = DialogModel{};
    np.dialog->title = "Settings";
    draw();
    EXPECT_FALSE(ui.lib.hint) << "dialog";
}

// The tick asks for the frame that shows a hint 450 ms after the pointer
// rests, and the frame shows it then and not before; another row restarts
// the wait.
TEST_F(Hints, AHintShowsAfterTheRestAndMovesWithThePointer) {
    ui.lib.show_section(ui, LibSection::Tracks);
    // Returns whether the tick asked for a frame, then draws it, as the app loop would.
    const auto frame_at = [&](int64_t t) {
        const bool asked = ui.tick(t, np);
        draw();
        return asked;
    };
    frame_at(1'000'000);
    // The pointer comes to rest at 1.1 s, so the hint is due at 1.55 s.
    ui.lib.hover = {HitKind::Row, 0, 0};
    frame_at(1'100'000);
    frame_at(1'549'999);
    // 1'549'999 µs is one microsecond short of the rest.
    EXPECT_FALSE(ui.lib.hint) << "449,999 µs is not yet the rest";
    EXPECT_TRUE(frame_at(1'550'000));
    ASSERT_TRUE(ui.lib.hint);
    EXPECT_TRUE(ui.lib.hint->second.starts_with("One by Artist A."));

    // Another row drops the old hint at once and restarts the wait: 1.6 s plus 450 ms gives 2.05
    // s.
    ui.lib.hover = {HitKind::Row, 0, 1};
    EXPECT_TRUE(frame_at(1'600'000)) << "the old hint goes at once";
    EXPECT_FALSE(ui.lib.hint);
    frame_at(2'049'999);
    EXPECT_FALSE(ui.lib.hint);
    frame_at(2'050'000);
    ASSERT_TRUE(ui.lib.hint);
    EXPECT_TRUE(ui.lib.hint->second.starts_with("Two by Unknown Artist."));
}

}  // namespace
}  // namespace slx

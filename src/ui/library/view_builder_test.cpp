/*
 * Checks build_view and LibUi::refresh_view against small libraries. shape() flattens a view to
 * one string per line so whole layouts compare in a single assertion, and build() pairs each view
 * with a key from view_key. The cases cover empty states and their heights, grid packing, disc
 * headings, gone items and playlists, history grouping, search caps, posters and video lists,
 * rebuilding by key, clamping of scroll and selection, and degenerate geometry that must still
 * yield finite layouts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "library/scan/results.hpp"
#include "testing/library_input.hpp"
#include "testing/library_tracks.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/library/view_builder.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

// 800 pixels inside the insets at s = 1: four album columns.
LibGeometry frame(float width = 856, float s = 1) {
    // The content rect is 532 high at (236, 92). The pad is 28·s per side, so the default width
    // 856 leaves 800 inside.
    LibGeometry g;
    g.scale = s;
    g.pad = 28 * s;
    g.content = {236, 92, width, 532};
    return g;
}

// The duration grows with the id, so sorting by length descending puts higher ids first. track_no
// follows the id, and disc 0 means no disc tag.
Track track(uint32_t id, std::string album, std::string artist = "A", uint16_t disc = 0) {
    return {.id = id,
            .path = album + "/" + std::to_string(id) + ".mp3",
            .title = "Song " + std::to_string(id),
            .artist = std::move(artist),
            .album = std::move(album),
            .track_no = static_cast<uint16_t>(id),
            .disc_no = disc,
            .duration = 1'000'000 * int64_t{id}};
}

// A compact picture of a view: one word per line, with its text or rows.
std::vector<std::string> shape(const LibView& v) {
    // Rows lines report how many rows they hold, end − first, which is how grid packing shows up.
    std::vector<std::string> out;
    for (const ViewLine& l : v.lines) {
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, line::Hero>) out.push_back("hero");
                if constexpr (std::is_same_v<K, line::Heading>) out.push_back("# " + k.text);
                if constexpr (std::is_same_v<K, line::Spacer>) out.push_back("spacer");
                if constexpr (std::is_same_v<K, line::Rows>) out.push_back("rows " + std::to_string(k.end - k.first));
                if constexpr (std::is_same_v<K, line::EmptyState>) out.push_back("! " + k.title + " / " + k.body);
                if constexpr (std::is_same_v<K, line::About>) out.push_back("about");
            },
            l.kind);
    }
    return out;
}

// The key comes from the same inputs, so the built view carries the key refresh_view would compare
// against.
LibView build(LibUi& st, const Library& lib, const NowPlaying& np = {}, const LibGeometry& g = frame()) {
    return lib_ui::build_view(st, np, lib, g, lib_ui::view_key(st, np, lib, g));
}

using Lines = std::vector<std::string>;

TEST(LibView, EmptyStatesOfEverySection) {
    struct Case {
        LibSection section;
        Lines lines;
    };
    const std::string add = "Add a folder to build your library.";
    const Case cases[] = {
        {LibSection::Albums,
         {"! Your music goes here. / Add a folder to build your library. Everything stays on this device.", "spacer"}},
        {LibSection::Artists, {"! No artists yet. / " + add, "spacer"}},
        {LibSection::Tracks, {"! No tracks yet. / " + add, "spacer"}},
        {LibSection::Videos,
         {"! Your videos go here. / Add a folder with films or clips (MP4, MKV or WebM). Everything stays on this "
          "device.",
          "spacer"}},
        {LibSection::Favorites,
         {"! Nothing hearted yet. / Click the heart on a song or a video, or press Ctrl+F, and it lands here.",
          "spacer"}},
        {LibSection::History,
         {"! Nothing played yet. / Songs and videos you play land here, newest first, once you have listened for "
          "half a minute.",
          "spacer"}},
        {LibSection::Playlists,
         {"! No playlists yet. / Make one from the queue, an album, or import an M3U, M3U8 or PLS file.", "spacer"}},
        {LibSection::Queue, {"! The queue is empty. / Play an album, or add tracks from the context menu.", "spacer"}},
        {LibSection::Search,
         {"! Search your library. / Type an artist, an album or a track. Accents and case do not matter.", "spacer"}},
        {LibSection::NowPlaying, {"spacer"}},
        {LibSection::Visualizer, {"spacer"}},
        {LibSection::About, {"about", "spacer"}},
    };
    // A default Library has no tracks, so Albums takes its "music goes here" wording.
    const Library lib;
    for (const Case& c : cases) {
        LibUi st(false);
        st.face = LibFace::Library;
        st.section = c.section;
        const LibView v = build(st, lib);
        EXPECT_EQ(shape(v), c.lines) << int(c.section);
        EXPECT_TRUE(v.rows.empty());
        // The last line is finish's spacer, 24 high at scale 1.
        EXPECT_FLOAT_EQ(v.content_height, v.lines.back().y + 24);
    }
}

TEST(LibView, HeightsOfEmptyStatesAndTheAboutCard) {
    const Library lib;
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::Queue;
    // The 300-unit empty state plus the 24 closing spacer.
    EXPECT_FLOAT_EQ(build(st, lib).content_height, 324);
    st.section = LibSection::About;
    // A 680 card: ceil(8593.6 / 680) + 6 = 19 text lines.
    EXPECT_FLOAT_EQ(build(st, lib).lines[0].height, 260 + 24 * 19 + 210 + 120);
    // At width 1712 and s = 2, inner is 1600 and the card clamps to 1360, so 17187.2 / 1360 still
    // rounds up to 19 lines and the height just doubles.
    EXPECT_FLOAT_EQ(build(st, lib, {}, frame(1712, 2)).lines[0].height, 2 * (260 + 24 * 19 + 210 + 120));
    // A 744 wide card at s = 2 wraps into ceil(17187.2 / 744) + 6 = 30 lines.
    EXPECT_FLOAT_EQ(build(st, lib, {}, frame(856, 2)).lines[0].height, 2 * (260 + 24 * 30 + 210 + 120));
    // The start face stands in for the player, whatever the section.
    st.face = LibFace::Player;
    st.start_face = true;
    const LibView v = build(st, lib);
    EXPECT_EQ(shape(v), (Lines{"! Drop a video here / MP4, MKV and WebM. Everything plays right here on your device.",
                               "spacer"}));
    // 340 for the start face plus the 24 spacer.
    EXPECT_FLOAT_EQ(v.content_height, 364);
}

TEST(LibView, AlbumsWithTracksButNoAlbumsHaveNothingToShow) {
    // The only track is unreadable, so no album forms while lib.tracks is not empty; that selects
    // the "Nothing to show." wording.
    const Library lib = test::library_with({{.id = 1, .path = "a.mp3", .unreadable = true}});
    LibUi st(false);
    st.face = LibFace::Library;
    ASSERT_TRUE(lib.albums.empty());
    EXPECT_EQ(shape(build(st, lib))[0].substr(0, 20), "! Nothing to show. /");
}

// Five tracks on five albums, so one tile each.
TEST(LibView, AlbumGridPacksFourToALine) {
    std::vector<Track> tracks;
    for (uint32_t i = 1; i <= 5; ++i) tracks.push_back(track(i, "Album " + std::to_string(i)));
    const Library lib = test::library_with(tracks);
    LibUi st(false);
    st.face = LibFace::Library;
    const LibView v = build(st, lib);
    EXPECT_EQ(shape(v), (Lines{"spacer", "rows 4", "rows 1", "spacer"}));
    // The first grid line follows the 8-unit spacer.
    EXPECT_FLOAT_EQ(v.lines[1].y, 8);
    EXPECT_FLOAT_EQ(v.lines[1].height, 20 + 185 + 54);
    ASSERT_EQ(v.rows.size(), 5u);
    EXPECT_EQ(v.rows[3].column, 3u);
    EXPECT_EQ(v.rows[4].line, 2u);
    EXPECT_EQ(v.rows[4].column, 0u);
    EXPECT_EQ(v.rows[4].kind, RowKind(row::Album{4}));
    // Two grid lines of 259 each (20 gap plus a 239 tile) between the top spacer and the closing
    // one.
    EXPECT_FLOAT_EQ(v.content_height, 8 + 2 * 259 + 24);
    // A very narrow area still gets one column.
    EXPECT_EQ(shape(build(st, lib, {}, frame(60))).size(), 7u);
    // 1000 inside the insets: five tiles of 184 to a line of 20 + 238.
    const LibView wide = build(st, lib, {}, frame(1056));
    EXPECT_EQ(shape(wide), (Lines{"spacer", "rows 5", "spacer"}));
    EXPECT_FLOAT_EQ(wide.lines[1].height, 258);
}

TEST(LibView, TwoDiscAlbumsGetDiscHeadings) {
    // Disc numbers 1, 0, 2: the untagged track counts as disc 1, so only two headings appear.
    const Library lib = test::library_with({track(1, "D", "A", 1), track(2, "D", "A", 0), track(3, "D", "A", 2)});
    LibUi st(false);
    st.face = LibFace::Library;
    st.open = {OpenItemKind::Album, lib.albums[0].id};
    const LibView v = build(st, lib);
    EXPECT_EQ(shape(v), (Lines{"hero", "# Disc 1", "rows 1", "rows 1", "# Disc 2", "rows 1", "spacer"}));
    EXPECT_EQ(v.item_ids, lib.albums[0].track_ids);
    EXPECT_FLOAT_EQ(v.lines[0].height, 252);
    EXPECT_FLOAT_EQ(v.lines[1].height, 40);
    // One disc: no headings.
    const Library one = test::library_with({track(1, "D"), track(2, "D")});
    st.open.id = one.albums[0].id;
    EXPECT_EQ(shape(build(st, one)), (Lines{"hero", "rows 1", "rows 1", "spacer"}));
}

TEST(LibView, GoneItemsAndPlaylistPages) {
    Library lib = test::library_with({track(1, "X"), track(2, "X")});
    LibUi st(false);
    st.face = LibFace::Library;
    struct Case {
        OpenItemKind kind;
        const char* line;
    };
    const Case gone[] = {
        {OpenItemKind::Album, "! That album is gone. / Rescan the folder, or go back."},
        {OpenItemKind::Artist, "! That artist is gone. / Rescan the folder, or go back."},
        {OpenItemKind::Playlist, "! That playlist is gone. / Go back."},
    };
    for (const Case& c : gone) {
        // No item has id 4242, so each kind shows its 260-unit gone state.
        st.open = {c.kind, 4242};
        const LibView v = build(st, lib);
        EXPECT_EQ(shape(v), (Lines{c.line, "spacer"}));
        EXPECT_FLOAT_EQ(v.lines[0].height, 260);
    }
    const uint32_t empty = lib.create_playlist("empty");
    st.open = {OpenItemKind::Playlist, empty};
    EXPECT_EQ(
        shape(build(st, lib)),
        (Lines{"hero", "! This playlist is empty. / Right-click an album or a track and add it here.", "spacer"}));
    // Three paths, the middle one outside the library: three rows, but only tracks 2 and 1 in
    // item_ids, in playlist order.
    const uint32_t mixed =
        lib.import_playlist("mixed", "/m/X/2.mp3\n/elsewhere/gone.mp3\n/m/X/1.mp3\n", "/lists/a.m3u");
    st.open = {OpenItemKind::Playlist, mixed};
    const LibView v = build(st, lib);
    EXPECT_EQ(shape(v), (Lines{"hero", "rows 1", "rows 1", "rows 1", "spacer"}));
    EXPECT_EQ(v.item_ids, (std::vector<uint32_t>{2, 1}));
    // The unresolved entry still has its row, at item index 1.
    EXPECT_EQ(v.rows[1].kind, RowKind(row::PlaylistItem{mixed, 1}));
    // An artist's page: its albums as tiles.
    st.open = {OpenItemKind::Artist, lib.artists[0].id};
    EXPECT_EQ(shape(build(st, lib)), (Lines{"hero", "# Albums (1)", "rows 1", "spacer"}));
}

TEST(LibView, ListsOfTheSections) {
    Library lib = test::library_with({track(1, "X", "A"), track(2, "Y", "B")});
    lib.create_playlist("p");
    lib.set_favorite(2, true);
    NowPlaying np;
    std::vector<QueueRow> queue(3);
    for (uint32_t i = 0; i < 3; ++i) queue[i].entry_id = 10 + i;
    // Three queue rows with entry ids 10, 11 and 12, handed over as a shared list.
    np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(queue));
    struct Case {
        LibSection section;
        Lines lines;
        float first_height;
    };
    // First-line heights: artist and playlist rows 68, tracks 48, queue rows 58, and a Favorites
    // section starting with its 44 heading.
    const Case cases[] = {
        {LibSection::Artists, {"rows 1", "rows 1", "spacer"}, 68},
        {LibSection::Tracks, {"rows 1", "rows 1", "spacer"}, 48},
        {LibSection::Playlists, {"rows 1", "spacer"}, 68},
        {LibSection::Queue, {"rows 1", "rows 1", "rows 1", "spacer"}, 58},
        {LibSection::Favorites, {"# Music (1)", "rows 1", "spacer"}, 44},
    };
    for (const Case& c : cases) {
        LibUi st(false);
        st.face = LibFace::Library;
        st.section = c.section;
        const LibView v = build(st, lib, np);
        EXPECT_EQ(shape(v), c.lines) << int(c.section);
        EXPECT_FLOAT_EQ(v.lines[0].height, c.first_height) << int(c.section);
    }
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::Queue;
    EXPECT_EQ(build(st, lib, np).rows[2].kind, RowKind(row::QueueEntry{12}));
    st.section = LibSection::Tracks;
    st.sort_key = SortMode::Length;
    st.sort_ascending = false;
    // Track 2 has the longer duration, so descending length puts it first.
    EXPECT_EQ(build(st, lib, np).item_ids, (std::vector<uint32_t>{2, 1}));
}

TEST(LibView, HistoryGroupsByDay) {
    Library lib = test::library_with({track(1, "X"), track(2, "X")});
    const int64_t now = 1'709'770'200;  // 2024-03-07 00:10 UTC
    lib.clock_secs = now;
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::History;
    // A single play three days back gives one count heading and one day heading.
    const auto seq_first = lib.record_play(1, now - 3 * 86'400, 40'000, true).seq;
    EXPECT_EQ(shape(build(st, lib)), (Lines{"# Music (1 play)", "# 4 Mar 2024", "rows 1", "spacer"}));
    lib.record_play(2, now - 3 * 86'400 + 60, 40'000, true);
    // seq_last is the newest play, and it comes first.
    const auto seq_last = lib.record_play(1, now - 60, 40'000, true).seq;
    const LibView v = build(st, lib);
    EXPECT_EQ(shape(v),
              (Lines{"# Music (3 plays)", "# Today", "rows 1", "# 4 Mar 2024", "rows 1", "rows 1", "spacer"}));
    // Newest first: today's play of 1, then 2 and the first play of 1 on the older day.
    EXPECT_EQ(v.item_ids, (std::vector<uint32_t>{1, 2, 1}));
    ASSERT_EQ(v.history_info.size(), 3u);
    // Rows carry the entries' seqs, which stay with them as the history shifts.
    EXPECT_EQ(v.history_info.at(0).entry, seq_last);
    // The newest row carries the track's total plays, which is two.
    EXPECT_EQ(v.history_info.at(0).plays, 2u);
    EXPECT_EQ(v.history_info.at(2).entry, seq_first);
    // Day headings are 32 high against 44 for the count heading.
    EXPECT_FLOAT_EQ(v.lines[1].height, 32);
}

// Six songs and two videos played: the videos' posters sit as the Videos
// section lays them out, captions included, and the wheel and End both
// bring the last poster up above the bottom bar.
TEST(LibView, HistoryPostersKeepApartAndScrollIntoView) {
    struct Case {
        const char* name;
        int64_t first_video_ago;  // seconds before the second video's play
        Lines shape;
    };
    const Case cases[] = {
        {"the same day", 60, {"# Videos (2 plays)", "# Today", "rows 2", "spacer"}},
        {"two days", 3 * 86'400, {"# Videos (2 plays)", "# Today", "rows 1", "# 4 Mar 2024", "rows 1", "spacer"}},
    };
    const int64_t now = 1'709'770'200;  // 2024-03-07 00:10 UTC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        in.lib.clock_secs = now;
        // A second video is copied from the fixture's first and given id 21; next_id moves past
        // it.
        VideoEntry second = in.lib.videos.front();
        second.id = 21;
        second.path = "other.webm";
        second.title = "Other";
        in.lib.videos.push_back(second);
        in.lib.next_id = 22;
        // Six songs played two minutes back, video 20 earlier by first_video_ago, and video 21
        // newest.
        for (uint32_t id = 1; id <= 6; ++id) in.lib.record_play(id, now - 120, 40'000, true);
        in.lib.record_play(20, now - 30 - c.first_video_ago, 40'000, true);
        const uint64_t newest = in.lib.record_play(21, now - 30, 40'000, true).seq;

        in.ui.lib.show_section(in.ui, LibSection::Videos);
        const LibGeometry g = in.geometry();
        // A poster from the Videos section sets the size the history posters must match.
        const Rect poster = lib_ui::row_rect(in.view(), 0, g);

        in.ui.lib.show_section(in.ui, LibSection::History);
        const LibView v = in.view();
        Lines lines{"# Music (6 plays)", "# Today"};
        // Music comes first: its count heading, then one row per song under Today.
        lines.insert(lines.end(), 6, "rows 1");
        lines.insert(lines.end(), c.shape.begin(), c.shape.end());
        EXPECT_EQ(shape(v), lines);
        ASSERT_EQ(v.rows.size(), 8u);
        // Rows 6 and 7 are the videos newest first; their item positions follow the six song ids.
        EXPECT_EQ(v.rows[6].kind, RowKind(row::Video{21, 6}));
        EXPECT_EQ(v.rows[7].kind, RowKind(row::Video{20, 7}));
        EXPECT_EQ(v.history_info.at(6).entry, newest);
        const Rect a = lib_ui::row_rect(v, 6, g);
        const Rect b = lib_ui::row_rect(v, 7, g);
        for (const Rect& r : {a, b}) {
            EXPECT_FLOAT_EQ(r.width, poster.width);
            EXPECT_FLOAT_EQ(r.height, poster.height);
        }
        // The posters must not overlap: they are apart either side by side or with b below a.
        const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y;
        EXPECT_TRUE(apart) << a.x << "," << a.y << " and " << b.x << "," << b.y;
        // Each poster's caption ends inside its own line.
        for (const uint64_t row : {6u, 7u})
            EXPECT_LE(lib_ui::row_rect(v, row, g).height, v.lines[v.rows[row].line].height);

        const auto last_on_screen = [&] {
            const Rect last = lib_ui::row_rect(v, 7, g);
            return g.content.y + last.y + last.height - in.ui.lib.scroll;
        };
        // The last poster starts below the bottom bar, so the scroll checks that follow actually
        // test something.
        ASSERT_GT(g.content.y + b.y + b.height, g.bottom_bar.y);  // below the bar until scrolled
        const Point inside = in.row_point(0, 200);
        in.move(inside.x, inside.y);
        // A huge wheel step clamps at the maximum scroll, which must still lift the last poster
        // above the bar.
        in.wheel(10'000);
        EXPECT_GT(in.ui.lib.scroll, 0);
        EXPECT_LE(last_on_screen(), g.bottom_bar.y);

        in.ui.lib.scroll = 0;
        in.key(Key(Key::Kind::End));
        // End selects the last row and must scroll it into view.
        EXPECT_EQ(in.ui.lib.selection, 7u);
        EXPECT_LE(last_on_screen(), g.bottom_bar.y);
    }
}

TEST(LibView, SearchCapsAndCounts) {
    std::vector<Track> tracks;
    // Each track has its own album and artist, and all of them contain "rock".
    for (uint32_t i = 1; i <= 10; ++i)
        tracks.push_back(track(i, "Rock album " + std::to_string(i), "Rocker " + std::to_string(i)));
    const Library lib = test::library_with(tracks);
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::Search;
    // Whitespace trims to an empty query, which shows the prompt.
    st.search = "   ";
    EXPECT_EQ(shape(build(st, lib))[0].substr(0, 23), "! Search your library. ");
    st.search = "zzzz";
    EXPECT_EQ(shape(build(st, lib)), (Lines{"! Nothing found. / Try fewer words.", "spacer"}));
    st.search = " rock ";
    const LibView v = build(st, lib);
    const Lines lines = shape(v);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "# Artists (10)");
    // A heading followed by six artist rows out of ten matches.
    EXPECT_EQ(std::count(lines.begin(), lines.begin() + 7, "rows 1"), 6);
    EXPECT_EQ(lines[7], "# Albums (10)");
    // Two grid lines of four.
    EXPECT_EQ(lines[8], "rows 4");
    EXPECT_EQ(lines[9], "rows 4");
    // The tracks match through their album's name.
    EXPECT_EQ(lines[10], "# Tracks (10)");
    // Only track rows add to item_ids here.
    EXPECT_EQ(v.item_ids.size(), 10u);
}

// Seven videos at 800 inside the insets: posters three to a line, each
// 253.3 wide, 9/16 of that high plus 56 for the labels, hit where painted.
TEST(LibView, VideosAsPostersAndAsAList) {
    Library lib = test::library_with({});
    for (uint32_t i = 1; i <= 7; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".mp4";
        // Seven clips with the same codecs and size, listed below by title ascending.
        lib.upsert_video(0, {"/m/" + name, name, 10, 1},
                         VideoInfo{"Clip " + std::to_string(i), "h264", "aac", 5'000'000, 640, 360});
    }
    const std::vector<uint32_t> ids = lib.video_list(VideoSort::Title, true);
    ASSERT_EQ(ids.size(), 7u);
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::Videos;
    const LibGeometry g = frame();
    const LibView v = build(st, lib);
    EXPECT_EQ(shape(v), (Lines{"spacer", "rows 3", "rows 3", "rows 1", "spacer"}));
    // Three posters and two 20 gaps fill the 800 inner width, leaving 760 / 3 per poster.
    const float poster_w = 760.0f / 3;
    const float poster_h = poster_w * 9 / 16 + 56;
    EXPECT_FLOAT_EQ(v.lines[1].y, 8);
    EXPECT_FLOAT_EQ(v.lines[1].height, 20 + poster_h);
    EXPECT_FLOAT_EQ(v.content_height, 8 + 3 * (20 + poster_h) + 24);
    EXPECT_EQ(v.item_ids, ids);
    ASSERT_EQ(v.rows.size(), 7u);
    for (uint64_t i = 0; i < 7; ++i) {
        EXPECT_EQ(v.rows[i].kind, RowKind(row::Video{ids[i], i}));
        EXPECT_EQ(v.rows[i].line, 1 + i / 3);
        EXPECT_EQ(v.rows[i].column, i % 3);
    }
    const Rect fifth = lib_ui::row_rect(v, 4, g);
    // The fifth poster is second in the second line: the 28 pad plus one poster and a gap across,
    // the 8 spacer plus one line down.
    EXPECT_FLOAT_EQ(fifth.x, 28 + poster_w + 20);
    EXPECT_FLOAT_EQ(fifth.y, 8 + 20 + poster_h);
    EXPECT_FLOAT_EQ(fifth.width, poster_w);
    EXPECT_FLOAT_EQ(fifth.height, poster_h);
    EXPECT_EQ(lib_ui::row_at(v, g, fifth.x + 1, fifth.y + 1), 4u);
    // Right of the last line's only poster: nothing.
    EXPECT_EQ(lib_ui::row_at(v, g, fifth.x + 1, fifth.y + 20 + poster_h + 1), std::nullopt);

    // A search shows two lines of posters at most, counting every match.
    st.section = LibSection::Search;
    st.search = "clip";
    // Two lines of three posters shown, while the heading counts all seven.
    EXPECT_EQ(shape(build(st, lib)), (Lines{"# Videos (7)", "rows 3", "rows 3", "spacer"}));

    // In list form every video is a 64 high list row.
    st.videos_as_list = true;
    // The list-form search limit is 50, so all seven appear as rows.
    EXPECT_EQ(shape(build(st, lib)),
              (Lines{"# Videos (7)", "rows 1", "rows 1", "rows 1", "rows 1", "rows 1", "rows 1", "rows 1", "spacer"}));
    st.section = LibSection::Videos;
    const LibView list = build(st, lib);
    EXPECT_EQ(list.lines.size(), 9u);
    EXPECT_FLOAT_EQ(list.lines[1].height, 64);
    const Rect row = lib_ui::row_rect(list, 1, g);
    EXPECT_FLOAT_EQ(row.x, 20);
    EXPECT_FLOAT_EQ(row.width, 816);
    // One past the first list row's bottom lands in the second row.
    EXPECT_EQ(lib_ui::row_at(list, g, 500, 8 + 64 + 1), 1u);
}

TEST(LibView, ViewFromPlaysTheSearchInItsListedOrder) {
    Library lib = test::library_with({track(1, "X"), track(2, "Y"), track(3, "Z")});
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::Search;
    // Every track title starts with "Song", so all three match.
    st.search = "song";
    st.sort_key = SortMode::Length;
    st.sort_ascending = false;
    NowPlaying np;
    st.refresh_view(lib, np, frame());
    ASSERT_TRUE(st.view);
    EXPECT_EQ(st.target_tracks({TargetKind::ViewFrom, 1}, lib, np), st.view->item_ids);
    EXPECT_EQ(st.view->item_ids.size(), 3u);
    EXPECT_EQ(st.target_tracks({TargetKind::AllTracks, 0}, lib, np), (std::vector<uint32_t>{3, 2, 1}));
    // The search keeps its own order and ignores sort_key, which reorders AllTracks into 3, 2, 1.
    EXPECT_NE(st.view->item_ids, (std::vector<uint32_t>{3, 2, 1}));
}

// The view is rebuilt exactly when a field of its key changes.
TEST(LibView, RebuiltWhenTheKeyChanges) {
    struct Case {
        const char* what;
        std::function<void(LibUi&, Library&, NowPlaying&, LibGeometry&)> change;
        bool rebuilt;
    };
    const Case cases[] = {
        {"search", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.search = "x"; }, true},
        {"open item",
         [](LibUi& s, Library&, NowPlaying&, LibGeometry&) {
             s.open = {OpenItemKind::Album, 1};
         },
         true},
        {"library", [](LibUi&, Library& l, NowPlaying&, LibGeometry&) { l.create_playlist("p"); }, true},
        {"now playing", [](LibUi&, Library&, NowPlaying& np, LibGeometry&) { np.change_hash = 5; }, true},
        {"width", [](LibUi&, Library&, NowPlaying&, LibGeometry& g) { g.content.width = 700; }, true},
        {"scale", [](LibUi&, Library&, NowPlaying&, LibGeometry& g) { g.scale = 2; }, true},
        {"sort key", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.sort_key = SortMode::Year; }, true},
        {"sort order", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.sort_ascending = false; }, true},
        {"videos as list", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.videos_as_list = true; }, true},
        {"video order", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.video_order = VideoSort::Plays; }, true},
        {"video direction", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.video_ascending = false; }, true},
        {"start face", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.face = LibFace::Player; }, true},
        {"section", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.section = LibSection::Tracks; }, true},
        {"scroll", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.scroll = 3; }, false},
        {"height", [](LibUi&, Library&, NowPlaying&, LibGeometry& g) { g.content.height = 10; }, false},
        {"closed item's id", [](LibUi& s, Library&, NowPlaying&, LibGeometry&) { s.open.id = 9; }, false},
    };
    for (const Case& c : cases) {
        LibUi st(false);
        st.face = LibFace::Library;
        // start_face is set while the face is Library, so the start face stays off until the
        // "start face" case switches the face to Player.
        st.start_face = true;
        Library lib = test::library_with({track(1, "X")});
        NowPlaying np;
        LibGeometry g = frame();
        st.refresh_view(lib, np, g);
        // No build yields −1, so a rebuilt view shows itself by a different content_height.
        st.view->content_height = -1;  // marks the cached view
        c.change(st, lib, np, g);
        st.refresh_view(lib, np, g);
        EXPECT_EQ(st.view->content_height != -1, c.rebuilt) << c.what;
    }
}

TEST(LibView, RefreshClampsScrollAndSelection) {
    const Library lib = test::library_with({track(1, "X"), track(2, "X"), track(3, "X")});
    LibUi st(false);
    st.face = LibFace::Library;
    st.section = LibSection::Tracks;
    st.scroll = 1e9f;
    st.selection = 7;
    LibGeometry g = frame();
    g.content.height = 100;
    st.refresh_view(lib, {}, g);
    // 168 of content in a 100-high viewport leaves 68 at most.
    EXPECT_FLOAT_EQ(st.scroll, 3 * 48 + 24 - 100);
    EXPECT_EQ(st.selection, 2u);
    st.scroll = -5;
    st.refresh_view(lib, {}, g);
    EXPECT_FLOAT_EQ(st.scroll, 0);
    st.section = LibSection::Queue;
    st.refresh_view(lib, {}, g);
    // The empty queue has no rows, so the selection is cleared.
    EXPECT_FALSE(st.selection);
    EXPECT_FLOAT_EQ(st.scroll, 0);
}

TEST(LibView, EmptyViews) {
    const Library none;
    const Library some = test::library_with({track(1, "X")});
    LibUi st(false);
    st.face = LibFace::Library;
    for (const LibSection s : {LibSection::Albums, LibSection::Artists, LibSection::Tracks, LibSection::Videos}) {
        st.section = s;
        EXPECT_TRUE(st.view_is_empty(none)) << int(s);
        // One track fills Albums, Artists and Tracks, but the library has no videos.
        EXPECT_EQ(st.view_is_empty(some), s == LibSection::Videos) << int(s);
    }
    st.section = LibSection::Queue;
    EXPECT_FALSE(st.view_is_empty(none));
    st.face = LibFace::Player;
    st.start_face = true;
    // The start face is empty whatever the library holds.
    EXPECT_TRUE(st.view_is_empty(some));
}

}  // namespace
}  // namespace slx

namespace slx {
namespace {

TEST(LibView, BadShapesStillBuild) {
    Library lib = test::library_with({track(1, "X"), track(2, "Y")});
    lib.clock_secs = 1'709'770'200;
    // Plays at 0, −1 and both int64 extremes, plus an album index far past the list.
    for (const int64_t t : {int64_t{0}, int64_t{-1}, INT64_MIN, INT64_MAX}) lib.record_play(1, t, 40'000, true);
    lib.artists[0].albums.push_back(12345);  // an index past the album list
    for (uint8_t section = 0; section <= 11; ++section) {
        // Zero, negative, huge and one-unit widths at scales from 0.5 to 4, across sections 0 to
        // 11.
        for (const auto& [width, s] : {std::pair{0.0f, 1.0f}, {-500.0f, 0.5f}, {16384.0f, 4.0f}, {1.0f, 4.0f}}) {
            LibUi st(false);
            st.face = LibFace::Library;
            st.section = LibSection(section);
            st.search = "song";
            const LibView v = build(st, lib, {}, frame(width, s));
            EXPECT_TRUE(std::isfinite(v.content_height)) << int(section) << " " << width;
            // Every row must point at a line that exists.
            for (const ViewRow& r : v.rows) EXPECT_LT(r.line, v.lines.size());
        }
    }
    LibUi st(false);
    st.face = LibFace::Library;
    st.open = {OpenItemKind::Artist, lib.artists[0].id};
    // The index past the list makes no tile.
    EXPECT_EQ(build(st, lib).rows.size(), lib.artists[0].albums.size() - 1);
}

}  // namespace
}  // namespace slx

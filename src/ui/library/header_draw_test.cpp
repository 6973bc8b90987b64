/*
 * Tests header_title across sections, open items and the player start face, using a two-track
 * library. It also paints the header in every section at three widths to exercise layout edge
 * cases. The fixture's library is rebuilt for each test, and the sections and queue state are set
 * case by case.
 */
#include "ui/library/header_draw.hpp"

#include "testing/library_tracks.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/paint_test_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

struct Header : test::PaintFixture {
    // Both tracks share one artist and one album, which gives the single-album and single-artist
    // counts. Their two durations sum to the "1 h 0 min" that the Tracks case expects.
    Library lib = test::library_with({
        {.id = 1, .path = "a/1.mp3", .title = "One", .artist = "A", .album = "Alpha", .duration = 1'800'000'000},
        {.id = 2, .path = "a/2.mp3", .title = "Two", .artist = "A", .album = "Alpha", .duration = 1'800'000'000},
    });
    NowPlaying np;

    lib_ui::HeaderTitle title() { return lib_ui::header_title(ui, lib, np); }
};

TEST_F(Header, TitleAndCountLines) {
    ui.lib.face = LibFace::Library;
    struct Case {
        LibSection section;
        std::string search;
        lib_ui::HeaderTitle want;
    };
    // The Queue case relies on the fixture's default NowPlaying, whose queue has no rows.
    const Case cases[] = {
        {LibSection::Albums, "", {"Albums", "1 album"}},
        {LibSection::Artists, "", {"Artists", "1 artist"}},
        {LibSection::Tracks, "", {"Tracks", "2 tracks · 1 h 0 min"}},
        {LibSection::Search, "   ", {"Search", "Type to search"}},
        {LibSection::Search, "\u3000", {"Search", "Type to search"}},  // an ideographic space
        {LibSection::Queue, "", {"Queue", "Nothing queued"}},
        {LibSection::Playlists, "", {"Playlists", "0 playlists"}},
        {LibSection::History, "", {"History", "0 song plays · 0 video plays"}},
        {LibSection::About, "", {"About SV", "Solvane"}},
        {LibSection::NowPlaying, "", {"Now playing", ""}},
    };
    for (const Case& c : cases) {
        ui.lib.section = c.section;
        // The search text is set in every case but is read only by the Search section.
        ui.lib.search = c.search;
        EXPECT_EQ(title(), c.want) << int(c.section);
    }
}

TEST_F(Header, SearchCountsTheViewsRows) {
    ui.lib.face = LibFace::Library;
    ui.lib.section = LibSection::Search;
    ui.lib.search = " x ";
    // Assigning the view directly makes the count come from its rows alone, without running a
    // search.
    ui.lib.view = LibView{};
    ui.lib.view->rows.push_back({row::Track{1, 0}});
    EXPECT_EQ(title().counts, "1 result for \u201cx\u201d");
    ui.lib.view->rows.push_back({row::Track{2, 1}});
    EXPECT_EQ(title().counts, "2 results for \u201cx\u201d");
}

TEST_F(Header, StartFaceAndOpenItems) {
    ui.lib.face = LibFace::Player;
    ui.lib.start_face = true;
    EXPECT_EQ(title(), (lib_ui::HeaderTitle{"Player", "Nothing playing"}));
    ui.lib.face = LibFace::Library;
    ui.lib.open = {OpenItemKind::Album, lib.albums[0].id};
    EXPECT_EQ(title(), (lib_ui::HeaderTitle{"Alpha", "A · 2 tracks"}));
    ui.lib.open = {OpenItemKind::Playlist, 77};
    EXPECT_EQ(title(), (lib_ui::HeaderTitle{"Playlist", ""})) << "a playlist that is gone";
}

TEST_F(Header, PaintsEverySectionWithoutFault) {
    ui.lib.face = LibFace::Library;
    // A 100,000-character focused query ending in invalid UTF-8 drives kept_end and the caret
    // through long and malformed text.
    ui.lib.search = std::string(100'000, 'w') + "\xff\xfe";
    ui.lib.focus = LibFocus::SearchField;
    // Walks the sections by their numeric values up to About.
    for (uint8_t sec = 0; sec <= uint8_t(LibSection::About); ++sec) {
        ui.lib.section = LibSection(sec);
        for (const uint32_t w : {1920u, 700u, 400u}) {
            clear(w, 720);
            // Geometry is rebuilt for each width, so narrow layouts exercise the collapsed and
            // clipped paths.
            const LibGeometry g = lib_ui::geometry(ui, {}, lib);
            lib_ui::draw_header(ui, canvas, g, lib, np);
        }
    }
}

}  // namespace
}  // namespace slx

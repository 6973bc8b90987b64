/*
 * Tests for the visible-band search, the scrollbar thumb geometry, the facts line of an open album
 * or playlist, and where a row's heart sits for each row kind.
 */
#include "ui/library/lines_draw.hpp"

#include "testing/library_tracks.hpp"
#include "ui/library/cells.hpp"
#include "ui/library/paint_test_impl.hpp"

namespace slx {
namespace {

TEST(VisibleLines, BandEdgesAreExclusive) {
    std::vector<ViewLine> lines;
    // Five lines, each 100 tall, start at 0, 100, 200, 300 and 400.
    for (int i = 0; i < 5; ++i) lines.push_back({line::Spacer{}, float(i) * 100, 100});
    struct Case {
        float scroll, height;
        size_t first, last;
    };
    const Case cases[] = {
        {0, 100, 0, 1},    // the second line starts where the band ends
        {100, 100, 1, 2},  // the first line ends where the band starts
        {50, 100, 0, 2},  {0, 1000, 0, 5}, {600, 100, 5, 5},
    };
    for (const Case& c : cases) {
        const auto [first, last] = lib_ui::visible_lines(lines, c.scroll, c.height);
        EXPECT_EQ(first, c.first) << c.scroll;
        EXPECT_EQ(last, c.last) << c.scroll;
    }
}

TEST(Scrollbar, ThumbFollowsTheScroll) {
    const Rect track{1000, 100, 8, 400};
    // Content exactly one pixel over the viewport still shows no thumb.
    EXPECT_FALSE(lib_ui::scrollbar_thumb(track, 801, 800, 0, 1)) << "1 px over shows none";
    const auto half = lib_ui::scrollbar_thumb(track, 1600, 800, 0, 1);
    ASSERT_TRUE(half);
    EXPECT_FLOAT_EQ(half->height, 200);
    EXPECT_FLOAT_EQ(half->y, 100);
    // Here 400 × 800 / 1e7 is far under the minimum, so the thumb is 36 tall. Scrolled to the end,
    // it sits at 100 + 364 = 464 and ends at 500.
    const auto long_view = lib_ui::scrollbar_thumb(track, 1e7f, 800, 1e7f - 800, 1);
    ASSERT_TRUE(long_view);
    EXPECT_FLOAT_EQ(long_view->height, 36);
    EXPECT_FLOAT_EQ(long_view->y + long_view->height, 500) << "ends at the track's bottom";
}

struct Hero : test::PaintFixture {
    Library lib = test::library_with({
        {.id = 1, .path = "a/1.mp3", .title = "One", .artist = "A", .album = "Alpha", .duration = 40'000'000},
        {.id = 2, .path = "b/2.mp3", .title = "Two", .artist = "B", .album = "Beta", .duration = 3'600'000'000},
    });
};

TEST_F(Hero, FactsLines) {
    // Album ids are found by name, so the test does not depend on the order of lib.albums.
    const uint32_t alpha = lib.albums[0].name == "Alpha" ? lib.albums[0].id : lib.albums[1].id;
    const uint32_t beta = lib.albums[0].name == "Beta" ? lib.albums[0].id : lib.albums[1].id;
    Playlist p{7, "Mix", {}};
    // Only this item carries a track id (1); the next two have none and count as missing.
    p.items.push_back({"a/1.mp3", std::nullopt, std::nullopt, 1});
    p.items.push_back({"/gone/x.mp3", std::nullopt, std::nullopt, std::nullopt});
    p.items.push_back({"/gone/y.mp3", std::nullopt, std::nullopt, std::nullopt});
    lib.playlists.push_back(p);
    lib.playlists.push_back({8, "One", {{"a/1.mp3", std::nullopt, std::nullopt, 1}}});
    lib.playlists.push_back({10, "Empty", {}});
    struct Case {
        OpenItem open;
        std::string want;
    };
    const Case cases[] = {
        {{OpenItemKind::Album, alpha}, "A · 1 track · 1 min"},
        {{OpenItemKind::Album, beta}, "B · 1 track · 1 h 0 min"},
        {{OpenItemKind::Playlist, 7}, "3 tracks · 1 min · 2 missing"},
        {{OpenItemKind::Playlist, 8}, "1 track · 1 min"},
        {{OpenItemKind::Playlist, 9}, ""},
        {{OpenItemKind::Playlist, 10}, "0 tracks · 0 min"},
    };
    for (const Case& c : cases) {
        ui.lib.open = c.open;
        EXPECT_EQ(lib_ui::hero_facts(ui, lib), c.want) << c.open.id;
    }
}

TEST(RowHeart, MatchesWhereRowsPaintIt) {
    const Rect r{0, 0, 800, 60};
    struct Case {
        RowKind kind;
        bool list;
        float x, y;
    };
    // Expected heart positions in an 800 × 60 row at scale 1. Only videos move with the list flag.
    const Case cases[] = {
        {row::Track{}, false, 702, 16},
        {row::QueueEntry{}, false, 702, 16},
        {row::Video{}, true, 756, 16},
        {row::Video{}, false, 764, 8},
    };
    for (const Case& c : cases) {
        const auto heart = lib_ui::row_heart_rect(c.kind, c.list, r, 1);
        ASSERT_TRUE(heart);
        EXPECT_FLOAT_EQ(heart->x, c.x);
        EXPECT_FLOAT_EQ(heart->y, c.y);
        EXPECT_FLOAT_EQ(heart->width, 28);
    }
    // Artist and playlist rows have no heart.
    EXPECT_FALSE(lib_ui::row_heart_rect(row::Artist{}, false, r, 1));
    EXPECT_FALSE(lib_ui::row_heart_rect(row::Playlist{}, false, r, 1));
}

}  // namespace
}  // namespace slx

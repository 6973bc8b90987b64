#include <gtest/gtest.h>

#include <cmath>

#include "ui/library/grid.hpp"

namespace slx {
namespace {

using lib_ui::TileKind;

TEST(LibGrid, TileWidthsAndColumns) {
    struct Case {
        TileKind kind;
        float available, s;
        float width;
        uint64_t columns;
    };
    const Case cases[] = {
        {TileKind::Album, 800, 1, 185, 4},
        {TileKind::Poster, 800, 1, 760.0f / 3, 3},
        {TileKind::Album, 1600, 2, 370, 4},
        {TileKind::Poster, 1600, 2, 1520.0f / 3, 3},
        {TileKind::Album, 1000, 1, 184, 5},
        // Narrower than two minimum tiles: the minimum, one to a line.
        {TileKind::Album, 200, 1, 120, 1},
        {TileKind::Poster, 200, 1, 160, 1},
        {TileKind::Album, -50, 1, 120, 1},
        {TileKind::Album, std::nanf(""), 1, 120, 1},
        // Wide: the maximum.
        {TileKind::Album, 300, 1, 140, 2},
        {TileKind::Album, 560, 1, 232, 2},
        {TileKind::Poster, 500, 1, 240, 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lib_ui::tile_width(c.kind, c.available, c.s), c.width, 0.01) << c.available;
        EXPECT_EQ(lib_ui::tile_columns(c.kind, c.available, c.s), c.columns) << c.available;
    }
    EXPECT_FLOAT_EQ(lib_ui::tile_height(TileKind::Album, 184, 1), 238);
    EXPECT_FLOAT_EQ(lib_ui::tile_height(TileKind::Poster, 320, 2), 180 + 112);
}

// 800 available at s = 1: album tiles 185 wide at a pitch of 205, 239 high.
struct Lookup : ::testing::Test {
    LibGeometry g;
    LibView view;
    void SetUp() override {
        g.scale = 1;
        g.pad = 28;
        g.content = {236, 92, 856, 500};
        view.lines = {{line::Spacer{}, 0, 8}, {line::Rows{0, 3}, 8, 259}, {line::Rows{3, 4}, 267, 48}};
        view.rows = {{row::Album{0}, 1, 0}, {row::Album{1}, 1, 1}, {row::Album{2}, 1, 2}, {row::Track{7, 0}, 2, 0}};
        view.item_ids = {7};
    }
};

TEST_F(Lookup, RowUnderAPoint) {
    struct Case {
        float x, y;
        std::optional<uint64_t> row;
    };
    const Case cases[] = {
        {28, 8, 0},                        // a line's top belongs to it
        {28 + 184.99f, 100, 0},            // just inside the right edge
        {28 + 185, 100, std::nullopt},     // the right edge is the gap
        {28 + 204.9f, 100, std::nullopt},  // the gap
        {28 + 205, 100, 1},
        {28 + 2 * 205 + 10, 100, 2},
        {28 + 3 * 205 + 10, 100, std::nullopt},  // right of the short line's last tile
        {27.9f, 100, std::nullopt},              // left of the first tile
        {40, 8 + 238.99f, 0},
        {40, 8 + 239, std::nullopt},  // below the tile, in the line's gap
        {0, 267, 3},                  // list rows span the width
        {800, 314.9f, 3},
        {40, 315, std::nullopt},  // past the last line
        {40, 4, std::nullopt},    // the spacer
        {40, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lib_ui::row_at(view, g, c.x, c.y), c.row) << c.x << "," << c.y;
}

TEST_F(Lookup, RowRectangles) {
    const Rect tile = lib_ui::row_rect(view, 2, g);
    EXPECT_FLOAT_EQ(tile.x, 28 + 2 * 205);
    EXPECT_FLOAT_EQ(tile.y, 8);
    EXPECT_FLOAT_EQ(tile.width, 185);
    EXPECT_FLOAT_EQ(tile.height, 239);
    const Rect list = lib_ui::row_rect(view, 3, g);
    EXPECT_FLOAT_EQ(list.x, 20);
    EXPECT_FLOAT_EQ(list.y, 267);
    EXPECT_FLOAT_EQ(list.width, 816);
    EXPECT_FLOAT_EQ(list.height, 48);
    // A stale index: nothing, never out of bounds.
    const Rect none = lib_ui::row_rect(view, 9, g);
    EXPECT_EQ(none.width, 0);
}

TEST_F(Lookup, VideosArePostersUnlessListed) {
    view.lines = {{line::Rows{0, 2}, 0, 20 + 760.0f / 3 * 9 / 16 + 56}, {line::Rows{2, 3}, 219, 64}};
    view.rows = {{row::Video{1, 0}, 0, 0}, {row::Video{2, 1}, 0, 1}, {row::Video{3, 2}, 1, 0}};
    EXPECT_EQ(lib_ui::row_at(view, g, 28 + 253.34f + 20 + 1, 10), 1u);
    EXPECT_NEAR(lib_ui::row_rect(view, 1, g).width, 253.33, 0.01);
    // A single video in its own line is a tile too, not a list row.
    EXPECT_EQ(lib_ui::row_at(view, g, 500, 230), std::nullopt);
    view.videos_as_list = true;
    view.lines = {{line::Rows{0, 1}, 0, 64}, {line::Rows{1, 2}, 64, 64}, {line::Rows{2, 3}, 128, 64}};
    view.rows = {{row::Video{1, 0}, 0, 0}, {row::Video{2, 1}, 1, 0}, {row::Video{3, 2}, 2, 0}};
    EXPECT_EQ(lib_ui::row_at(view, g, 500, 70), 1u);
    const Rect r = lib_ui::row_rect(view, 1, g);
    EXPECT_FLOAT_EQ(r.x, 20);
    EXPECT_FLOAT_EQ(r.width, 816);
    EXPECT_FLOAT_EQ(r.height, 64);
}

TEST_F(Lookup, StaleLinesHitNothing) {
    view.rows.resize(1);
    EXPECT_EQ(lib_ui::row_at(view, g, 28 + 205, 100), std::nullopt);
    EXPECT_EQ(lib_ui::row_at(view, g, 40, 270), std::nullopt);
    EXPECT_EQ(lib_ui::row_at(view, g, 28, 100), 0u);
}

}  // namespace
}  // namespace slx

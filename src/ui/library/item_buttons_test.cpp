/*
 * Checks item_action_buttons and hero_rect on a UiState whose expected positions show a scale of
 * 1. The tests cover the label sets and action codes per item kind, the placement along the hero's
 * lower edge, the cut-off when width runs out, and the hero's position moving with scroll.
 */
#include <gtest/gtest.h>

#include "ui/library/item_buttons.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

std::vector<std::string> labels(const std::vector<LabelButton>& buttons) {
    std::vector<std::string> out;
    for (const LabelButton& b : buttons) out.push_back(b.label);
    return out;
}

struct ItemButtons : ::testing::Test {
    UiState ui{false};
    // Mirrors the button width rule at scale 1: text width plus 8 plus 46.
    float width(const char* label) { return ui.caches.fonts.measure_text(1, label, 13) + 54; }
};

TEST_F(ItemButtons, EachKindOffersItsButtonsInOrder) {
    // Wide enough for every playlist button, so none are cut off.
    const Rect hero{236, 92, 1600, 252};
    using Labels = std::vector<std::string>;
    EXPECT_EQ(labels(lib_ui::item_action_buttons(ui, hero, OpenItemKind::Album)),
              (Labels{"Play", "Shuffle", "Add to queue", "Favorite"}));
    EXPECT_EQ(labels(lib_ui::item_action_buttons(ui, hero, OpenItemKind::Artist)),
              (Labels{"Play", "Shuffle", "Add to queue", "Favorite"}));
    const std::vector<LabelButton> p = lib_ui::item_action_buttons(ui, hero, OpenItemKind::Playlist);
    EXPECT_EQ(labels(p), (Labels{"Play", "Shuffle", "Add to queue", "M3U8", "PLS", "Rename", "Delete"}));
    // Playlists skip action 3, which belongs to Favorite.
    const uint8_t actions[] = {0, 1, 2, 4, 5, 6, 7};
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].action, actions[i]);
        EXPECT_EQ(p[i].primary, i == 0);
    }
    EXPECT_EQ(p[6].icon, uint8_t(Icon::Trash));
    // Placed from right of the cover, 8 apart, along the hero's lower edge.
    EXPECT_FLOAT_EQ(p[0].rect.x, 236 + 252);
    EXPECT_FLOAT_EQ(p[0].rect.y, 92 + 252 - 64);
    EXPECT_FLOAT_EQ(p[0].rect.height, 40);
    EXPECT_FLOAT_EQ(p[0].rect.width, width("Play"));
    EXPECT_FLOAT_EQ(p[1].rect.x, p[0].rect.x + p[0].rect.width + 8);
}

TEST_F(ItemButtons, OnlyTheLeadingButtonsThatFit) {
    // Room for exactly Play and Shuffle.
    const float needed = 252 + width("Play") + 8 + width("Shuffle") + 20;
    EXPECT_EQ(labels(lib_ui::item_action_buttons(ui, {0, 0, needed, 252}, OpenItemKind::Playlist)),
              (std::vector<std::string>{"Play", "Shuffle"}));
    EXPECT_EQ(labels(lib_ui::item_action_buttons(ui, {0, 0, needed - 0.5f, 252}, OpenItemKind::Playlist)),
              (std::vector<std::string>{"Play"}));
    // Narrower than the cover: Play all the same.
    EXPECT_EQ(labels(lib_ui::item_action_buttons(ui, {0, 0, 100, 252}, OpenItemKind::Album)),
              (std::vector<std::string>{"Play"}));
}

TEST_F(ItemButtons, TheHeroFollowsTheScroll) {
    LibView view;
    view.lines = {{line::Hero{}, 0, 252}, {line::Rows{0, 1}, 252, 48}};
    LibGeometry g;
    g.content = {236, 92, 1044, 532};
    const std::optional<Rect> hero = lib_ui::hero_rect(view, g, 100);
    ASSERT_TRUE(hero);
    // The hero line at y 0 appears at 92 - 100 = -8 once scrolled by 100.
    EXPECT_FLOAT_EQ(hero->y, -8);
    EXPECT_FLOAT_EQ(lib_ui::item_action_buttons(ui, *hero, OpenItemKind::Album)[0].rect.y, -8 + 252 - 64);
    // Without a hero line the view has no hero rectangle.
    view.lines.erase(view.lines.begin());
    EXPECT_FALSE(lib_ui::hero_rect(view, g, 0));
}

}  // namespace
}  // namespace slx

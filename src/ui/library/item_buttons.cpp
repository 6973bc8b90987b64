/*
 * Builds the action buttons for an open item's hero block. The common play, shuffle and queue
 * specs come first, followed by either the playlist specs or the single favorite. Buttons go left
 * to right along the hero's lower edge, starting a fixed offset past the cover, and stop at the
 * first one that would overrun the right margin. hero_rect locates the hero line at the current
 * scroll.
 */
#include "ui/library/item_buttons.hpp"

#include <span>

#include "ui/icon/icon.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

// action becomes LabelButton::action and is what a hit on the button reports.
struct ButtonSpec {
    const char* label;
    Icon icon;
    uint8_t action;
};

// The action codes are fixed per meaning: a playlist has no 3.
constexpr ButtonSpec common[] = {
    {"Play", Icon::Play, 0}, {"Shuffle", Icon::Shuffle, 1}, {"Add to queue", Icon::ListArrow, 2}};
constexpr ButtonSpec album_or_artist[] = {{"Favorite", Icon::Heart, 3}};
constexpr ButtonSpec playlist[] = {
    {"M3U8", Icon::Download, 4}, {"PLS", Icon::Download, 5}, {"Rename", Icon::Edit, 6}, {"Delete", Icon::Trash, 7}};

}  // namespace

std::optional<Rect> hero_rect(const LibView& view, const LibGeometry& g, float scroll) {
    // Only the first hero line counts. Subtracting scroll lets y go negative once the hero is
    // scrolled past.
    for (const ViewLine& l : view.lines)
        if (std::holds_alternative<line::Hero>(l.kind))
            return Rect{g.content.x, g.content.y + l.y - scroll, g.content.width, l.height};
    return std::nullopt;
}

std::vector<LabelButton> item_action_buttons(UiState& ui, const Rect& hero, OpenItemKind kind) {
    std::vector<ButtonSpec> specs(std::begin(common), std::end(common));
    if (kind == OpenItemKind::Playlist) {
        specs.insert(specs.end(), std::begin(playlist), std::end(playlist));
    } else {
        specs.insert(specs.end(), std::begin(album_or_artist), std::end(album_or_artist));
    }
    const float s = ui.scale;
    const float right = hero.x + hero.width - 20 * s;
    const float y = hero.y + hero.height - 64 * s;
    // At s = 1 this is 28 + 196 + 28 = 252 from the hero's left edge.
    float x = hero.x + 28 * s + 196 * s + 28 * s;
    std::vector<LabelButton> out;
    for (const ButtonSpec& b : specs) {
        // Each button is its label's text width plus 54*s of padding and icon room.
        const float w = ui.caches.fonts.measure_text(1, b.label, 13 * s) + 8 * s + 46 * s;
        // The first button is always placed, even when it overruns, so Play always appears.
        // Placement stops at the first later button that does not fit instead of skipping ahead to
        // a narrower one.
        if (!out.empty() && x + w > right) break;
        // Only the Play button, action 0, is marked primary.
        out.push_back({b.label, {x, y, w, 40 * s}, b.action == 0, static_cast<uint8_t>(b.icon), b.action});
        x += w + 8 * s;
    }
    return out;
}

}  // namespace slx::lib_ui

/*
 * Turns a window point into a LibHit by asking each layer of the library screen in a fixed order
 * and stopping at the first that claims it. The tag form or prompt take every point, then open
 * menus from the topmost, the visualizer's controls when its chrome has faded, the bottom bar, the
 * rail, the header, the list header and the content. Each helper tests rectangles from this
 * frame's LibGeometry. content_hit also refreshes the cached view and reads the panel and drawn
 * buttons kept in LibUi. A default LibHit is returned where a point lands on nothing that answers.
 */
#include "ui/library/hits.hpp"

#include <algorithm>
#include <cmath>

#include "ui/library/cells.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/item_buttons.hpp"
#include "ui/library/now_playing_view.hpp"
#include "ui/library/prompt.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

// Below this opacity the visualizer's chrome has faded and only its own
// controls answer.
constexpr float faded_controls = 0.3f;

// sub carries an action or control code and index carries a row, field, folder or level; both
// default to 0, and sub_index is left at 0.
LibHit kind_hit(HitKind kind, uint8_t sub = 0, uint64_t index = 0) { return {kind, sub, index, 0}; }

std::optional<LibHit> menu_hit(const UiState& ui, float x, float y) {
    // Walks the stack from the last level down, so a submenu drawn over its parent gets the point
    // first; with three menus level runs 2, 1, 0, and an empty stack never enters the loop.
    for (size_t level = ui.menus.size(); level-- > 0;) {
        const Menu& m = ui.menus[level];
        if (!contains({m.position.x, m.position.y, m.size.x, m.size.y}, x, y)) continue;
        // index holds the menu level. sub_index stays no_row when the point is inside the menu but
        // between rows; otherwise it takes the last row rectangle that contains the point.
        LibHit hit{HitKind::MenuHit, 0, level, LibHit::no_row};
        for (size_t row = 0; row < m.row_rects.size(); ++row)
            if (contains(m.row_rects[row], x, y)) hit.sub_index = row;
        return hit;
    }
    return std::nullopt;
}

// While the form is open nothing behind it answers; its fields only while
// they take typing.
LibHit tag_form_hit(UiState& ui, const LibGeometry& g, float x, float y) {
    const std::optional<TagFormLayout> layout = tag_form_layout(ui, g.width, g.height);
    if (!layout) return {};
    for (const LabelButton& b : layout->buttons)
        if (contains(b.rect, x, y)) return kind_hit(HitKind::TagButton, b.action);
    // Buttons are tested before this check, so they still answer while save_block is set; only the
    // fields stop answering.
    if (ui.lib.tag_form->spec.save_block) return {};
    for (size_t i = 0; i < layout->boxes.size(); ++i)
        if (contains(layout->boxes[i], x, y)) return kind_hit(HitKind::TagField, 0, i);
    return {};
}

LibHit viz_control_hit(const LibGeometry& g, float x, float y) {
    for (const CodeRect& c : g.viz_controls)
        if (contains(c.rect, x, y)) return kind_hit(HitKind::VizControl, c.code);
    return {};
}

// A bar control wins over any seek, volume or card rectangle it overlaps, because controls are
// tested first.
std::optional<LibHit> bottom_bar_hit(const LibGeometry& g, const NowPlaying& np, float x, float y) {
    for (const ControlRect& c : g.bar_controls)
        if (contains(c.rect, x, y)) return kind_hit(HitKind::BarControl, static_cast<uint8_t>(c.kind));
    const bool loaded = np.state != PlaybackState::Idle;
    // The seek slider answers only while something is loaded and has a duration, and the card only
    // while something is loaded; otherwise these points fall through to the rest of the screen.
    if (loaded && np.duration && contains(g.seek_hit, x, y)) return kind_hit(HitKind::SeekSlider);
    if (g.volume_hit && contains(*g.volume_hit, x, y)) return kind_hit(HitKind::VolumeSlider);
    if (loaded && contains(g.now_playing_card, x, y)) return kind_hit(HitKind::NowPlayingCard);
    return std::nullopt;
}

LibHit rail_hit(const LibGeometry& g, float x, float y) {
    // sub tells the two switches apart: 1 for the library switch and 0 for the player switch.
    if (contains(g.library_switch, x, y)) return kind_hit(HitKind::ModeSwitch, 1);
    if (contains(g.player_switch, x, y)) return kind_hit(HitKind::ModeSwitch, 0);
    for (const SectionRect& e : g.rail_entries)
        if (contains(e.rect, x, y)) return kind_hit(HitKind::RailEntry, e.section);
    if (contains(g.add_folder_button, x, y)) return kind_hit(HitKind::AddFolder);
    if (contains(g.settings_button, x, y)) return kind_hit(HitKind::Settings);
    if (contains(g.about_button, x, y)) return kind_hit(HitKind::About);
    for (const FolderRect& f : g.folder_rows)
        if (contains(f.rect, x, y)) return kind_hit(HitKind::FolderRow, 0, f.folder);
    if (contains(g.more_folders, x, y)) return kind_hit(HitKind::MoreFolders);
    return {};
}

LibHit header_hit(const LibGeometry& g, float x, float y) {
    if (g.menu_button && contains(*g.menu_button, x, y)) return kind_hit(HitKind::MenuButton);
    if (g.back_button && contains(*g.back_button, x, y)) return kind_hit(HitKind::BackButton);
    // If the clear rectangle overlaps the search box, the point clears rather than reaching the
    // box.
    if (contains(g.search_clear, x, y)) return kind_hit(HitKind::SearchClear);
    if (contains(g.search_box, x, y)) return kind_hit(HitKind::SearchBox);
    if (g.sort_button && contains(*g.sort_button, x, y)) return kind_hit(HitKind::SortButton);
    for (const LabelButton& b : g.header_buttons)
        if (contains(b.rect, x, y)) return kind_hit(HitKind::LabelButton, b.action);
    return {};
}

// Checks the buttons recorded when the panel was last painted and reports them as LabelButton hits
// with their action codes; the first one that contains the point wins.
LibHit drawn_button_hit(const std::vector<DrawnButton>& buttons, float x, float y) {
    for (const DrawnButton& b : buttons)
        if (contains(b.rect, x, y)) return kind_hit(HitKind::LabelButton, b.action);
    return {};
}

// The play area of a row, in the row's own coordinates.
bool in_play_area(const ViewRow& row, bool videos_as_list, const Rect& r, float px, float py, float s) {
    if (std::holds_alternative<row::Album>(row.kind)) {
        // The album's play disc is a 52*s square centred at (width - 30*s, width - 30*s) in the
        // row. At s = 1 and a width of 200, both axes run from 144 to 196.
        const float c = r.width - 30 * s;
        return std::fabs(px - c) <= 26 * s && std::fabs(py - c) <= 26 * s;
    }
    if (std::holds_alternative<row::Video>(row.kind)) {
        // As a list, a video takes the leading 84*s strip. In the grid, width*9/32 is half of
        // width*9/16, so the 56*s square is centred on a 16:9 box; at width 320 the centre is
        // (160, 90).
        if (videos_as_list) return px < 84 * s;
        return std::fabs(px - r.width / 2) <= 28 * s && std::fabs(py - r.width * 9 / 32) <= 28 * s;
    }
    if (std::holds_alternative<row::Track>(row.kind) || std::holds_alternative<row::QueueEntry>(row.kind) ||
        std::holds_alternative<row::PlaylistItem>(row.kind))
        return px < 52 * s;
    return false;
}

LibHit now_playing_hit(const LibGeometry& g, const NowPlaying& np, float x, float y) {
    // Only reached in the NowPlaying section with nothing open. The browse button and the heart
    // share l.button; browse is tested first, and the heart is reported exactly like the bar's
    // Favorite control.
    const NowPlayingLayout l = now_playing_layout(g, np, g.scale);
    for (size_t i = 0; i < l.up_next.size(); ++i)
        if (contains(l.up_next[i], x, y)) return kind_hit(HitKind::UpNextRow, 0, i);
    if (l.browse_shown && contains(l.button, x, y)) return kind_hit(HitKind::LabelButton, 0);
    if (l.heart_shown && contains(l.button, x, y))
        return kind_hit(HitKind::BarControl, static_cast<uint8_t>(ControlKind::Favorite));
    return {};
}

LibHit content_hit(UiState& ui, const LibGeometry& g, const InputContext& cx, float x, float y) {
    LibUi& st = ui.lib;
    const bool nothing_open = st.open.kind == OpenItemKind::None;
    // Returns before refresh_view, because the now-playing panel is laid out from np and not from
    // the list view.
    if (st.section == LibSection::NowPlaying && nothing_open) return now_playing_hit(g, cx.np, x, y);
    // The cached view must match the library, np and geometry before its lines and rows are read.
    st.refresh_view(cx.lib, cx.np, g);
    const LibView& view = *st.view;
    const float s = g.scale;
    // When content overflows, the scrollbar strip, widened 8*s to the left of the bar, takes the
    // point before any row beneath it.
    if (view.content_height > g.content.height && x >= g.scrollbar.x - 8 * s && x < g.content.x + g.content.width)
        return kind_hit(HitKind::Scrollbar);
    const ViewLine* first = view.lines.empty() ? nullptr : &view.lines.front();
    // An empty view with nothing open sends points to the empty-state panel's buttons instead of
    // rows.
    if (first && std::holds_alternative<line::EmptyState>(first->kind) && nothing_open && st.view_is_empty(cx.lib))
        return drawn_button_hit(st.panel_buttons, x, y);
    if (!nothing_open && first && std::holds_alternative<line::Hero>(first->kind)) {
        // On an open item the hero takes every point inside it. Only its action buttons answer,
        // laid out again from the same inputs used for drawing.
        if (const std::optional<Rect> hero = hero_rect(view, g, st.scroll); hero && contains(*hero, x, y)) {
            for (const LabelButton& b : item_action_buttons(ui, *hero, st.open.kind))
                if (contains(b.rect, x, y)) return kind_hit(HitKind::LabelButton, b.action);
            return {};
        }
    }
    if (nothing_open && st.section == LibSection::About) {
        if (first && std::holds_alternative<line::About>(first->kind)) return drawn_button_hit(st.drawn_buttons, x, y);
        return {};
    }
    // Rows are found in content coordinates, where y adds the scroll offset. px and py are then
    // relative to the row's own rectangle, which is what in_play_area expects.
    const std::optional<uint64_t> row = row_at(view, g, x - g.content.x, y - g.content.y + st.scroll);
    if (!row) return {};
    const Rect r = row_rect(view, *row, g);
    const float px = x - g.content.x - r.x;
    const float py = y - g.content.y + st.scroll - r.y;
    const std::optional<Rect> heart = row_heart_rect(view.rows[*row].kind, view.videos_as_list, r, s);
    // The heart is tested in content coordinates and before the play area, so it wins where the
    // two overlap.
    if (heart && contains(*heart, x - g.content.x, y - g.content.y + st.scroll))
        return kind_hit(HitKind::RowHeart, 0, *row);
    const bool play = in_play_area(view.rows[*row], view.videos_as_list, r, px, py, s);
    return kind_hit(play ? HitKind::RowPlay : HitKind::Row, 0, *row);
}

}  // namespace

float thumb_length(const LibGeometry& g, float content_height) {
    const float track = g.scrollbar.height;
    // Scales the track by visible height over content height, with a floor of 36*s and a ceiling
    // of the whole track. max(content_height, 1) keeps the division off zero. For example, a track
    // of 500, a visible area of 400 and content of 2000 give 100; with content of 20000 the raw 10
    // is raised to 36.
    const float length = std::max(track * g.content.height / std::max(content_height, 1.0f), 36 * g.scale);
    return std::min(length, track);
}

LibHit hit_test(UiState& ui, const LibGeometry& g, const InputContext& cx, float x, float y) {
    const LibUi& st = ui.lib;
    // The tag form and the prompt are modal: they return even when no control is hit, so nothing
    // behind them answers.
    if (st.tag_form) return tag_form_hit(ui, g, x, y);
    if (st.prompt) {
        const PromptCard card = prompt_card(g.width, g.height, g.scale);
        if (contains(card.confirm, x, y)) return kind_hit(HitKind::PromptConfirm);
        if (contains(card.cancel, x, y)) return kind_hit(HitKind::PromptCancel);
        return {};
    }
    if (const std::optional<LibHit> menu = menu_hit(ui, x, y)) return *menu;
    const bool visualizer = st.section == LibSection::Visualizer;
    // Once the chrome has faded, only the visualizer's controls answer, ahead of the bottom bar.
    if (visualizer && ui.controls_visibility <= faded_controls) return viz_control_hit(g, x, y);
    if (const std::optional<LibHit> bar = bottom_bar_hit(g, cx.np, x, y)) return *bar;
    // Anything at or below the bar's top that the bar did not claim hits nothing.
    if (y >= g.bottom_bar.y) return {};
    if (visualizer) return viz_control_hit(g, x, y);
    // In compact mode with the rail overlay open, any point outside the rail is reported as
    // OutsideRail before other areas are tested.
    if (g.compact && st.rail_overlay_open && g.rail.width > 0 && !contains(g.rail, x, y))
        return kind_hit(HitKind::OutsideRail);
    if (contains(g.rail, x, y)) return rail_hit(g, x, y);
    // Above the content area goes to the header, unless the list header is shown and covers the
    // point.
    if (y < g.content.y && !(g.list_header_shown && contains(g.list_header, x, y))) {
        if (!contains(g.header, x, y)) return {};
        return header_hit(g, x, y);
    }
    if (g.list_header_shown && contains(g.list_header, x, y)) {
        // sub is the column's code from the geometry; gaps between columns hit nothing.
        for (const CodeRect& c : g.columns)
            if (contains(c.rect, x, y)) return kind_hit(HitKind::Column, c.code);
        return {};
    }
    if (!contains(g.content, x, y)) return {};
    return content_hit(ui, g, cx, x, y);
}

}  // namespace slx::lib_ui

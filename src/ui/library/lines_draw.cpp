/*
 * Paints the lines of the cached view that fall in the visible band and records each painted row
 * and button in LibUi so the input handlers can hit-test them later. draw_view_lines finds the
 * band with visible_lines and moves the view out of the state while the painters read that state.
 * It sends each line kind to its painter: the head of an open item, a caption, a run of row cells,
 * the empty-state panel or the About card. It then draws the drop marker, puts the view back and
 * paints the scrollbar thumb. hero_of builds the head's caption, title and facts line, and
 * hero_facts returns only that facts line.
 */
#include "ui/library/lines_draw.hpp"

#include <algorithm>
#include <utility>

#include "core/arith.hpp"
#include "library/library.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/about_card.hpp"
#include "ui/library/cells.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/item_buttons.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/player/draw_player.hpp"
#include "ui/player/logo.hpp"
#include "ui/upper_case.hpp"

namespace slx::lib_ui {

namespace {

// What the head of an open item shows: label is a fixed caption, facts is the joined facts line,
// cover is the art handed to draw_cover (0 when none was found) and seed is the item's own id.
struct HeroFacts {
    std::string_view label;
    std::string title;
    std::string facts;
    uint64_t cover = 0;
    uint32_t seed = 0;
};

// Empty parts are skipped, so no separator is doubled or left dangling; {"A", "", "1 track"} gives
// "A · 1 track".
std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += " · ";
        out += p;
    }
    return out;
}

// Ids that no longer resolve are skipped and negative durations count as zero; the sum goes
// through sat_add.
int64_t tracks_length(const Library& lib, std::span<const uint32_t> ids) {
    int64_t total = 0;
    for (const uint32_t id : ids)
        if (const Track* t = lib.find_track(id)) total = sat_add(total, std::max<int64_t>(t->duration, 0));
    return total;
}

// None when nothing is open or the open id no longer resolves. For an album, the year appears only
// when it is positive and the genre comes last; empty facts drop out through joined.
std::optional<HeroFacts> hero_of(const LibUi& st, const Library& lib) {
    switch (st.open.kind) {
        case OpenItemKind::Album: {
            const Album* a = lib.find_album(st.open.id);
            if (!a) return std::nullopt;
            return HeroFacts{"ALBUM", a->name,
                             joined({a->artist, a->year > 0 ? std::to_string(a->year) : "",
                                     count_text(a->track_ids.size(), "track", "tracks"),
                                     length_text(tracks_length(lib, a->track_ids)), a->genre}),
                             a->art, a->id};
        }
        case OpenItemKind::Artist: {
            const Artist* a = lib.find_artist(st.open.id);
            if (!a) return std::nullopt;
            return HeroFacts{"ARTIST", a->name,
                             joined({count_text(a->albums.size(), "album", "albums"),
                                     count_text(a->track_count, "track", "tracks")}),
                             a->art, a->id};
        }
        case OpenItemKind::Playlist: {
            const Playlist* p = lib.find_playlist(st.open.id);
            if (!p) return std::nullopt;
            // The playlist's cover is the art of the first resolvable item whose art is non-zero.
            // An item counts as missing when it has no track id or its track is gone.
            uint64_t cover = 0;
            uint64_t missing = 0;
            std::vector<uint32_t> found;
            for (const PlaylistItem& item : p->items) {
                const Track* t = item.track_id ? lib.find_track(*item.track_id) : nullptr;
                if (!t) {
                    ++missing;
                    continue;
                }
                found.push_back(t->id);
                if (cover == 0) cover = t->art;
            }
            // The count covers every item but the length sums only the found tracks; three items
            // with one found give "3 tracks · 1 min · 2 missing". The missing part drops out when
            // it is zero.
            return HeroFacts{
                "PLAYLIST", p->name,
                joined({count_text(p->items.size(), "track", "tracks"), length_text(tracks_length(lib, found)),
                        missing > 0 ? std::to_string(missing) + " missing" : ""}),
                cover, p->id};
        }
        case OpenItemKind::None: break;
    }
    return std::nullopt;
}

// Matches on the action code alone, so two buttons with the same action light together.
bool button_hovered(const UiState& ui, uint8_t action) {
    return ui.lib.hover.kind == HitKind::LabelButton && ui.lib.hover.sub == action;
}

// Each button is recorded in `out` before it is painted, for hit-testing on the next input. The
// pressed look needs press and hover to be the same target.
void draw_buttons(UiState& ui, Canvas& c, const std::vector<LabelButton>& buttons, std::vector<DrawnButton>& out) {
    for (const LabelButton& b : buttons) {
        out.push_back({b.rect, b.action, b.label});
        const bool on = button_hovered(ui, b.action);
        draw_pill_button(ui, c, b, on, on && same_target(ui.lib.press, ui.lib.hover));
    }
}

// A 196-unit square cover sits at (28, 20); the text column starts at 252 units and its width
// never goes below zero. An artist's cover gets a 98-unit radius, half its side, so it paints
// round.
void draw_hero(UiState& ui, Canvas& c, const Library& lib, const Rect& line) {
    const auto hero = hero_of(ui.lib, lib);
    if (!hero) return;
    const float s = ui.scale;
    const auto [x, y, w, h] = line;
    const Rect cover{x + 28 * s, y + 20 * s, 196 * s, 196 * s};
    c.drop_shadow(cover, kit::fixed(0x05020F, 0xAA).draw_word(), 18 * s, 14 * s, 32 * s, 1);
    const bool artist = ui.lib.open.kind == OpenItemKind::Artist;
    draw_cover(ui, c, lib, cover, hero->cover, hero->seed, artist ? 98 * s : 16 * s, 1);
    const float text_x = x + 252 * s;
    const float text_w = std::max(x + w - text_x - 20 * s, 0.0f);
    text_at(ui, c, kit::bold, hero->label, kit::at(ColorKey::violet_400), 11 * s, text_x, y + 52 * s, -1, 1, 2 * s);
    // The title wraps to at most two lines; each line sits 40 units below the one before it,
    // starting 92 units down.
    const auto title = ui::layout_text(ui, kit::bold, hero->title, 2, 34, text_w);
    float next = y + 92 * s;
    for (const std::string& t : title) {
        text_at(ui, c, kit::bold, t, kit::at(ColorKey::text_strong), 34 * s, text_x, next, -1, 1, -0.4f * s);
        next += 40 * s;
    }
    // The facts sit 8 units above where a third title line would go, but never lower than 84 units
    // above the line's bottom. With one title line, next is y + 132·s, so the facts go at y +
    // 124·s.
    const float facts_line = std::min(next - 8 * s, y + h - 84 * s);
    text_at(ui, c, kit::regular, hero->facts, kit::at(ColorKey::text_muted), 14 * s, text_x, facts_line, text_w);
    draw_buttons(ui, c, item_action_buttons(ui, line, ui.lib.open.kind), ui.lib.drawn_buttons);
}

// Only four sections have their own icon; every other section shows the disc.
Icon section_icon(LibSection section) {
    switch (section) {
        case LibSection::Artists: return Icon::Microphone;
        case LibSection::Playlists: return Icon::Playlist;
        case LibSection::Queue: return Icon::List;
        case LibSection::Search: return Icon::Search;
        default: return Icon::Disc;
    }
}

// On the start face (the player face with nothing loaded), a file dragged over the window adds a
// magenta glow and swaps the title. A section with nothing at all shows the logo; otherwise the
// panel shows a disc with the section's icon.
void draw_empty_state(UiState& ui, Canvas& c, const Library& lib, const Rect& r, const line::EmptyState& e) {
    const float s = ui.scale;
    const LibUi& st = ui.lib;
    const float cx = r.x + r.width / 2;
    const float a = r.y + 70 * s;
    const bool start_face = st.face == LibFace::Player && st.start_face;
    std::string_view title = e.title;
    if (start_face && ui.file_hover) {
        const Rect glow{r.x + 16 * s, r.y + 8 * s, r.width - 32 * s, r.height - 16 * s};
        c.drop_shadow(glow, kit::at(ColorKey::magenta_500), 24 * s, 0, 28 * s, 0.45f);
        c.stroke_rounded_rect(glow, kit::at(ColorKey::magenta_500), 24 * s, 2 * s, 1);
        title = "Let go to play";
    }
    const bool empty_section = st.view_is_empty(lib);
    if (empty_section) {
        const Rect logo_rect{cx - 46 * s, a - 46 * s, 92 * s, 92 * s};
        // The 192-pixel logo image is used only when logo_side picks 192 for this size; any other
        // answer uses the 64-pixel one.
        if (ui::logo_side(92 * s) == 192) {
            c.draw_square_image(logo_rect, logo::large, 192, 1);
        } else {
            c.draw_square_image(logo_rect, logo::small, 64, 1);
        }
    } else {
        const Rect disc{cx - 34 * s, a - 34 * s, 68 * s, 68 * s};
        c.fill_rounded_rect(disc, kit::solid(ColorKey::ink_800), 34 * s, 1);
        c.stroke_rounded_rect(disc, kit::at(ColorKey::violet_500, 0.6f), 34 * s, 1.5f * s, 1);
        icon::render(ui.caches.icons, c, section_icon(st.section), cx, a, 30 * s, kit::at(ColorKey::violet_400), false,
                     1);
    }
    kit::text_centred(ui.caches.fonts, c, kit::bold, title, kit::at(ColorKey::text_strong), 24 * s, cx, a + 62 * s, 1,
                      -0.2f * s);
    // The body wraps to at most three lines, no wider than 520 units or the panel width less 120
    // units, whichever is smaller.
    const auto body = ui::layout_text(ui, kit::regular, e.body, 3, 14, std::min(520 * s, r.width - 120 * s));
    for (size_t i = 0; i < body.size(); ++i)
        kit::text_centred(ui.caches.fonts, c, kit::regular, body[i], kit::at(ColorKey::text_muted), 14 * s, cx,
                          a + 92 * s + 22 * s * float(i), 1, 0);
    // The library-setup buttons appear only for an empty section with no item open. They go to
    // panel_buttons, not drawn_buttons.
    if (empty_section && st.open.kind == OpenItemKind::None)
        draw_buttons(ui, c, empty_library_buttons(ui, r), ui.lib.panel_buttons);
}

void draw_heading(UiState& ui, Canvas& c, const Rect& r, const std::string& text) {
    const float s = ui.scale;
    // The caption is upper-cased and placed 14 units above the line's bottom.
    text_at(ui, c, kit::bold, ui::upper_case(text), kit::at(ColorKey::violet_400), 11 * s, r.x, r.y + r.height - 14 * s,
            -1, 1, 1.6f * s);
}

// Drawn only during a row move once the pointer has moved, and only when the target row was
// painted this frame. The bar goes under the target when moving down and over it when moving up.
void draw_drop_marker(UiState& ui, Canvas& c) {
    const LibUi& st = ui.lib;
    if (st.drag != LibDrag::MoveRow || !st.drag_moved) return;
    const auto it = std::ranges::find(st.visible_rows, st.drag_to, &std::pair<uint64_t, Rect>::first);
    if (it == st.visible_rows.end()) return;
    const float s = ui.scale;
    const Rect& r = it->second;
    const float y = st.drag_to > st.drag_from ? r.y + r.height : r.y;
    c.fill_rounded_rect({r.x, y - 1.5f * s, r.width, 3 * s}, kit::solid(ColorKey::cyan_500), 1.5f * s, 0.95f);
    c.fill_rounded_rect({r.x - 3 * s, y - 4 * s, 8 * s, 8 * s}, kit::solid(ColorKey::cyan_500), 4 * s, 1);
    c.stroke_rounded_rect(r, kit::at(ColorKey::cyan_500, 0.7f), 10 * s, 1.5f * s, 1);
}

}  // namespace

std::pair<size_t, size_t> visible_lines(std::span<const ViewLine> lines, float scroll, float height) {
    const auto first =
        std::ranges::partition_point(lines, [scroll](const ViewLine& l) { return l.y + l.height <= scroll; });
    const auto last =
        std::ranges::partition_point(lines, [end = scroll + height](const ViewLine& l) { return l.y < end; });
    const auto a = size_t(first - lines.begin());
    return {a, std::max(a, size_t(last - lines.begin()))};
}

std::optional<Rect> scrollbar_thumb(const Rect& track, float total, float shown, float scroll, float s) {
    // The thumb appears only when the content exceeds the viewport by more than one pixel; the
    // negated test also rejects NaN.
    if (!(total - shown > 1)) return std::nullopt;
    const float l = track.height;
    // The thumb length is the shown fraction of the track, at least 36 units and at most the
    // track. Its position follows scroll over the scrollable range, clamped to [0, 1]. Track 400
    // with total 1600 and shown 800 gives a 200-pixel thumb.
    const float t = std::min(std::max(l * shown / total, 36 * s), l);
    const float y = track.y + (l - t) * std::clamp(scroll / (total - shown), 0.0f, 1.0f);
    return Rect{track.x, y, 8 * s, t};
}

std::string hero_facts(const UiState& ui, const Library& lib) {
    const auto hero = hero_of(ui.lib, lib);
    return hero ? hero->facts : std::string();
}

bool draw_view_lines(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np, const Library& lib,
                     const std::map<uint32_t, float>& watch_progress) {
    LibUi& st = ui.lib;
    // With no cached view nothing is painted and nothing is animating.
    if (!st.view) return false;
    // The view leaves the state while its rows paint, since the painters read the state.
    LibView view = std::move(*st.view);
    st.view.reset();
    const float s = ui.scale;
    const Rect& content = g.content;
    const float scroll = st.scroll;
    bool animating = false;
    const auto [first, last] = visible_lines(view.lines, scroll, content.height);
    for (size_t i = first; i < last; ++i) {
        const ViewLine& line = view.lines[i];
        const Rect r{content.x, content.y + line.y - scroll, content.width, line.height};
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, line::Hero>) {
                    draw_hero(ui, c, lib, r);
                } else if constexpr (std::is_same_v<K, line::Heading>) {
                    draw_heading(ui, c, r, kind.text);
                } else if constexpr (std::is_same_v<K, line::Rows>) {
                    // Row runs are clipped to the rows the view actually holds.
                    for (uint64_t row = kind.first; row < std::min<uint64_t>(kind.end, view.rows.size()); ++row) {
                        Rect cell = row_rect(view, row, g);
                        cell.x += content.x;
                        cell.y += content.y - scroll;
                        // Each painted row is recorded with its on-screen rect; the drop marker
                        // and the input handlers look rows up here.
                        st.visible_rows.emplace_back(row, cell);
                        animating |= draw_cell(ui, c, view, row, cell, np, lib, watch_progress);
                    }
                } else if constexpr (std::is_same_v<K, line::EmptyState>) {
                    draw_empty_state(ui, c, lib, r, kind);
                } else if constexpr (std::is_same_v<K, line::About>) {
                    // The About card's buttons are moved into drawn_buttons.
                    for (LabelButton& b : draw_about(ui, &c, r, np))
                        st.drawn_buttons.push_back({b.rect, b.action, std::move(b.label)});
                }
            },
            line.kind);
    }
    // Runs after the rows because it searches the visible_rows they filled.
    draw_drop_marker(ui, c);
    // The height is read before the view is moved back into the state.
    const float total = view.content_height;
    st.view = std::move(view);
    if (const auto thumb = scrollbar_thumb(g.scrollbar, total, content.height, scroll, s)) {
        // While hovered or dragged, the thumb paints full width in violet; otherwise it paints as
        // a narrower grey bar, 4 units wide and inset 2 units.
        if (st.hover.kind == HitKind::Scrollbar || st.drag == LibDrag::Scrollbar) {
            c.fill_rounded_rect(*thumb, kit::solid(ColorKey::violet_500), 4 * s, 1);
        } else {
            c.fill_rounded_rect({thumb->x + 2 * s, thumb->y, 4 * s, thumb->height}, kit::solid(ColorKey::ink_500),
                                2 * s, 1);
        }
    }
    return animating;
}

}  // namespace slx::lib_ui

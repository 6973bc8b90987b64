/*
 * Turns a library hit target into a tooltip. hint_target picks the element a hint would describe:
 * the keyboard focus while focus is visible, otherwise the hover. It returns kind None while a
 * menu is open, a drag or press is under way, or a prompt is open with no tag form. library_hint
 * passes the target to element_hint, which switches on the hit kind, looks the element up in the
 * geometry, view rows and visible rows of the frame last drawn, and builds the key text and
 * sentence. Rows are resolved again through the Library or the now-playing queue. hint_keep_clear
 * reuses element_hint for the other focused or hovered element, so a frame must be drawn before
 * any of these calls.
 */
#include "ui/library/hints.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include "core/arith.hpp"
#include "library/library.hpp"
#include "ui/actions/hint_texts.hpp"
#include "ui/library/cells.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/now_playing_view.hpp"
#include "ui/library/prompt.hpp"
#include "ui/library/tag_form_hints.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

// Kind None is the single "no hint may show" value; hint_keep_clear skips it, and every lookup
// that fails here returns it.
constexpr LibHit no_hint{HitKind::None};

// Maps the keyboard focus to the same kind of target the pointer would give. The rail and bar
// cursors index the entries the last frame drew, so a cursor past them (999 when fewer were drawn)
// gives no hint instead of reading out of range.
LibHit keyboard_target(const LibUi& st) {
    const LibGeometry& g = st.drawn_geometry;
    switch (st.focus) {
        case LibFocus::Rail:
            if (st.rail_cursor >= g.rail_entries.size()) return no_hint;
            return {HitKind::RailEntry, g.rail_entries[st.rail_cursor].section};
        case LibFocus::BottomBar:
            if (st.bar_cursor >= g.bar_controls.size()) return no_hint;
            return {HitKind::BarControl, static_cast<uint8_t>(g.bar_controls[st.bar_cursor].kind)};
        case LibFocus::SearchField: return {HitKind::SearchBox};
        case LibFocus::List:
            if (!st.selection) return no_hint;
            // The selected row's view index becomes the target's index with sub 0, which row_hint
            // then looks up in the view's rows.
            return {HitKind::Row, 0, *st.selection};
    }
    // Reached only when focus holds a value outside the four listed cases.
    return no_hint;
}

// Puts `name` where the format has its braces.
std::string fill(std::string_view format, std::string_view name) {
    std::string out(format);
    // Only the first "{}" is replaced, because the search runs once; a format without braces comes
    // back unchanged.
    if (const size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, name);
    return out;
}

// A row's name, its own key and sentence, and the item its heart is about.
struct RowHint {
    std::string name;
    // Always a string literal ("Enter" or empty), so the view outlives the RowHint that holds it.
    std::string_view key;
    std::string sentence;
    // True only for album rows; it makes the row's play button read "Play the album …" instead of
    // "Play …".
    bool album = false;
    // Library id checked by the heart hint; empty for artists, albums, playlists, queue entries
    // without a library id, and playlist items whose track no longer resolves.
    std::optional<uint32_t> item;
};

// Visitor over the row kinds of the view. Each overload looks its item up again in the library or
// the queue and returns nullopt when the item has gone since the view was built, so a stale row
// gives no hint rather than a wrong one.
struct RowHinter {
    const Library& lib;
    const NowPlaying& np;

    std::optional<RowHint> operator()(const row::Artist& r) const {
        // The view can outlive the artist list, so the index is bounds-checked before use.
        if (r.index >= lib.artists.size()) return std::nullopt;
        const std::string& name = lib.artists[r.index].name;
        return RowHint{name, "", fill("{}. Click to see their albums. Right-click for more.", name), false, {}};
    }
    std::optional<RowHint> operator()(const row::Album& r) const {
        if (r.index >= lib.albums.size()) return std::nullopt;
        const Album& a = lib.albums[r.index];
        // The name joins album and artist: "Alpha" by "Artist A" gives "Alpha by Artist A", which
        // the play-button hint reuses.
        std::string name = a.name + " by " + a.artist;
        std::string sentence =
            fill("{}. Click to open, double-click to play. Right-click for more, E edits the tags.", name);
        return RowHint{std::move(name), "", std::move(sentence), true, {}};
    }
    std::optional<RowHint> operator()(const row::Track& r) const {
        const Track* t = lib.find_track(r.id);
        if (!t) return std::nullopt;
        // An empty artist reads as "Unknown Artist", as the test track 2 shows.
        std::string name =
            std::string(t->display_title()) + " by " + (t->artist.empty() ? "Unknown Artist" : t->artist);
        std::string sentence =
            fill("{}. Double-click to play. Ctrl+F hearts it, E edits its tags, right-click for more.", name);
        return RowHint{std::move(name), "Enter", std::move(sentence), false, r.id};
    }
    std::optional<RowHint> operator()(const row::Video& r) const {
        const VideoEntry* v = lib.find_video(r.id);
        if (!v) return std::nullopt;
        std::string name(v->display_title());
        std::string sentence = fill("{}. Double-click to play. Ctrl+F hearts it, right-click for more.", name);
        return RowHint{std::move(name), "Enter", std::move(sentence), false, r.id};
    }
    std::optional<RowHint> operator()(const row::QueueEntry& r) const {
        // Queue rows are matched by entry_id, not by position, so a queue that changed order still
        // finds the right entry or none.
        for (const QueueRow& q : *np.queue_rows) {
            if (q.entry_id != r.entry_id) continue;
            // The heart only has an item when the queued entry came from the library.
            const std::optional<uint32_t> item = q.has_library_id ? std::optional(q.library_id) : std::nullopt;
            return RowHint{q.title, "Enter",
                           fill("{}. Double-click to play it now, drag to move it, Delete takes it out.", q.title),
                           false, item};
        }
        return std::nullopt;
    }
    std::optional<RowHint> operator()(const row::Playlist& r) const {
        const Playlist* p = lib.find_playlist(r.id);
        if (!p) return std::nullopt;
        return RowHint{
            p->name, "", fill("{}. Click to open it, right-click to rename, export or delete it.", p->name), false, {}};
    }
    std::optional<RowHint> operator()(const row::PlaylistItem& r) const {
        const Playlist* p = lib.find_playlist(r.playlist_id);
        if (!p || r.item >= p->items.size()) return std::nullopt;
        const PlaylistItem& item = p->items[r.item];
        // A playlist item is named by its track's title when its track id still resolves;
        // otherwise by its file name, so "/x/gone.mp3" reads "gone.mp3". The heart item is kept
        // only when the track resolved.
        const Track* t = item.track_id ? lib.find_track(*item.track_id) : nullptr;
        std::string name = t ? std::string(t->display_title()) : file_name(item.path);
        std::string sentence = fill("{}. Double-click to play from here, drag to move it, Delete takes it out.", name);
        return RowHint{std::move(name), "Enter", std::move(sentence), false, t ? item.track_id : std::nullopt};
    }
};

std::optional<RowHint> row_hint(const LibUi& st, uint64_t index, const NowPlaying& np, const Library& lib) {
    // No view, or an index past its rows, gives nothing; otherwise the visit dispatches on the
    // row's kind variant.
    if (!st.view || index >= st.view->rows.size()) return std::nullopt;
    return std::visit(RowHinter{lib, np}, st.view->rows[index].kind);
}

// Key text and sentence, both views into the string literals of the static tables below.
struct ButtonText {
    std::string_view key;
    std::string_view sentence;
};

// The buttons of an open album, artist or playlist page, by action.
std::optional<ButtonText> page_button_text(uint8_t action) {
    // A button's position in this table is its action number: actions 0–3 are shared by album,
    // artist and playlist pages, and 4–7 are the playlist page's own.
    static constexpr ButtonText texts[] = {
        {"Enter", "Play from the first song."},
        {"", "Play in a random order."},
        {"Shift+Enter", "Add to the end of the queue."},
        {"", "Heart every song here, or take the hearts off if they all have one."},
        {"", "Save this playlist as an M3U8 file."},
        {"", "Save this playlist as a PLS file."},
        {"", "Give this playlist another name."},
        {"", "Delete this playlist. The songs stay in your library."},
    };
    // An action past the table gives nothing, so label_button_hint drops the hint.
    if (action >= std::size(texts)) return std::nullopt;
    return texts[action];
}

// The header's (or the About card's) buttons with nothing open, by section and action.
std::optional<std::string_view> section_button_text(LibSection section, uint8_t action) {
    // A sentence's position in the list is its action number. An action past the section's list
    // gives nothing: action 3 in Tracks, which has one button, is an example.
    const auto pick = [action](std::initializer_list<std::string_view> texts) -> std::optional<std::string_view> {
        if (action >= texts.size()) return std::nullopt;
        return texts.begin()[action];
    };
    switch (section) {
        case LibSection::NowPlaying: return pick({"Go and pick an album to play."});
        case LibSection::Albums:
        case LibSection::Tracks: return pick({"Shuffle every song in your library and play."});
        case LibSection::Videos:
            return pick({"Show the videos as a list or as posters.",
                         "Change the order: by title, newest first, longest first, most played or last played."});
        case LibSection::Favorites:
            return pick({"Play every favorite, songs first, from the top.", "Play every favorite in a random order."});
        case LibSection::History: return pick({"Forget every play. Your library, favorites and playlists stay."});
        case LibSection::Playlists:
            return pick({"Make a new, empty playlist.", "Import an M3U, M3U8 or PLS playlist file."});
        case LibSection::Queue: return pick({"Empty the queue.", "Save the queue as a playlist."});
        case LibSection::About:
            return pick({"Open the Solvane website in your browser.",
                         "Open Solvane's page on Mastodon in your browser.",
                         "Save the licenses of everything Solvane is made of."});
        // Any other section has no header buttons with hints.
        default: return std::nullopt;
    }
}

// Anchor of the first drawn button with this action; nullopt when this frame did not draw it.
std::optional<Rect> button_rect(const std::vector<DrawnButton>& buttons, uint8_t action) {
    for (const DrawnButton& b : buttons)
        if (b.action == action) return b.rect;
    return std::nullopt;
}

// The same lookup over the header's buttons, used for sections with nothing open.
std::optional<Rect> header_button_rect(const LibGeometry& g, uint8_t action) {
    for (const LabelButton& b : g.header_buttons)
        if (b.action == action) return b.rect;
    return std::nullopt;
}

// Drops the tooltip when its element has no rectangle this frame, so a button left undrawn gives
// no hint.
std::optional<Tooltip> anchored(std::optional<Rect> anchor, std::string_view key, std::string sentence) {
    if (!anchor) return std::nullopt;
    return Tooltip{std::move(sentence), std::string(key), *anchor};
}

// Kind 18: the empty-library panel's, the open page's, the About card's or the header's buttons.
std::optional<Tooltip> label_button_hint(const LibUi& st, const NowPlaying& np, uint8_t action) {
    // The empty-library panel's two actions are checked before the open page and the section, so
    // their constants mean the panel's buttons whatever page is showing.
    if (action == add_folder_action)
        return anchored(button_rect(st.panel_buttons, action), "",
                        "Add a folder of music or videos to your library. Files stay where they are.");
    if (action == open_files_action)
        return anchored(button_rect(st.panel_buttons, action), "",
                        "Open a file to play without adding it to the library.");
    // With an item open, the action indexes the page table and the anchor comes from the buttons
    // the page drew.
    if (st.open.kind != OpenItemKind::None) {
        const std::optional<ButtonText> text = page_button_text(action);
        if (!text) return std::nullopt;
        return anchored(button_rect(st.drawn_buttons, action), text->key, std::string(text->sentence));
    }
    const std::optional<std::string_view> sentence = section_button_text(st.section, action);
    if (!sentence) return std::nullopt;
    std::optional<Rect> anchor;
    // The anchor comes from where each section draws its buttons: the About card among
    // drawn_buttons, the Now playing page's browse button from its layout, and every other section
    // in the header.
    if (st.section == LibSection::About) {
        anchor = button_rect(st.drawn_buttons, action);
    } else if (st.section == LibSection::NowPlaying) {
        // The layout is recomputed from the drawn geometry. The browse button anchors only while
        // the layout shows it; otherwise the anchor stays empty and anchored drops the hint.
        const NowPlayingLayout layout = now_playing_layout(st.drawn_geometry, np, st.drawn_geometry.scale);
        if (layout.browse_shown) anchor = layout.button;
    } else {
        anchor = header_button_rect(st.drawn_geometry, action);
    }
    return anchored(anchor, "", std::string(*sentence));
}

// The heart of the Now playing page hit-tests as the bar's heart; its own
// rectangle anchors the hint while the pointer is on it.
Rect favorite_anchor(const UiState& ui, const NowPlaying& np, const Rect& bar_rect) {
    const LibUi& st = ui.lib;
    // In keyboard mode, in another section or with an item open, the bar's own heart rectangle
    // anchors the hint.
    if (ui.focus_visible || st.section != LibSection::NowPlaying || st.open.kind != OpenItemKind::None) return bar_rect;
    const NowPlayingLayout layout = now_playing_layout(st.drawn_geometry, np, st.drawn_geometry.scale);
    const Rect& r = layout.button;
    // Half-open bounds: with x 100 and width 20, pointer x 100 through 119 is on the heart and 120
    // is not.
    const bool on_heart = layout.heart_shown && ui.pointer_x >= r.x && ui.pointer_x < r.x + r.width &&
                          ui.pointer_y >= r.y && ui.pointer_y < r.y + r.height;
    return on_heart ? r : bar_rect;
}

// Rectangle of a view row only if the last frame drew it on screen; rows scrolled out of sight
// give nothing.
std::optional<Rect> visible_row(const LibUi& st, uint64_t index) {
    for (const auto& [row, rect] : st.visible_rows)
        if (row == index) return rect;
    return std::nullopt;
}

std::optional<Tooltip> row_kind_hint(const LibUi& st, const LibHit& target, const NowPlaying& np, const Library& lib) {
    // Both the row's item and its on-screen rectangle are needed; either one missing gives no
    // hint.
    const std::optional<RowHint> row = row_hint(st, target.index, np, lib);
    const std::optional<Rect> rect = visible_row(st, target.index);
    if (!row || !rect) return std::nullopt;
    switch (target.kind) {
        case HitKind::RowPlay:
            return Tooltip{fill(row->album ? "Play the album {}." : "Play {}.", row->name), "Enter", *rect};
        case HitKind::RowHeart: {
            // The favorite check needs a library id, so rows without one always offer "Add … to
            // your favorites."
            const bool favorite = row->item && lib.is_favorite(*row->item);
            // The heart's own rectangle anchors the hint when row_heart_rect finds one, otherwise
            // the whole row.
            const std::optional<Rect> heart = row_heart_rect(st.view->rows[target.index].kind, st.view->videos_as_list,
                                                             *rect, st.drawn_geometry.scale);
            return Tooltip{fill(favorite ? "Remove {} from your favorites." : "Add {} to your favorites.", row->name),
                           "Ctrl+F", heart.value_or(*rect)};
        }
        // A plain Row hit uses the row's own sentence and key.
        default: return Tooltip{row->sentence, std::string(row->key), *rect};
    }
}

std::optional<Tooltip> viz_control_hint(const LibGeometry& g, const NowPlaying& np, uint8_t code) {
    // Indexed by the control's code; a code's sentence and key sit at the same position.
    static constexpr ButtonText texts[] = {
        {"Left", "The previous effect."},
        {"Right", "The next effect."},
        {"C", "The next colour scheme."},
        {"T", "Show or hide the title and artist over the picture."},
        {"Enter", "Pause or resume the animation."},
        {"Shift+V", "Change the effect by itself, in the order and every so often as Settings say."},
    };
    // The code is bounds-checked against the table before the drawn controls are searched, so an
    // unknown code such as 6 gives nothing.
    if (code >= std::size(texts)) return std::nullopt;
    // The control must also be among those drawn this frame; otherwise no hint.
    for (const CodeRect& c : g.viz_controls) {
        if (c.code != code) continue;
        std::string_view sentence = texts[code].sentence;
        // While cycling is on, code 5 swaps its sentence so the hint says how to stop it; its key
        // text stays the same.
        if (code == 5 && np.viz_cycle)
            sentence = "The effect changes by itself. Click to stop. Order and time are in Settings.";
        return Tooltip{std::string(sentence), std::string(texts[code].key), c.rect};
    }
    return std::nullopt;
}

std::string volume_sentence(float volume) {
    // Rounds to the nearest percent and saturates into int64. The tests expect 0.456 to read 46%,
    // 2 to read 200% and NaN to read 0%.
    const int64_t percent = sat_cast<int64_t>(std::round(double(volume) * 100));
    return "Volume " + std::to_string(percent) + "%. Drag it, scroll over it, or use Up and Down.";
}

// Each kind anchors on the rectangle recorded in the last drawn geometry. Kinds that carry a sub
// or an index search the drawn lists for it, and any kind not listed gives nothing. UiState is
// mutable only because tag_form_hint takes it that way.
std::optional<Tooltip> element_hint(UiState& ui, const LibHit& target, const NowPlaying& np, const Library& lib) {
    const LibUi& st = ui.lib;
    const LibGeometry& g = st.drawn_geometry;
    switch (target.kind) {
        case HitKind::RailEntry:
            for (const SectionRect& e : g.rail_entries) {
                // For rail targets, sub holds the section number.
                if (e.section != target.sub) continue;
                const actions::HintText blurb = actions::section_blurbs(e.section);
                return Tooltip{std::string(blurb.text), std::string(blurb.keys), e.rect};
            }
            return std::nullopt;
        case HitKind::ModeSwitch:
            // Sub 1 is the library switch; any other sub is the player switch.
            if (target.sub == 1) return Tooltip{"Show the library.", "B", g.library_switch};
            return Tooltip{"Show the player: the picture and its controls.", "B", g.player_switch};
        case HitKind::AddFolder:
            return Tooltip{"Add a folder of music or videos to your library. Files stay where they are.", "",
                           g.add_folder_button};
        case HitKind::Settings:
            return Tooltip{"Settings: theme, audio, visualizer, tooltips, updates and more.", "Ctrl+,",
                           g.settings_button};
        case HitKind::About:
            return Tooltip{"About Solvane: who made it, the version, the links and the licenses.", "F1",
                           g.about_button};
        case HitKind::FolderRow:
            for (const FolderRect& f : g.folder_rows) {
                if (f.folder != target.index) continue;
                // The drawn folder rows can outlive the library's roots; an index past them falls
                // back to "This folder" rather than reading out of range.
                const std::string_view name =
                    target.index < lib.roots.size() ? std::string_view(lib.roots[target.index].path) : "This folder";
                return Tooltip{fill("{}. Right-click to scan it again or take it out of the library.", name), "",
                               f.rect};
            }
            return std::nullopt;
        case HitKind::SearchBox:
            return Tooltip{"Type to search albums, artists, songs and videos. Accents and case do not matter.", "/",
                           g.search_box};
        case HitKind::SearchClear: return Tooltip{"Clear the search.", "Esc", g.search_clear};
        case HitKind::SortButton: return anchored(g.sort_button, "", "Choose how the songs are ordered.");
        case HitKind::Column: {
            static constexpr std::string_view by[] = {"title", "artist", "album", "length"};
            for (const CodeRect& c : g.columns) {
                if (c.code != target.sub) continue;
                // Codes past the four labels read as the last label, "length".
                const std::string_view what = by[std::min<size_t>(target.sub, std::size(by) - 1)];
                return Tooltip{"Sort by " + std::string(what) + ". Click again to reverse.", "", c.rect};
            }
            return std::nullopt;
        }
        case HitKind::BackButton: return anchored(g.back_button, "Backspace", "Go back to where you were.");
        case HitKind::MenuButton: return anchored(g.menu_button, "", "Open the menu: the views, folders and settings.");
        case HitKind::Row:
        case HitKind::RowPlay:
        case HitKind::RowHeart: return row_kind_hint(st, target, np, lib);
        case HitKind::Scrollbar:
            return Tooltip{"Scroll the list. The mouse wheel and Page Up and Page Down do it too.", "", g.scrollbar};
        case HitKind::LabelButton: return label_button_hint(st, np, target.sub);
        case HitKind::NowPlayingCard: return Tooltip{"Open the now-playing screen.", "6", g.now_playing_card};
        case HitKind::BarControl:
            for (const ControlRect& c : g.bar_controls) {
                if (static_cast<uint8_t>(c.kind) != target.sub) continue;
                // Bar hints use the shared action texts; the test compares them with
                // actions::tooltip directly.
                const actions::HintText t = actions::tooltip(c.kind, np, true, static_cast<uint8_t>(st.section));
                // Only the favorite control can move its anchor to the Now playing page's heart.
                const Rect anchor = c.kind == ControlKind::Favorite ? favorite_anchor(ui, np, c.rect) : c.rect;
                return Tooltip{std::string(t.text), std::string(t.keys), anchor};
            }
            return std::nullopt;
        case HitKind::SeekSlider:
            return Tooltip{"Seek: click or drag along the bar. Left and Right jump 5 seconds, with Shift 30.",
                           "Left / Right", g.seek_hit};
        case HitKind::VolumeSlider: return anchored(g.volume_hit, "Up / Down", volume_sentence(np.volume));
        case HitKind::VizControl: return viz_control_hint(g, np, target.sub);
        case HitKind::UpNextRow: {
            // Up-next rows live in the recomputed layout; an index past them, or a page with no
            // up-next rows, gives nothing.
            const NowPlayingLayout layout = now_playing_layout(g, np, g.scale);
            if (target.index >= layout.up_next.size()) return std::nullopt;
            return Tooltip{"Play this item next.", "Enter", layout.up_next[target.index]};
        }
        case HitKind::TagField:
        // Tag-form hints are placed by the viewport size, not the library geometry.
        case HitKind::TagButton: return tag_form_hint(ui, target, float(ui.viewport_width), float(ui.viewport_height));
        case HitKind::PromptConfirm:
            // The prompt card is recomputed from the drawn size and scale to find its buttons.
            return Tooltip{"Go ahead with this name.", "Enter", prompt_card(g.width, g.height, g.scale).confirm};
        case HitKind::PromptCancel:
            return Tooltip{"Close without changing anything.", "Esc", prompt_card(g.width, g.height, g.scale).cancel};
        default: return std::nullopt;
    }
}

}  // namespace

// The order of checks matters. Anything that silences hints comes first. An open tag form picks
// its own target before the prompt check. Keyboard focus overrides the hover only when focus is
// visible.
LibHit hint_target(const UiState& ui) {
    const LibUi& st = ui.lib;
    if (!ui.tooltips_enabled || !ui.menus.empty() || st.drag != LibDrag::None || st.press.kind != HitKind::None)
        return no_hint;
    if (st.tag_form) return tag_form_hint_target(ui);
    if (st.prompt) return no_hint;
    if (ui.focus_visible) return keyboard_target(st);
    // Nothing means the pointer is over no element; it becomes None, the one kind callers treat as
    // no hint.
    return st.hover.kind == HitKind::Nothing ? no_hint : st.hover;
}

std::optional<Tooltip> library_hint(UiState& ui, const LibHit& target, const NowPlaying& np, const Library& lib) {
    std::optional<Tooltip> tip = element_hint(ui, target, np, lib);
    // An element the frame left out (no room for it) has an empty rectangle.
    if (tip && !(tip->anchor.width > 0 && tip->anchor.height > 0)) return std::nullopt;
    return tip;
}

std::vector<Rect> hint_keep_clear(UiState& ui, const LibHit& target, const NowPlaying& np, const Library& lib) {
    std::vector<Rect> out;
    const LibUi& st = ui.lib;
    // At most two candidates: the keyboard target, only in focus-visible mode, and the hover.
    // None, Nothing and the hinted target itself are skipped, so the bubble avoids only other
    // elements.
    for (const LibHit& other : {ui.focus_visible ? keyboard_target(st) : no_hint, st.hover}) {
        if (other.kind == HitKind::None || other.kind == HitKind::Nothing || same_target(other, target)) continue;
        // Only candidates that would give a hint add a rectangle; elements without one add
        // nothing.
        if (const std::optional<Tooltip> tip = element_hint(ui, other, np, lib)) out.push_back(tip->anchor);
    }
    return out;
}

}  // namespace slx::lib_ui

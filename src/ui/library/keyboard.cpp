/*
 * Routes a key press on the library screen to the first layer that owns it: the tag form, the
 * prompt, open menus, the search field, then the screen-wide keys, and finally the focused area
 * (rail, bottom bar or list). Handlers either change LibUi directly (focus, cursors, section,
 * search text) or append Commands to out for the caller to run. Keys that the list or the
 * visualizer and now-playing panels do not take fall back to the shared key table.
 */
#include "ui/library/keyboard.hpp"

#include <array>

#include "core/utf8.hpp"
#include "library/library.hpp"
#include "ui/actions/key_table.hpp"
#include "ui/actions/library_commands.hpp"
#include "ui/library/prompt.hpp"
#include "ui/library/row_actions.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/text_input.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

using Tag = LibraryCommandTag;

// Each section's place in the rail from the top; About has none and takes 0.
constexpr std::array<uint8_t, 12> rail_index = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 0};

// The sections of the digit keys "0" to "9".
constexpr std::array<LibSection, 10> digit_sections = {
    LibSection::History, LibSection::Albums,     LibSection::Artists,    LibSection::Tracks, LibSection::Playlists,
    LibSection::Queue,   LibSection::NowPlaying, LibSection::Visualizer, LibSection::Videos, LibSection::Favorites};

bool no_modifier(const Modifiers& m) { return !m.shift && !m.ctrl && !m.alt && !m.super; }

bool is_named(const Key& key, std::string_view name) { return key.kind() == Key::Kind::Named && key.name() == name; }

bool is_char(const Key& key, char32_t a, char32_t b) {
    return key.kind() == Key::Kind::Character && (key.character() == a || key.character() == b);
}

size_t step_cursor(uint64_t cursor, size_t n, bool forward) {
    // The modulo first folds an out-of-range cursor back into range, then steps with wrap. n must
    // be nonzero, which both callers check. With n = 5, stepping forward from 4 gives 0 and
    // stepping back from 0 gives 4.
    const size_t at = static_cast<size_t>(cursor % n);
    return forward ? (at + 1) % n : (at + n - 1) % n;
}

void search_key(UiState& ui, const input::KeyPressed& e) {
    LibUi& st = ui.lib;
    // Ctrl or Alt blocks typing, but Shift does not.
    const bool plain = !e.modifiers.ctrl && !e.modifiers.alt;
    switch (e.key.kind()) {
        case Key::Kind::Character:
            if (plain && text_input::accepts(e.key.character())) {
                utf8::append(st.search, e.key.character());
                // Every edit is followed by sync_search so the results follow the text.
                st.sync_search(ui);
            }
            return;
        case Key::Kind::Space:
            if (plain) {
                st.search += ' ';
                st.sync_search(ui);
            }
            return;
        case Key::Kind::Enter:
        // Enter and Down keep the text and hand focus to the list with no selected row.
        case Key::Kind::ArrowDown:
            st.focus = LibFocus::List;
            st.selection.reset();
            return;
        case Key::Kind::Escape:
            // Escape clears the text and, in the Search section, also leaves it.
            st.search.clear();
            if (st.section == LibSection::Search) st.leave_search(ui);
            st.focus = LibFocus::List;
            return;
        case Key::Kind::Named:
            if (e.key.name() == "Backspace") {
                text_input::erase_last(st.search);
                st.sync_search(ui);
            } else if (e.key.name() == "Tab") {
                st.focus = LibFocus::List;
            }
            return;
        default: return;
    }
}

void key_table(const input::KeyPressed& e, const NowPlaying& np, std::vector<Command>& out) {
    // The lookup is told whether quitting is currently offered; a key with no binding adds
    // nothing.
    if (std::optional<Command> c = actions::command_for_press(e, np.offer_state.quit_offered != 0))
        out.push_back(std::move(*c));
}

// Whether the list's keys get a key with these modifiers.
bool list_takes(const Key& key, const Modifiers& m) {
    // Plain and Shift keys go to the list, except Shift+Left and Shift+Right. Ctrl goes only with
    // Enter, Alt goes when Ctrl is not also held without Enter, and Super alone never goes.
    const bool sideways = key.kind() == Key::Kind::ArrowLeft || key.kind() == Key::Kind::ArrowRight;
    if (m.shift && sideways) return false;  // Shift+Left and Shift+Right seek
    const bool enter = key.kind() == Key::Kind::Enter;
    if (!m.ctrl && !m.alt && !m.super) return true;
    if (m.ctrl && enter) return true;
    return m.alt && !(m.ctrl && !enter);
}

void list_focus_key(UiState& ui, const input::KeyPressed& e, const LibGeometry& g, const InputContext& cx,
                    std::vector<Command>& out) {
    LibUi& st = ui.lib;
    const Key& key = e.key;
    const Modifiers& m = e.modifiers;
    // Refreshes the view first and yields null when there is no selection or it points past the
    // rows.
    const auto selected_row = [&]() -> const ViewRow* {
        st.refresh_view(cx.lib, cx.np, g);
        if (!st.selection || *st.selection >= st.view->rows.size()) return nullptr;
        return &st.view->rows[*st.selection];
    };
    // Ctrl+F falls through to the later handling when no row is selected or the row has no
    // favorite target.
    if (is_char(key, U'f', U'F') && m.ctrl && !m.shift && !m.alt && !m.super) {
        if (const ViewRow* row = selected_row()) {
            if (const auto id = favorite_target(*row, cx.lib, cx.np)) {
                out.push_back(lib_cmd::toggle_favorite(*id));
                return;
            }
        }
    }
    // The 'e' key returns even when no command is made, so the key table never sees it while tag
    // editing is offered. The album index is checked against the library before it is used.
    if (is_char(key, U'e', U'e') && no_modifier(m) && cx.np.offer_state.tag_editing_offered != 0) {
        if (const ViewRow* row = selected_row()) {
            if (const auto* track = std::get_if<row::Track>(&row->kind)) {
                out.push_back(lib_cmd::with_target(Tag::EditTags, {TargetKind::Track, track->id}));
            } else if (const auto* album = std::get_if<row::Album>(&row->kind);
                       album && album->index < cx.lib.albums.size()) {
                out.push_back(lib_cmd::with_target(Tag::EditTags, {TargetKind::Album, cx.lib.albums[album->index].id}));
            }
        }
        return;
    }
    // Unmodified visualizer keys: c changes the palette, t toggles names, Enter switches, and Left
    // or Right steps by -1 or +1.
    if (st.section == LibSection::Visualizer && no_modifier(m)) {
        if (is_char(key, U'c', U'C')) {
            out.push_back(lib_cmd::library(Tag::NextVisualizerPalette));
        } else if (is_char(key, U't', U'T')) {
            out.push_back(lib_cmd::library(Tag::ToggleVisualizerNames));
        } else if (key.kind() == Key::Kind::Enter) {
            out.push_back(lib_cmd::library(Tag::SwitchVisualizer));
        } else if (key.kind() == Key::Kind::ArrowLeft || key.kind() == Key::Kind::ArrowRight) {
            out.push_back(lib_cmd::step_visualizer(key.kind() == Key::Kind::ArrowLeft ? -1 : 1));
        } else {
            key_table(e, cx.np, out);
        }
        return;
    }
    // Here the Visualizer case only remains for modified keys, which go straight to the key table.
    if (st.section == LibSection::NowPlaying || st.section == LibSection::Visualizer) {
        if (st.section == LibSection::NowPlaying && key.kind() == Key::Kind::Enter) {
            out.push_back(cmd::PlayPause{});
        } else {
            key_table(e, cx.np, out);
        }
        return;
    }
    if (list_takes(key, m) && list_key(ui, key, m, g, cx, out)) return;
    key_table(e, cx.np, out);
}

}  // namespace

void cycle_focus(LibUi& st, bool backwards) {
    static constexpr std::array<LibFocus, 3> ring = {LibFocus::List, LibFocus::Rail, LibFocus::BottomBar};
    // A focus outside the ring, such as the search field, counts as List, so Tab moves to Rail and
    // Shift+Tab to BottomBar.
    const size_t at = st.focus == LibFocus::Rail ? 1 : st.focus == LibFocus::BottomBar ? 2 : 0;
    st.focus = ring[backwards ? (at + 2) % 3 : (at + 1) % 3];
    if (st.focus == LibFocus::Rail) st.rail_cursor = rail_index[static_cast<size_t>(st.section) % rail_index.size()];
}

// entries are this frame's rail rectangles and rail_cursor indexes them. A cursor left past the
// end blocks activation until an arrow key folds it back.
void rail_key(UiState& ui, const Key& key, const std::vector<SectionRect>& entries) {
    LibUi& st = ui.lib;
    const size_t n = entries.size();
    if (n == 0) return;
    switch (key.kind()) {
        case Key::Kind::ArrowUp: st.rail_cursor = step_cursor(st.rail_cursor, n, false); return;
        case Key::Kind::ArrowDown: st.rail_cursor = step_cursor(st.rail_cursor, n, true); return;
        case Key::Kind::Home: st.rail_cursor = 0; return;
        case Key::Kind::End: st.rail_cursor = n - 1; return;
        case Key::Kind::Space:
        case Key::Kind::Enter:
        case Key::Kind::ArrowRight: {
            if (st.rail_cursor >= n) return;
            const auto section = static_cast<LibSection>(entries[st.rail_cursor].section);
            st.show_section(ui, section);
            // Every section except Search hands focus back to the list.
            if (section != LibSection::Search) st.focus = LibFocus::List;
            return;
        }
        case Key::Kind::ArrowLeft: st.focus = LibFocus::List; return;
        default: return;
    }
}

void bar_key(UiState& ui, const Key& key, const std::vector<ControlRect>& buttons, const InputContext& cx,
             std::vector<Command>& out) {
    LibUi& st = ui.lib;
    const size_t n = buttons.size();
    if (n == 0) return;
    switch (key.kind()) {
        // The bar takes both arrow axes, stepping with wrap the same way as the rail.
        case Key::Kind::ArrowLeft:
        case Key::Kind::ArrowUp: st.bar_cursor = step_cursor(st.bar_cursor, n, false); return;
        case Key::Kind::ArrowRight:
        case Key::Kind::ArrowDown: st.bar_cursor = step_cursor(st.bar_cursor, n, true); return;
        case Key::Kind::Home: st.bar_cursor = 0; return;
        case Key::Kind::End: st.bar_cursor = n - 1; return;
        case Key::Kind::Space:
        case Key::Kind::Enter:
            if (st.bar_cursor < n) bar_button(ui, static_cast<uint8_t>(buttons[st.bar_cursor].kind), cx, out);
            return;
        default: return;
    }
}

void handle_key(UiState& ui, const input::KeyPressed& e, const InputContext& cx, std::vector<Command>& out) {
    LibUi& st = ui.lib;
    const Key& key = e.key;
    const Modifiers& m = e.modifiers;
    // Modal layers come first and take every key, so nothing behind them sees it.
    if (st.tag_form) {
        tag_form_key(ui, key, m);
        return;
    }
    if (st.prompt) {
        prompt_key(ui, e);
        return;
    }
    if (!ui.menus.empty()) {
        // With a menu open, only the quit keys escape it; everything else goes to the menu.
        if (actions::quits(e, cx.np.offer_state.quit_offered)) {
            out.push_back(cmd::Quit{});
            return;
        }
        ui.menu_key(key, out);
        return;
    }
    if (st.focus == LibFocus::SearchField) {
        search_key(ui, e);
        return;
    }
    // Geometry is computed only after the modal and search branches, because only the later
    // handlers need it.
    const LibGeometry g = geometry(ui, frame_facts(cx), cx.lib);
    if (is_char(key, U'V', U'v') && m.shift && !m.ctrl && !m.alt && !m.super && st.section == LibSection::Visualizer) {
        out.push_back(lib_cmd::library(Tag::ToggleSceneCycling));
        return;
    }
    if (key.kind() == Key::Kind::Character) {
        const char32_t c = key.character();
        if (c == U'/' && !m.ctrl && !m.alt && !m.super) {
            st.show_section(ui, LibSection::Search);
            return;
        }
        if (c >= U'0' && c <= U'9' && no_modifier(m)) {
            st.show_section(ui, digit_sections[c - U'0']);
            return;
        }
    } else if (key.kind() == Key::Kind::Escape) {
        // Closing the rail overlay does not return, so the same Escape then reaches the focused
        // area's handler.
        if (st.rail_overlay_open) {
            st.rail_overlay_open = false;
        } else if (st.section == LibSection::Visualizer || st.open.kind != OpenItemKind::None ||
                   st.section == LibSection::Search || !st.nav_stack.empty()) {
            st.go_back(ui, cx.np, cx.lib);
            return;
        } else if (st.focus != LibFocus::List) {
            st.focus = LibFocus::List;
            return;
        } else {
            // As a last resort, Escape leaves fullscreen when the window is fullscreen.
            if (cx.np.fullscreen) out.push_back(cmd::ToggleFullscreen{});
            return;
        }
    } else if (is_named(key, "F1")) {
        st.show_section(ui, LibSection::About);
        return;
    } else if (is_named(key, "Tab")) {
        cycle_focus(st, m.shift);
        return;
    } else if ((is_named(key, "F10") && m.shift) || is_named(key, "ContextMenu")) {
        open_context_menu(ui, g, cx);
        return;
    } else if (is_named(key, "Backspace")) {
        st.go_back(ui, cx.np, cx.lib);
        return;
    }
    // Any focus other than Rail or BottomBar, including List, reaches the list handler.
    switch (st.focus) {
        case LibFocus::Rail: rail_key(ui, key, g.rail_entries); return;
        case LibFocus::BottomBar: bar_key(ui, key, g.bar_controls, cx, out); return;
        default: list_focus_key(ui, e, g, cx, out); return;
    }
}

}  // namespace slx::lib_ui

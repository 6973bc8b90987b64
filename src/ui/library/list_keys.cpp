// The list's keys: moving the selection through rows and tile grids,
// moving queue entries and playlist items, activating and deleting rows,
// and keeping the selected row in view.

#include <algorithm>

#include "ui/actions/library_commands.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/keyboard.hpp"
#include "ui/library/row_actions.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

// PageUp and PageDown move content height ÷ (56 × scale) rows, at least one; 560 pixels at scale 1
// gives 10.
constexpr float page_row_height = 56;  // design units per PageUp or PageDown step

// The rows a line holds, as [first, end); empty for lines without rows.
std::pair<uint64_t, uint64_t> line_rows(const LibView& view, uint64_t line) {
    // A line past the end, or one without rows, gives the empty range {0, 0}.
    if (line >= view.lines.size()) return {0, 0};
    if (const auto* rows = std::get_if<line::Rows>(&view.lines[line].kind)) return {rows->first, rows->end};
    return {0, 0};
}

// The row one line up or down from `from`, keeping its column where the
// line is long enough; `from` itself without such a line.
uint64_t vertical_step(const LibView& view, uint64_t from, bool down) {
    // `from` must be a valid row index.
    const ViewRow& row = view.rows[from];
    uint64_t line = row.line;
    // Lines without rows, such as captions or the head, are skipped. The column is clamped to the
    // last row of a shorter line: column 4 onto a line of 3 rows lands on its third.
    while (down ? line + 1 < view.lines.size() : line > 0) {
        line = down ? line + 1 : line - 1;
        const auto [first, end] = line_rows(view, line);
        if (end > first) return first + std::min(row.column, end - first - 1);
    }
    return from;
}

// Keeps an 8-unit margin above and below the selected row, then clamps the scroll to [0, content
// height − viewport].
void scroll_into_view(LibUi& st, const LibGeometry& g) {
    if (!st.view || !st.selection) return;
    const Rect r = row_rect(*st.view, *st.selection, g);
    const float s = g.scale;
    if (r.y < st.scroll) st.scroll = r.y - 8 * s;
    if (r.y + r.height + 8 * s > st.scroll + g.content.height) st.scroll = r.y + r.height + 8 * s - g.content.height;
    st.scroll = std::clamp(st.scroll, 0.0f, std::max(st.view->content_height - g.content.height, 0.0f));
}

// Alt+Up and Alt+Down: the selected queue entry or playlist item moves one place.
void move_selected(UiState& ui, bool down, std::vector<Command>& out) {
    LibUi& st = ui.lib;
    // Relies on the view that list_key has just refreshed.
    const uint64_t n = st.view->rows.size();
    if (!st.selection || *st.selection >= n) return;
    const int8_t step = down ? 1 : -1;
    const RowKind& kind = st.view->rows[*st.selection].kind;
    if (const auto* entry = std::get_if<row::QueueEntry>(&kind)) {
        out.push_back(cmd::MoveQueueEntry{entry->entry_id, step});
    } else if (const auto* item = std::get_if<row::PlaylistItem>(&kind)) {
        out.push_back(lib_cmd::move_playlist_item(step, item->playlist_id, static_cast<uint32_t>(item->item)));
    } else {
        return;
    }
    // The selection follows the moved entry, clamped at either end, so a repeated Alt+arrow keeps
    // moving the same item. Other row kinds return before reaching this, leaving the selection
    // unchanged.
    st.selection = down ? std::min(*st.selection + 1, n - 1) : (*st.selection > 0 ? *st.selection - 1 : 0);
}

void delete_selected(const LibUi& st, std::vector<Command>& out) {
    if (!st.selection || *st.selection >= st.view->rows.size()) return;
    const uint64_t t = *st.selection;
    const RowKind& kind = st.view->rows[t].kind;
    if (const auto* entry = std::get_if<row::QueueEntry>(&kind)) {
        out.push_back(cmd::RemoveQueueEntry{entry->entry_id});
    } else if (const auto* item = std::get_if<row::PlaylistItem>(&kind)) {
        out.push_back(lib_cmd::library(LibraryCommandTag::RemoveFromPlaylist, item->playlist_id,
                                       static_cast<uint32_t>(item->item)));
    } else if (st.section == LibSection::History &&
               (std::holds_alternative<row::Track>(kind) || std::holds_alternative<row::Video>(kind))) {
        // History rows are removed through their history entry; a row without an entry in
        // history_info produces no command.
        if (const auto info = st.view->history_info.find(t); info != st.view->history_info.end())
            out.push_back(lib_cmd::remove_from_history(info->second.entry));
    }
}

}  // namespace

// Handles one key in the list and returns false only for keys it does not handle. The view is
// refreshed first so that every range check uses the current rows. `t` is the selection only when
// it is in range.
bool list_key(UiState& ui, const Key& key, const Modifiers& mods, const LibGeometry& g, const InputContext& cx,
              std::vector<Command>& out) {
    LibUi& st = ui.lib;
    st.refresh_view(cx.lib, cx.np, g);
    const LibView& view = *st.view;
    const uint64_t n = view.rows.size();
    const std::optional<uint64_t> t = st.selection && *st.selection < n ? st.selection : std::nullopt;
    const Key::Kind kind = key.kind();
    const bool vertical = kind == Key::Kind::ArrowUp || kind == Key::Kind::ArrowDown;

    if (mods.alt && vertical) {
        move_selected(ui, kind == Key::Kind::ArrowDown, out);
    } else if (kind == Key::Kind::ArrowLeft || kind == Key::Kind::ArrowRight) {
        // On an empty list the key is consumed with no redraw.
        if (n == 0) return true;
        if (!t) {
            st.selection = 0;
        } else {
            const uint64_t next = kind == Key::Kind::ArrowRight ? std::min(*t + 1, n - 1) : (*t > 0 ? *t - 1 : 0);
            // Left and Right stay within the row's own line; at the line's edge the selection does
            // not move.
            if (view.rows[next].line == view.rows[*t].line) st.selection = next;
        }
    } else if (vertical || (kind == Key::Kind::Named && (key.name() == "PageUp" || key.name() == "PageDown"))) {
        if (n == 0) return true;
        const bool down = kind == Key::Kind::ArrowDown || (kind == Key::Kind::Named && key.name() == "PageDown");
        const auto steps =
            vertical ? 1 : std::max<uint64_t>(1, static_cast<uint64_t>(g.content.height / (page_row_height * g.scale)));
        // Without a valid selection, the first step lands on row 0. A page repeats single steps
        // and stops early at the list's end.
        uint64_t at = t ? vertical_step(view, *t, down) : 0;
        for (uint64_t i = 1; i < steps; ++i) {
            const uint64_t next = vertical_step(view, at, down);
            if (next == at) break;  // the list's end
            at = next;
        }
        st.selection = at;
    } else if (kind == Key::Kind::Home || kind == Key::Kind::End) {
        if (n == 0) return true;
        st.selection = kind == Key::Kind::Home ? 0 : n - 1;
    } else if (kind == Key::Kind::Enter) {
        if (t) {
            // Shift wins over Ctrl when both are held.
            const PlayMode how = mods.shift ? PlayMode::AddToQueue : mods.ctrl ? PlayMode::PlayNext : PlayMode::Play;
            activate_row(ui, *t, how, cx, out);
        }
        // Enter and Delete return before the scroll adjustment and the redraw.
        return true;
    } else if (kind == Key::Kind::Named && key.name() == "Delete") {
        delete_selected(st, out);
        return true;
    } else {
        return false;
    }
    // Every movement path ends here: the selection is brought into view and a redraw is requested.
    scroll_into_view(st, g);
    ui.redraw = true;
    return true;
}

}  // namespace slx::lib_ui

// Menu mechanics shared by the screens: measuring, placing inside the
// window, submenus and the keyboard inside the topmost menu.

#include <algorithm>

#include "ui/actions/player_menus.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace {

// These faces must match the faces draw.cpp uses for labels and key text, or the measured widths
// will not fit the drawn text.
constexpr uint8_t face_label = 0;
constexpr uint8_t face_key = 3;

// The wanted position moved so the menu keeps `margin` from the window's
// edges; the margin wins when the menu is larger than the window.
Point keep_inside(Point wanted, Point size, float width, float height, float margin) {
    // min keeps the far edge `margin` inside the window, then max keeps the near edge at `margin`.
    // For a 600-wide window, a 200-wide menu and margin 8, wanted x 500 becomes 392.
    return {std::max(std::min(wanted.x, width - size.x - margin), margin),
            std::max(std::min(wanted.y, height - size.y - margin), margin)};
}

void move_to(Menu& menu, Point to) {
    const float dx = to.x - menu.position.x;
    const float dy = to.y - menu.position.y;
    menu.position = to;
    // The row rectangles move with the menu, so the layout done in menu_layout stays valid after
    // placement.
    for (Rect& r : menu.row_rects) {
        r.x += dx;
        r.y += dy;
    }
}

std::optional<size_t> first_enabled(const std::vector<MenuRow>& rows) {
    const auto it = std::find_if(rows.begin(), rows.end(), [](const MenuRow& r) { return r.enabled; });
    if (it == rows.end()) return std::nullopt;
    return size_t(it - rows.begin());
}

std::optional<size_t> last_enabled(const std::vector<MenuRow>& rows) {
    // i-- > 0 counts down from size - 1 to 0 without unsigned wrap-around.
    for (size_t i = rows.size(); i-- > 0;) {
        if (rows[i].enabled) return i;
    }
    return std::nullopt;
}

// The next enabled row after `from` going forward or backward, wrapping;
// from no selection, forward starts at the first row and backward at the last.
std::optional<size_t> step_enabled(const std::vector<MenuRow>& rows, std::optional<size_t> from, bool forward) {
    const size_t n = rows.size();
    if (n == 0) return std::nullopt;
    // With no selection, forward starts at n - 1, so the first step wraps to 0, and backward
    // starts at 0, so it steps to n - 1. Each row is tried once, the starting row last, so a lone
    // enabled row is found again.
    size_t at = from ? *from : (forward ? n - 1 : 0);
    for (size_t tried = 0; tried < n; ++tried) {
        at = forward ? (at + 1) % n : (at + n - 1) % n;
        if (rows[at].enabled) return at;
    }
    return std::nullopt;
}

float row_height(const MenuRow& row, float s) { return (row.compact ? 28 : 32) * s; }

// The height the rows from `first` on take, with the menu's padding.
float rows_height(const std::vector<MenuRow>& rows, size_t first, float s) {
    // Adds 6 units of padding at the top, 9 more before each separator after the first row, and 6
    // at the bottom. At scale 1, two plain rows with a separator on the second come to 6+32+9+32+6
    // = 85. An empty list takes 12.
    float y = 6 * s;
    for (size_t i = first; i < rows.size(); ++i) {
        if (i != first && rows[i].separator) y += 9 * s;
        y += row_height(rows[i], s);
    }
    return rows.empty() ? 12 * s : y + 6 * s;
}

// The rows from `first_row` on that fit the menu's height; the others get
// empty rectangles, which neither draw nor take the pointer.
void lay_rows(Menu& menu, float s) {
    menu.row_rects.assign(menu.rows.size(), Rect{});
    // The 0.01 slack stops float rounding from dropping a row that fits exactly.
    const float bottom = menu.size.y - 6 * s + 0.01f * s;
    float y = 6 * s;
    for (size_t i = menu.first_row; i < menu.rows.size(); ++i) {
        if (i != menu.first_row && menu.rows[i].separator) y += 9 * s;
        const float height = row_height(menu.rows[i], s);
        // The row at first_row is always laid out, even if it overflows, so a tiny menu still
        // shows one row. Rows before first_row or past the break keep empty rectangles.
        if (i != menu.first_row && y + height > bottom) break;
        menu.row_rects[i] = {menu.position.x, menu.position.y + y, menu.size.x, height};
        y += height;
    }
}

// The first row that still shows the last one at the bottom.
size_t last_first_row(const Menu& menu, float s) {
    size_t first = 0;
    while (first + 1 < menu.rows.size() && rows_height(menu.rows, first, s) > menu.size.y + 0.01f * s) ++first;
    return first;
}

// Scrolls the rows so the selected one shows.
void reveal_selected(Menu& menu, float s) {
    if (!menu.selected || *menu.selected >= menu.rows.size()) return;
    const size_t row = *menu.selected;
    // A row above the view becomes the first row. A row below it has a zero-height rectangle, so
    // first_row advances one step at a time, laying out again each time, until the row gets a real
    // rectangle.
    if (row < menu.first_row) menu.first_row = row;
    lay_rows(menu, s);
    while (menu.row_rects[row].height == 0 && menu.first_row < row) {
        ++menu.first_row;
        lay_rows(menu, s);
    }
}

}  // namespace

Menu UiState::menu_layout(std::vector<MenuRow> rows) {
    const float s = scale;
    Menu menu;
    float widest = 0;
    for (const MenuRow& row : rows) {
        float width = caches.fonts.measure_text(face_label, row.label, 14 * s);
        if (!row.key_text.empty()) width += 28 * s + caches.fonts.measure_text(face_key, row.key_text, 11 * s);
        if (!row.submenu.empty()) width += 22 * s;
        widest = std::max(widest, width);
        menu.has_check_marks = menu.has_check_marks || row.check_mark;
    }
    // The widest row's text, plus a submenu arrow's 22 and key text with its 28 gap, gets 32 of
    // padding and 22 more for a check column. The total never goes below 188, all scaled by s.
    const float width = std::max(widest + 32 * s + (menu.has_check_marks ? 22 * s : 0), 188 * s);
    // A menu taller than the window keeps its margins and scrolls.
    const float room = std::max(float(viewport_height) - 16 * s, 12 * s);
    menu.size = {width, std::min(rows_height(rows, 0, s), room)};
    menu.rows = std::move(rows);
    lay_rows(menu, s);
    return menu;
}

void UiState::open_menu_at(std::vector<MenuRow> rows, std::optional<size_t> selected, Point at) {
    Menu menu = menu_layout(std::move(rows));
    move_to(menu, keep_inside(at, menu.size, float(viewport_width), float(viewport_height), 8 * scale));
    // A selection past the last row is ignored. assign(1) replaces any open menus and submenus
    // with this one.
    if (selected && *selected < menu.rows.size()) menu.selected = selected;
    menus.assign(1, std::move(menu));
    redraw = true;
}

void UiState::place_popup(std::vector<MenuRow> rows, const Rect& control) {
    Menu menu = menu_layout(std::move(rows));
    // Centres the popup over the control with a 10-unit gap above it, then pulls it back inside
    // the window.
    const Point wanted{control.x + control.width / 2 - menu.size.x / 2, control.y - 10 * scale - menu.size.y};
    move_to(menu, keep_inside(wanted, menu.size, float(viewport_width), float(viewport_height), 8 * scale));
    menus.assign(1, std::move(menu));
    redraw = true;
}

void UiState::open_player_menu(const NowPlaying& np) {
    // Opens at the pointer, or at the window's centre if the pointer has never been seen, with the
    // first enabled row selected.
    const Point at =
        pointer_known ? Point{pointer_x, pointer_y} : Point{float(viewport_width) / 2, float(viewport_height) / 2};
    std::vector<MenuRow> rows = actions::player_menu(np);
    const std::optional<size_t> first = first_enabled(rows);
    open_menu_at(std::move(rows), first, at);
}

void UiState::open_queue_menu(const NowPlaying& np) {
    const ControlsLayout layout = controls(np);
    // If the controls layout has no Queue control, no menu opens.
    for (const Control& control : layout.controls) {
        if (control.kind == ControlKind::Queue) {
            place_popup(actions::queue_menu(np), control.rect);
            return;
        }
    }
}

void UiState::select_menu_row(size_t level, size_t row) {
    if (level >= menus.size() || row >= menus[level].rows.size()) return;
    redraw = true;
    menus[level].selected = row;
    // When the open submenu already belongs to this row, it stays as it is, with its selection and
    // scroll. Otherwise every deeper menu is closed.
    if (level + 1 < menus.size() && menus[level + 1].parent == row) return;
    menus.resize(level + 1);

    const Menu& parent = menus[level];
    const MenuRow& chosen = parent.rows[row];
    if (chosen.submenu.empty() || !chosen.enabled) return;
    const float s = scale;
    // The parent's values are copied before push_back, because the push may reallocate `menus` and
    // leave `parent` and `chosen` dangling.
    const float parent_x = parent.position.x;
    const float parent_width = parent.size.x;
    const float row_top = parent.row_rects[row].y;
    Menu sub = menu_layout(chosen.submenu);
    // Overlaps the parent's right edge by 4 units and starts 6 units higher, so its first row
    // lines up with the chosen row. If that would cross the window's right margin, it opens to the
    // parent's left instead.
    Point wanted{parent_x + parent_width - 4 * s, row_top - 6 * s};
    if (wanted.x + sub.size.x > float(viewport_width) - 8 * s) wanted.x = parent_x - sub.size.x + 4 * s;
    move_to(sub, keep_inside(wanted, sub.size, float(viewport_width), float(viewport_height), 8 * s));
    sub.parent = row;
    menus.push_back(std::move(sub));
}

void UiState::menu_key(const Key& key, std::vector<Command>& out) {
    if (menus.empty()) return;
    Menu& top = menus.back();
    const std::vector<MenuRow>& rows = top.rows;
    switch (key.kind()) {
        // Navigation keys act only on the topmost menu.
        case Key::Kind::ArrowDown: top.selected = step_enabled(rows, top.selected, true); break;
        case Key::Kind::ArrowUp: top.selected = step_enabled(rows, top.selected, false); break;
        case Key::Kind::Home: top.selected = first_enabled(rows); break;
        case Key::Kind::End: top.selected = last_enabled(rows); break;
        case Key::Kind::Enter:
        case Key::Kind::Space:
        // On a submenu row, all three keys open the submenu and select its first enabled row. On a
        // command row, Enter and Space send the command and close every menu, while ArrowRight
        // does nothing.
        case Key::Kind::ArrowRight: {
            if (!top.selected || *top.selected >= rows.size()) return;
            const size_t at = *top.selected;
            const MenuRow& row = rows[at];
            if (!row.enabled) return;
            if (!row.submenu.empty()) {
                const size_t level = menus.size() - 1;
                select_menu_row(level, at);
                if (menus.size() > level + 1) {
                    menus.back().selected = first_enabled(menus.back().rows);
                    reveal_selected(menus.back(), scale);
                }
            } else if (row.command && key.kind() != Key::Kind::ArrowRight) {
                out.push_back(*row.command);
                menus.clear();
            }
            break;
        }
        // ArrowLeft closes the top menu, even when it is the root menu, which leaves no menu open.
        case Key::Kind::ArrowLeft: menus.pop_back(); break;
        case Key::Kind::Escape: menus.clear(); break;
        // Other keys change nothing and do not ask for a redraw.
        default: return;
    }
    if (!menus.empty()) reveal_selected(menus.back(), scale);
    redraw = true;
}

bool UiState::scroll_menu_at(float x, float y, int steps) {
    // Searches from the topmost menu down. It returns true whenever the point lies on a menu, even
    // at a scroll limit, so the wheel is taken by the menu.
    for (size_t level = menus.size(); level-- > 0;) {
        Menu& menu = menus[level];
        if (!contains({menu.position.x, menu.position.y, menu.size.x, menu.size.y}, x, y)) continue;
        const auto last = static_cast<int64_t>(last_first_row(menu, scale));
        // Works in int64 so negative steps cannot wrap. With first_row 1 and steps -3 the result
        // is -2, which clamps to 0.
        const int64_t first = std::clamp(static_cast<int64_t>(menu.first_row) + steps, int64_t{0}, last);
        if (static_cast<size_t>(first) != menu.first_row) {
            menu.first_row = static_cast<size_t>(first);
            lay_rows(menu, scale);
            // The submenus of rows that moved stay where they opened: close them.
            menus.resize(level + 1);
            redraw = true;
        }
        return true;
    }
    return false;
}

}  // namespace slx

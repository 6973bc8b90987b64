/*
 * Lays out, draws and drives the modal dialog card for whatever DialogModel is current, and turns
 * keys and pointer presses into Commands. layout works out every rectangle from the model, the
 * viewport and the scale on each call, and it stores the wrapped body lines in UiState for
 * draw_body. handle_input and hint rebuild that layout, so their hit tests match what draw shows.
 * The keyboard focus is one index over the rows followed by the buttons, kept in ui.dialog_focus;
 * sync_focus, called from draw and handle_input, recomputes it whenever the signature of row and
 * button labels changes. Commands name rows and buttons by a single byte, and when no model is
 * present draw clears all of the card's UI state.
 */
#include "ui/sheets/dialog.hpp"

#include <algorithm>
#include <cmath>

#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/now_playing.hpp"
#include "ui/sheets/sheet_impl.hpp"

namespace slx::dialog {

namespace kit = ui::kit;

namespace {

// Commands name rows and buttons by one byte; entries past it send nothing.
constexpr size_t largest_index = 255;

// visible_tail measures at most this many characters from the end of the field's value, so a huge
// value costs a bounded number of glyph lookups per draw.
constexpr size_t tail_characters = 400;

// Joins each row label followed by \x01, then \x02, then each button label the same way; the \x02
// marker keeps a label that moves between rows and buttons from giving the same string. Only
// labels count, so changed text, checks or enabled flags leave the focus alone. Example: row "A"
// and button "B" give "A\x01\x02B\x01".
std::string signature(const DialogModel& m) {
    std::string sig;
    for (const DialogRow& row : m.rows) (sig += row.label) += '\x01';
    sig += '\x02';
    for (const DialogButton& button : m.buttons) (sig += button.label) += '\x01';
    return sig;
}

// Returns a combined index, rows first and then buttons. The model's focus counts buttons only,
// and it wins when it names an enabled button. Otherwise the result is the first enabled primary
// button, and failing that 0, which is the first row or, without rows, the first button. Example:
// 2 rows and focus 1 on an enabled button give 3; an out-of-range focus of 7 with 1 row and no
// primary gives 0.
size_t first_focus(const DialogModel& m) {
    const size_t rows = m.rows.size();
    if (m.focus && *m.focus < m.buttons.size() && m.buttons[*m.focus].enabled) return rows + *m.focus;
    for (size_t i = 0; i < m.buttons.size(); ++i)
        if (m.buttons[i].primary && m.buttons[i].enabled) return rows + i;
    return 0;
}

// The model's body lines, broken paragraph by paragraph.
struct Body {
    // lines and paragraph_of have equal length; layout uses the paragraph index to give each line
    // an extra 8 units per earlier paragraph.
    std::vector<std::string> lines;
    std::vector<size_t> paragraph_of;  // per line
};

// Wraps each paragraph on its own at `width` pixels, so a paragraph break always starts a new
// line, and tags every line with its paragraph.
Body body_lines(UiState& ui, const DialogModel& m, float width) {
    Body body;
    for (size_t p = 0; p < m.paragraphs.size(); ++p) {
        for (std::string& line : ui::layout_text(ui, kit::regular, m.paragraphs[p], 12, 14, width)) {
            body.lines.push_back(std::move(line));
            body.paragraph_of.push_back(p);
        }
    }
    return body;
}

// Accepts printable ASCII (32 to 126) and every code point from 160 up; C0 controls, DEL and the
// C1 range 127 to 159 are refused.
bool typable(char32_t c) { return (c >= 32 && c < 127) || c >= 160; }

// The command carries the row as uint8_t; indices above 255 are dropped rather than truncated onto
// another row.
void toggle_row(size_t i, std::vector<Command>& out) {
    if (i <= largest_index) out.push_back(cmd::ToggleDialogRow{uint8_t(i)});
}

// Disabled buttons and indices above 255 send nothing; `i` must be below m.buttons.size().
void press_button(const DialogModel& m, size_t i, std::vector<Command>& out) {
    if (m.buttons[i].enabled && i <= largest_index) out.push_back(cmd::ApplySetting{uint8_t(i)});
}

// `index` is a combined focus index. Below the row count it toggles that row, the next
// buttons.size() values press a button, and anything beyond that does nothing.
void activate(const DialogModel& m, size_t index, std::vector<Command>& out) {
    if (index < m.rows.size()) {
        toggle_row(index, out);
    } else if (index - m.rows.size() < m.buttons.size()) {
        press_button(m, index - m.rows.size(), out);
    }
}

// Marks the focus valid without bounding `index`; callers keep it below the entry count.
void focus_on(UiState& ui, size_t index) { ui.dialog_focus = {true, index}; }

// The order of the checks decides what each key means: going back first, then typing into the
// field, then closing, then moving or activating the focus.
void on_key(UiState& ui, const input::KeyPressed& e, const DialogModel& m, std::vector<Command>& out) {
    const Key& key = e.key;
    const Key::Kind kind = key.kind();
    const Modifiers& mod = e.modifiers;
    const bool backspace = kind == Key::Kind::Named && key.name() == "Backspace";
    const bool field = m.text_field.has_value();
    // With a back label, Escape and Alt+Left go back instead of closing. Backspace goes back only
    // when no field needs it for erasing.
    if (m.back_label &&
        (kind == Key::Kind::Escape || (kind == Key::Kind::ArrowLeft && mod.alt) || (backspace && !field))) {
        out.push_back(cmd::DialogBack{});
        return;
    }
    // Ctrl and Super combinations skip typing so they don't insert characters, while Alt still
    // types. A Ctrl+Backspace in a field falls through every later case and sends nothing.
    if (field && !mod.ctrl && !mod.super) {
        if (kind == Key::Kind::Space) {
            out.push_back(cmd::TypeText{U' '});
            return;
        }
        if (kind == Key::Kind::Character && typable(key.character())) {
            out.push_back(cmd::TypeText{uint32_t(key.character())});
            return;
        }
        if (backspace) {
            out.push_back(cmd::EraseText{});
            return;
        }
    }
    // Reached only without a back label, since that case returned above.
    if (kind == Key::Kind::Escape) {
        out.push_back(cmd::CloseDialog{});
        return;
    }
    const size_t n = m.rows.size() + m.buttons.size();
    if (n == 0) return;
    // The modulo folds a stale index from a model with more entries back into range: with 4
    // entries an index of 6 acts as 2. Without valid focus, movement starts from 0.
    const size_t current = ui.dialog_focus.valid ? ui.dialog_focus.index % n : 0;
    const bool tab = kind == Key::Kind::Named && key.name() == "Tab";
    switch (kind) {
        case Key::Kind::Space:
        case Key::Kind::Enter:
            // Space only gets here without a text field, since the field consumes it above;
            // nothing is activated while the focus is invalid.
            if (ui.dialog_focus.valid) activate(m, current, out);
            return;
        case Key::Kind::ArrowLeft:
        // Adding n before subtracting keeps the unsigned value from wrapping: from 0 with 4
        // entries this gives 3.
        case Key::Kind::ArrowUp: focus_on(ui, (current + n - 1) % n); return;
        case Key::Kind::ArrowRight:
        case Key::Kind::ArrowDown: focus_on(ui, (current + 1) % n); return;
        default:
            // Tab moves forward and Shift+Tab moves back with the same wrap; every other key is
            // ignored.
            if (tab) focus_on(ui, mod.shift ? (current + n - 1) % n : (current + 1) % n);
            return;
    }
}

// The part under the point: Back, else a button, else a row.
DialogHover hover_at(const DialogLayout& l, float x, float y) {
    if (l.back && contains(*l.back, x, y)) return {DialogPart::Back, 0};
    // Stops at index 255 so the hover index always fits its uint8_t; a button or row past it is
    // reported as no hover at all.
    for (size_t i = 0; i < l.buttons.size() && i <= largest_index; ++i)
        if (contains(l.buttons[i], x, y)) return {DialogPart::Button, uint8_t(i)};
    for (size_t i = 0; i < l.rows.size() && i <= largest_index; ++i)
        if (contains(l.rows[i].row, x, y)) return {DialogPart::Row, uint8_t(i)};
    return {};
}

// Tests the close box, Back, the buttons and then the rows. A press on a button or row moves the
// focus there even when it is disabled or past index 255, though no command goes out in that case.
// A press on nothing changes nothing.
void on_press(UiState& ui, const DialogLayout& l, const DialogModel& m, float x, float y, std::vector<Command>& out) {
    if (contains(l.close, x, y)) {
        out.push_back(cmd::CloseDialog{});
        return;
    }
    if (l.back && contains(*l.back, x, y)) {
        // Invalid focus makes the next sync_focus choose the first focus afresh, even if the next
        // model has the same labels.
        ui.dialog_focus.valid = false;
        out.push_back(cmd::DialogBack{});
        return;
    }
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        if (!contains(l.buttons[i], x, y)) continue;
        focus_on(ui, m.rows.size() + i);
        press_button(m, i, out);
        return;
    }
    for (size_t i = 0; i < l.rows.size(); ++i) {
        if (!contains(l.rows[i].row, x, y)) continue;
        focus_on(ui, i);
        toggle_row(i, out);
        return;
    }
}

}  // namespace

// Sizes are worked out in logical units and multiplied by ui.scale into pixels. The result depends
// only on the model, the viewport, the scale and the fonts, and each call replaces
// ui.dialog_body_lines.
DialogLayout layout(UiState& ui, const DialogModel& m) {
    const float s = ui.scale;
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    DialogLayout l;
    // The card widens past 460 where the window allows, so the title shows whole.
    const float title_u =
        ui.caches.fonts.measure_text(kit::bold, m.title, 20 * s) / s + 56 + 44 + (m.back_label ? 96 : 0);
    // title_u adds 56 units of side padding, 44 for the close box and 96 for Back to the title's
    // width. The card takes the window width less 32, kept between 280 and the larger of 460 and
    // that need: a 1280-wide window with a short title gives 460, and a 400-wide one gives 368.
    const float card_w = std::clamp(W / s - 32, 280.0f, std::max(460.0f, std::ceil(title_u))) * s;
    const float inner = card_w - 56 * s;
    const float inner_u = inner / s;

    Body body = body_lines(ui, m, inner);
    const float line_count = float(body.lines.size());
    const float gaps = float(m.paragraphs.empty() ? 0 : m.paragraphs.size() - 1);
    // The header is 72 units plus 21 per body line plus 8 between paragraphs. One single-line
    // paragraph gives 93, and the rows then start 4 below it, at 97.
    const float hdr_text = 72 + 21 * line_count + 8 * gaps;
    // The progress bar and its margins take 24 units under the text.
    const float hdr = hdr_text + (m.progress ? 24 : 0);
    // The field's box sits 24 below the header and is 40 tall, so the rows start 70 below the
    // header; without a field the gap is 4.
    const float rows_top = m.text_field ? hdr + 70 : hdr + 4;

    std::vector<float> widths;
    float total = 0;
    for (const DialogButton& b : m.buttons) {
        // Each button needs its label's width plus 40 units, and at least 96.
        widths.push_back(std::max(ui.caches.fonts.measure_text(kit::bold, b.label, 14 * s) / s + 40, 96.0f));
        total += widths.back();
    }
    if (!widths.empty()) total += 8 * float(widths.size() - 1);
    // The buttons share one right-aligned line when their widths and 8-unit gaps fit the inner
    // width; otherwise each takes a full-width line at a 50-unit pitch.
    const bool one_line = total <= inner_u;
    const float n_buttons = float(m.buttons.size());

    // Row height starts at 60 (34 when compact) and drops by 2 until the card fits the window less
    // 16 units, the height reaches 24, or there are no rows. Example: five rows, one Close button
    // and a 400-high window need 179 + 5 × rh ≤ 384, so rh stops at 40.
    float rh = m.compact ? 34 : 60;
    float buttons_top = 0;
    float card_h = 0;
    for (;;) {
        buttons_top = rows_top + float(m.rows.size()) * rh + 12;
        // end is the bottom of the buttons: one 42-unit line, or 50 units per stacked button.
        const float end = m.buttons.empty() ? buttons_top : buttons_top + (one_line ? 42 : 50 * n_buttons);
        card_h = (end + 28) * s;
        if (card_h <= H - 16 * s || rh <= 24 || m.rows.empty()) break;
        rh -= 2;
    }
    l.row_height = rh;
    // The card is centred, but never placed left of the window or less than 8 units from its top,
    // so a card that is too tall runs off the bottom and keeps its title visible.
    const float cx = std::max((W - card_w) / 2, 0.0f);
    const float cy = std::max((H - card_h) / 2, 8 * s);
    const float content_x = cx + 28 * s;
    l.card = {cx, cy, card_w, card_h};
    // A 36-unit close box sits 52 units in from the right edge; Back, when present, takes the left
    // of the title line, and draw shifts the title by 96 to make room.
    l.close = {cx + card_w - 52 * s, cy + 18 * s, 36 * s, 36 * s};
    if (m.back_label) l.back = Rect{cx + 28 * s, cy + 16 * s, 84 * s, 32 * s};
    l.body_top = cy + 64 * s;
    // The bar sits 8 units under the body text. The field comes after it and is offset by the
    // whole header, bar included.
    if (m.progress) l.progress = Rect{content_x, cy + (hdr_text + 8) * s, inner, 8 * s};
    if (m.text_field) l.text_box = Rect{content_x, cy + (hdr + 24) * s, inner, 40 * s};
    l.rows.reserve(m.rows.size());
    for (size_t i = 0; i < m.rows.size(); ++i) {
        // Rows reach to 8 units from the card's sides and leave 4 units between each other; the 48
        // × 28 toggle sits at the right of the content, centred vertically in the row.
        const Rect row{cx + 8 * s, cy + (rows_top + float(i) * rh) * s, card_w - 16 * s, (rh - 4) * s};
        l.rows.push_back({row, {content_x + inner - 48 * s, row.y + ((rh - 4) / 2 - 14) * s, 48 * s, 28 * s}});
    }
    // bx starts where the line of buttons must begin so that it ends at the content's right edge.
    float bx = inner_u - total;
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        if (one_line) {
            l.buttons.push_back({content_x + bx * s, cy + buttons_top * s, widths[i] * s, 42 * s});
            bx += widths[i] + 8;
        } else {
            l.buttons.push_back({content_x, cy + (buttons_top + 50 * float(i)) * s, inner, 42 * s});
        }
    }
    // Each line top adds 21 units per earlier line and 8 per earlier paragraph, so two single-line
    // paragraphs sit 29 apart.
    for (size_t j = 0; j < body.lines.size(); ++j)
        l.line_tops.push_back(l.body_top + 4 * s + 21 * s * float(j) + 8 * s * float(body.paragraph_of[j]));
    // draw_body reads these lines by the same index as line_tops.
    ui.dialog_body_lines = std::move(body.lines);
    return l;
}

std::vector<std::pair<DialogPart, size_t>> focus_order(size_t rows, size_t buttons) {
    std::vector<std::pair<DialogPart, size_t>> order;
    order.reserve(rows + buttons);
    for (size_t i = 0; i < rows; ++i) order.emplace_back(DialogPart::Row, i);
    for (size_t i = 0; i < buttons; ++i) order.emplace_back(DialogPart::Button, i);
    return order;
}

// Keeps the focus only while it is valid and the labels are unchanged. Otherwise it stores the new
// signature and picks the first focus, or leaves the focus invalid when there are neither rows nor
// buttons.
void sync_focus(UiState& ui, const DialogModel& m) {
    std::string sig = signature(m);
    if (ui.dialog_focus.valid && sig == ui.dialog_signature) return;
    ui.dialog_signature = std::move(sig);
    if (m.rows.empty() && m.buttons.empty()) {
        ui.dialog_focus = {};
    } else {
        focus_on(ui, first_focus(m));
    }
}

void reset(UiState& ui) {
    ui.dialog_focus = {};
    ui.dialog_hover = {};
    ui.dialog_signature.clear();
    ui.dialog_body_lines.clear();
}

// Syncs the focus first so keys act on the current model, then lays out the card once. It hands
// ui::sheet::take_event a Sheet whose key, move and press members reach the handlers above;
// release, scroll, resize and focus changes do nothing for this card.
std::vector<Command> handle_input(UiState& ui, const UiEvent& event, int64_t now, const DialogModel& m) {
    sync_focus(ui, m);
    struct Sheet {
        UiState& ui;
        const DialogModel& m;
        const DialogLayout l;
        std::vector<Command> out;

        void key(const input::KeyPressed& e) { on_key(ui, e, m, out); }
        void move(float x, float y) { ui.dialog_hover = hover_at(l, x, y); }
        void press(float x, float y) { on_press(ui, l, m, x, y, out); }
        void release() {}
        void scroll(float) {}
        void resized() {}
        void focus(bool) {}
    } sheet{ui, m, layout(ui, m), {}};
    ui::sheet::take_event(ui, event, now, sheet);
    return std::move(sheet.out);
}

// A per-mille value above 1000 counts as 1000, and the width never drops below 8 units, so the bar
// still shows at 0. For example, 500 on a 300-wide bar gives 150, and 0 at scale 2 gives 16.
Rect progress_fill(const Rect& bar, uint16_t per_mille, float s) {
    const float f = float(std::min<uint16_t>(per_mille, 1000)) / 1000.0f;
    return {bar.x, bar.y, std::max(bar.width * f, 8 * s), bar.height};
}

// Matches the lower-cased label by prefix, checking the closing words first, so "CLOSE ALL" reads
// as closing. Any other label is returned as itself with a trailing ellipsis dropped and a full
// stop added: "Audio settings…" gives "Audio settings.".
std::string button_hint(const std::string& label) {
    const std::string lower = text_case::lower(label);
    if (lower.starts_with("close") || lower == "done") return "Close this dialog.";
    if (lower.starts_with("later") || lower.starts_with("cancel")) return "Not now: nothing changes.";
    if (lower.starts_with("no thanks")) return "No, and do not ask again.";
    constexpr std::string_view ellipsis = "\u2026";
    std::string_view text = label;
    if (text.ends_with(ellipsis)) text.remove_suffix(ellipsis.size());
    return std::string(text) + ".";
}

// Needs an open dialog, tooltips turned on and an item tip that has run for at least
// ui_timing::hint_delay_us; the `<= delay - 1` test shows the hint exactly at the delay.
std::optional<Tooltip> hint(UiState& ui, const NowPlaying& np) {
    if (!np.dialog || !ui.tooltips_enabled) return std::nullopt;
    if (!ui.item_tip.on || ui.now - ui.item_tip.start <= ui_timing::hint_delay_us - 1) return std::nullopt;
    const DialogModel& m = *np.dialog;
    DialogPart kind = DialogPart::None;
    size_t index = 0;
    // With the focus shown, the hint follows the focus, split from its combined index into a row
    // or a button; otherwise it follows the hover. A shown but invalid focus gives no hint.
    if (ui.focus_visible) {
        if (!ui.dialog_focus.valid) return std::nullopt;
        index = ui.dialog_focus.index;
        kind = index < m.rows.size() ? DialogPart::Row : DialogPart::Button;
        if (kind == DialogPart::Button) index -= m.rows.size();
    } else {
        kind = ui.dialog_hover.kind;
        index = ui.dialog_hover.index;
    }
    // Rebuilt here so the tooltip anchors on the same rectangles draw uses.
    const DialogLayout l = layout(ui, m);
    // The card leaves the buttons' labels and the typed text readable, and
    // the item under the pointer when the hint is the focused one's (and the
    // other way round).
    std::vector<Rect> keep_clear = l.buttons;
    keep_clear.push_back(l.close);
    if (l.back) keep_clear.push_back(*l.back);
    if (l.text_box) keep_clear.push_back(*l.text_box);
    const DialogHover& hover = ui.dialog_hover;
    // The bounds checks guard hover and focus indices kept from an earlier model.
    if (hover.kind == DialogPart::Row && hover.index < l.rows.size()) keep_clear.push_back(l.rows[hover.index].row);
    if (ui.dialog_focus.valid && ui.dialog_focus.index < l.rows.size())
        keep_clear.push_back(l.rows[ui.dialog_focus.index].row);
    if (kind == DialogPart::Row && index < m.rows.size()) {
        const DialogRow& row = m.rows[index];
        // A row's hint joins its label and, when it has one, its note.
        return Tooltip{row.note.empty() ? row.label : row.label + ". " + row.note, "Space", l.rows[index].row,
                       std::move(keep_clear)};
    }
    if (kind == DialogPart::Button && index < m.buttons.size()) {
        const DialogButton& b = m.buttons[index];
        // Only the primary button shows a key hint; the others get an empty one.
        return Tooltip{button_hint(b.label), b.primary ? "Enter" : "", l.buttons[index], std::move(keep_clear)};
    }
    if (kind == DialogPart::Back && m.back_label && l.back)
        return Tooltip{"Back to " + *m.back_label + ".", "Esc / Backspace", *l.back, std::move(keep_clear)};
    return std::nullopt;
}

// Keeps the last characters of the value whose glyph advances at 14 units fit `width`, and always
// cuts on a character boundary.
std::string visible_tail(UiState& ui, const std::string& value, float width) {
    // The start of the last 400 characters: count lead bytes from the end.
    size_t start = value.size();
    for (size_t chars = 0; start > 0 && chars < tail_characters;) {
        --start;
        // UTF-8 continuation bytes have 10 in their top two bits; every other byte starts a
        // character.
        if ((static_cast<unsigned char>(value[start]) & 0xC0) != 0x80) ++chars;
    }
    const std::string_view tail = std::string_view(value).substr(start);
    const float size = 14 * ui.scale;
    std::vector<size_t> ends;
    std::vector<float> advances;
    double sum = 0;
    for (size_t pos = 0; pos < tail.size();) {
        const float advance = ui.caches.fonts.glyph(kit::regular, utf8::next(tail, pos), size).advance;
        // ends[k] is the byte offset just after character k, so dropping `first` characters starts
        // the result at ends[first - 1].
        ends.push_back(pos);
        advances.push_back(advance);
        sum += advance;
    }
    // Drop from the front while too wide, keeping at least one character.
    size_t first = 0;
    while (sum > double(width) && advances.size() - first >= 2) sum -= advances[first++];
    // Example: "wide" at width 0 drops three characters and keeps "e".
    return std::string(tail.substr(first == 0 ? 0 : ends[first - 1]));
}

// ---- drawing --------------------------------------------------------------

namespace {

// Draws each stored body line at its top from line_tops, up to whichever list is shorter. The tops
// only increase, so the loop ends at the first line below the window.
void draw_body(UiState& ui, Canvas& c, const DialogLayout& l) {
    const float s = ui.scale;
    const float x = l.card.x + 28 * s;
    const float H = float(ui.viewport_height);
    for (size_t j = 0; j < l.line_tops.size() && j < ui.dialog_body_lines.size(); ++j) {
        const float top = l.line_tops[j];
        if (top > H) return;  // every later line is below the window
        // The text is centred in the 21-unit line, 10.5 units below its top.
        ui.caches.fonts.draw_text(c, kit::regular, ui.dialog_body_lines[j], kit::at(ColorKey::text_muted), 14 * s, x,
                                  kit::baseline(top + 10.5f * s, 14 * s), 1, 0);
    }
}

// Paints a faint track over the whole bar, then the gradient over the part progress_fill gives.
void draw_progress(Canvas& c, const Rect& r, uint16_t per_mille, float s) {
    c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.22f), 4 * s, 1);
    c.fill_rounded_rect(progress_fill(r, per_mille, s),
                        Paint::horizontal(kit::rgba_at(ColorKey::magenta_500), kit::rgba_at(ColorKey::violet_400)),
                        4 * s, 1);
}

// The field's label sits above the box. An empty value shows the placeholder fitted to the box;
// otherwise the tail that fits is drawn, with a caret 2 units after the x that draw_text returns
// as the text's end.
void draw_text_field(UiState& ui, Canvas& c, const Rect& box, const DialogTextField& field) {
    const float s = ui.scale;
    const float mid = box.y + box.height / 2;
    ui.caches.fonts.draw_text(c, kit::medium, field.label, kit::at(ColorKey::text_dim), 12 * s, box.x,
                              kit::baseline(box.y - 10 * s, 12 * s), 1, 0.4f * s);
    c.fill_rounded_rect(box, kit::solid(ColorKey::ink_900), 10 * s, 1);
    c.stroke_rounded_rect(box, kit::at(ColorKey::cyan_500, 0.9f), 10 * s, s, 1);
    if (field.value.empty()) {
        const std::string placeholder =
            ui.caches.fonts.fit_text(kit::regular, field.placeholder, 14 * s, box.width - 28 * s);
        ui.caches.fonts.draw_text(c, kit::regular, placeholder, kit::at(ColorKey::text_disabled), 14 * s,
                                  box.x + 14 * s, kit::baseline(mid, 14 * s), 1, 0);
        return;
    }
    const std::string tail = visible_tail(ui, field.value, box.width - 28 * s);
    const float end = ui.caches.fonts.draw_text(c, kit::regular, tail, kit::at(ColorKey::text_strong), 14 * s,
                                                box.x + 14 * s, kit::baseline(mid, 14 * s), 1, 0);
    c.fill_rounded_rect({end + 2 * s, mid - 9 * s, 1.5f * s, 18 * s}, kit::solid(ColorKey::cyan_400), 0.5f * s, 0.9f);
}

// Labels are fitted to the content width less 64 units for the toggle. Rows of at least 50 units
// put the label 20 units down and the note at 40; shorter rows centre the label and leave out the
// note. Rows whose top is below the window are not drawn.
void draw_rows(UiState& ui, Canvas& c, const DialogLayout& l, const DialogModel& m) {
    const float s = ui.scale;
    const float x = l.card.x + 28 * s;
    const float limit = l.card.width - 56 * s - 64 * s;
    const bool tall = l.row_height >= 50;
    const float H = float(ui.viewport_height);
    for (size_t i = 0; i < m.rows.size(); ++i) {
        const Rect& r = l.rows[i].row;
        if (r.y > H) break;  // the rest overflow the window
        const DialogRow& row = m.rows[i];
        const float label_y = tall ? r.y + 20 * s : r.y + r.height / 2;
        ui.caches.fonts.draw_text(c, kit::medium, ui.caches.fonts.fit_text(kit::medium, row.label, 15 * s, limit),
                                  kit::at(ColorKey::text_strong), 15 * s, x, kit::baseline(label_y, 15 * s), 1, 0);
        if (tall && !row.note.empty()) {
            ui.caches.fonts.draw_text(c, kit::regular, ui.caches.fonts.fit_text(kit::regular, row.note, 12 * s, limit),
                                      kit::at(ColorKey::text_dim), 12 * s, x, kit::baseline(r.y + 40 * s, 12 * s), 1,
                                      0);
        }
        const bool hovered = ui.dialog_hover.kind == DialogPart::Row && ui.dialog_hover.index == i;
        audio_panel::draw_switch(c, l.rows[i].toggle, row.checked, hovered);
    }
}

// Disabled buttons draw at 45% opacity. The primary button fills with the brand gradient and gains
// a shadow when hovered or focused; the others use a faint white fill and outline. The label is
// fitted with 8 units of room on each side.
void draw_button(UiState& ui, Canvas& c, const Rect& r, const DialogButton& b, bool hovered, bool focused) {
    const float s = ui.scale;
    const float o = b.enabled ? 1.0f : 0.45f;
    const float round = r.height / 2;
    if (b.primary) {
        if (hovered || focused) c.drop_shadow(r, kit::at(ColorKey::magenta_500), round, 0, 20 * s, 0.5f);
        c.fill_rounded_rect(r, kit::brand_gradient(), round, o);
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white), round, 0.12f);
    } else {
        c.fill_rounded_rect(r, kit::solid(ColorKey::white, hovered ? 0.14f : 0.08f), round, o);
        c.stroke_rounded_rect(r, kit::at(ColorKey::white, 0.22f), round, s, o);
    }
    const std::string label = ui.caches.fonts.fit_text(kit::bold, b.label, 14 * s, r.width - 16 * s);
    kit::text_centred(ui.caches.fonts, c, kit::bold, label,
                      kit::at(b.primary ? ColorKey::white : ColorKey::text_strong), 14 * s, r.x + r.width / 2,
                      r.y + r.height / 2, o, 0);
}

}  // namespace

// Without a model it clears dialog_input and all of the card's state. Otherwise it syncs the
// focus, lays out the card and paints backdrop, title, Back, close box, body, progress, field,
// rows and buttons in that order, so later parts cover earlier ones.
void draw(UiState& ui, Canvas& c, const NowPlaying& np) {
    if (!np.dialog) {
        ui.dialog_input = false;
        reset(ui);
        return;
    }
    const DialogModel& m = *np.dialog;
    ui.dialog_input = true;
    sync_focus(ui, m);
    const DialogLayout l = layout(ui, m);
    const float s = ui.scale;
    const Rect& card = l.card;
    ui::sheet::back(c, float(ui.viewport_width), float(ui.viewport_height), card, s);
    ui::sheet::edge(c, card, s);

    // The title starts after Back when there is one, and it is fitted between that point and the
    // close box.
    const float shift = l.back ? 96 * s : 0;
    const std::string title =
        ui.caches.fonts.fit_text(kit::bold, m.title, 20 * s, card.width - 56 * s - 44 * s - shift);
    ui.caches.fonts.draw_text(c, kit::bold, title, kit::at(ColorKey::text_strong), 20 * s, card.x + 28 * s + shift,
                              kit::baseline(card.y + 36 * s, 20 * s), 1, -0.2f * s);
    // hover_at never reports the close box. With no recorded hover, Back and the close box light
    // up from the pointer position instead.
    const bool no_hover = ui.dialog_hover.kind == DialogPart::None;
    if (l.back) {
        const bool lit = ui.dialog_hover.kind == DialogPart::Back || (no_hover && ui::sheet::pointer_in(ui, *l.back));
        draw_back_button(ui, c, *l.back, lit);
    }
    ui::sheet::close_button(ui, c, l.close, no_hover && ui::sheet::pointer_in(ui, l.close));

    draw_body(ui, c, l);
    if (l.progress) draw_progress(c, *l.progress, *m.progress, s);
    if (l.text_box) draw_text_field(ui, c, *l.text_box, *m.text_field);

    const size_t rows = m.rows.size();
    const bool focus_shown = ui.focus_visible && ui.dialog_focus.valid;
    draw_rows(ui, c, l, m);
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        // A disabled button never draws as hovered.
        const bool hovered =
            ui.dialog_hover.kind == DialogPart::Button && ui.dialog_hover.index == i && m.buttons[i].enabled;
        const bool focused = focus_shown && ui.dialog_focus.index == rows + i;
        draw_button(ui, c, l.buttons[i], m.buttons[i], hovered, focused);
    }
    // The focus ring comes last, over the focused entry.
    if (focus_shown) {
        const size_t f = ui.dialog_focus.index;
        if (f < rows) {
            kit::focus_ring(c, l.rows[f].row, s, 1, true);
        } else if (f - rows < l.buttons.size()) {
            kit::focus_ring(c, l.buttons[f - rows], s, 1, true);
        }
    }
}

}  // namespace slx::dialog

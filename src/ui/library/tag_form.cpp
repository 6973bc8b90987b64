/*
 * Keeps the tag form's editing state in UiState and turns keys, typed text and clicks into field
 * edits, focus moves and a single save request. open_tag_form copies each field's starting text
 * into edits, which tag_form_key, tag_form_text and tag_form_button then change in place.
 * save_tag_form compares the edits with those starting texts and queues a SaveTagEdit only for
 * real changes. A form with a save_block or with no fields is read-only: typing and Backspace do
 * nothing and Enter just closes it. tag_form_layout derives every rectangle from the window size
 * and ui.scale.
 */
#include "ui/library/tag_form.hpp"

#include <algorithm>
#include <utility>

#include "core/utf8.hpp"
#include "ui/icon/icon.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {
namespace {

// Every key ordered at or after TrackNo in TagFieldKind counts as a number field, so the numbers
// must stay last in that enum.
bool is_number(TagFieldKind key) { return key >= TagFieldKind::TrackNo; }

size_t limit_of(TagFieldKind key) { return is_number(key) ? number_field_limit : text_field_limit; }

// Control characters never enter a field, and a number field takes digits only.
bool accepts(TagFieldKind key, char32_t c) {
    // Rejects the C0 controls below 32, DEL and the C1 range 128–159; a tab or newline in typed or
    // pasted text is dropped, not stored.
    if (c < 32 || (c >= 127 && c <= 159)) return false;
    return !is_number(key) || (c >= U'0' && c <= U'9');
}

bool editable(const TagForm& form) { return !form.spec.save_block && !form.spec.fields.empty(); }

// Appends what the focused field accepts of `text`, up to its limit.
void type_into(TagForm& form, std::string_view text) {
    if (!editable(form)) return;
    // Clamps a stale focus index to the last field; editable() has already ruled out an empty
    // field list, so size() - 1 cannot wrap.
    const size_t field = std::min<size_t>(form.focused, form.spec.fields.size() - 1);
    const TagFieldKind key = form.spec.fields[field].key;
    std::string& edit = form.edits[field];
    // Room is counted in code points; the inner min keeps an over-long starting text from making
    // the subtraction wrap, leaving 0 room instead.
    size_t room = limit_of(key) - std::min(limit_of(key), utf8::count_code_points(edit));
    // Rejected characters use no room. Example: a number field holding "12" (room 2) given "a3x45"
    // takes '3' and '4', becomes "1234", and stops before '5'.
    for (size_t pos = 0; pos < text.size() && room > 0;) {
        const char32_t c = utf8::next(text, pos);
        if (!accepts(key, c)) continue;
        utf8::append(edit, c);
        --room;
    }
}

// Walks the code points to find where the last one starts, so Backspace removes a whole multi-byte
// character; an empty edit stays empty.
void erase_last(std::string& edit) {
    size_t last = 0;
    for (size_t pos = 0; pos < edit.size();) {
        last = pos;
        utf8::next(edit, pos);
    }
    edit.resize(last);
}

void close_form(UiState& ui) {
    ui.lib.tag_form.reset();
    ui.redraw = true;
}

}  // namespace

void open_tag_form(UiState& ui, TagFormSpec spec) {
    TagForm form;
    // The edits are copied before spec is moved into the form, since the move may leave
    // spec.fields empty.
    for (const FormField& field : spec.fields) form.edits.push_back(field.text);
    form.spec = std::move(spec);
    ui.lib.tag_form = std::move(form);
    ui.menus.clear();
    ui.redraw = true;
}

void choose_tag_cover(UiState& ui, std::string name) {
    // A picture picked after the form has closed is ignored.
    if (!ui.lib.tag_form) return;
    ui.lib.tag_form->chosen_cover = std::move(name);
    ui.lib.tag_form->cover_action = CoverAction::Replace;
    ui.redraw = true;
}

void tag_form_key(UiState& ui, const Key& key, const Modifiers& modifiers) {
    if (!ui.lib.tag_form) return;
    TagForm& form = *ui.lib.tag_form;
    // Set before the switch, so even an ignored key asks for a redraw.
    ui.redraw = true;
    const size_t n = form.spec.fields.size();
    const auto move_focus = [&](bool back) {
        // Wraps both ways: with 3 fields, back from field 0 gives (0 + 2) % 3 = 2, and forward
        // from field 2 gives 0.
        if (n > 0) form.focused = (std::min<size_t>(form.focused, n - 1) + (back ? n - 1 : 1)) % n;
    };
    switch (key.kind()) {
        case Key::Kind::Character:
        case Key::Kind::Space:
            // Ctrl and Alt chords are left to shortcuts rather than typed.
            if (modifiers.ctrl || modifiers.alt) return;
            {
                std::string typed;
                utf8::append(typed, key.kind() == Key::Kind::Space ? U' ' : key.character());
                type_into(form, typed);
            }
            return;
        case Key::Kind::Enter:
            if (editable(form)) {
                save_tag_form(ui);
            } else {
                close_form(ui);
            }
            return;
        case Key::Kind::Escape: close_form(ui); return;
        case Key::Kind::ArrowUp: move_focus(true); return;
        case Key::Kind::ArrowDown: move_focus(false); return;
        case Key::Kind::Named:
            if (key.name() == "Tab") move_focus(modifiers.shift);
            if (key.name() == "Backspace" && editable(form)) {
                // editable() guarantees n > 0 here, so n - 1 is a valid clamp.
                erase_last(form.edits[std::min<size_t>(form.focused, n - 1)]);
            }
            return;
        default: return;
    }
}

void tag_form_text(UiState& ui, std::string_view text) {
    if (!ui.lib.tag_form) return;
    type_into(*ui.lib.tag_form, text);
    ui.redraw = true;
}

void tag_form_button(UiState& ui, const LibHit& hit) {
    if (!ui.lib.tag_form) return;
    TagForm& form = *ui.lib.tag_form;
    ui.redraw = true;
    if (hit.kind == HitKind::TagField) {
        // A click on a field only moves the focus, even on a read-only form; the index is clamped
        // to the last field.
        if (!form.spec.fields.empty()) form.focused = std::min<uint64_t>(hit.index, form.spec.fields.size() - 1);
        return;
    }
    if (hit.kind != HitKind::TagButton) return;
    switch (static_cast<TagButton>(hit.sub)) {
        case TagButton::Save: save_tag_form(ui); return;
        case TagButton::Cancel: close_form(ui); return;
        // Only asks the application for a picture; the chosen name comes back through
        // choose_tag_cover, which sets Replace.
        case TagButton::Replace: ui.lib.requests.emplace_back(lib_request::ChooseCover{}); return;
        case TagButton::Remove:
            // Toggles between Remove and Keep; from Replace it goes to Remove. Any picked picture
            // is dropped either way.
            form.cover_action = form.cover_action == CoverAction::Remove ? CoverAction::Keep : CoverAction::Remove;
            form.chosen_cover.clear();
            return;
    }
}

void save_tag_form(UiState& ui) {
    if (!ui.lib.tag_form) return;
    // The form is moved out before close_form resets the optional, so its contents survive the
    // close.
    TagForm form = std::move(*ui.lib.tag_form);
    close_form(ui);
    if (form.spec.save_block) return;
    lib_request::SaveTagEdit save{form.cover_action, form.spec.kind, form.spec.id, {}};
    for (size_t i = 0; i < form.spec.fields.size(); ++i) {
        const std::string_view edit = utf8::trim(form.edits[i]);
        // Compared after trimming, so added spaces alone are not a change.
        if (edit == utf8::trim(form.spec.fields[i].text)) continue;
        save.edits.push_back({static_cast<uint8_t>(form.spec.fields[i].key),
                              edit.empty() ? std::nullopt : std::optional<std::string>(edit)});
    }
    // Nothing changed and the cover kept: the form closes without a request.
    if (save.edits.empty() && save.cover_action == CoverAction::Keep) return;
    ui.lib.requests.emplace_back(std::move(save));
}

std::optional<TagFormLayout> tag_form_layout(UiState& ui, float width, float height) {
    if (!ui.lib.tag_form) return std::nullopt;
    const TagForm& form = *ui.lib.tag_form;
    const float s = ui.scale;
    const bool read_only = !editable(form);
    TagFormLayout out;
    // The card is 700·s wide at most, 32·s narrower than the window when that is smaller, but
    // never under 280·s; at scale 1 in a 1920-wide window it is 700 wide at x0 = 610.
    const float cw = std::max(std::min(700 * s, width - 32 * s), 280 * s);
    const float x0 = (width - cw) / 2;

    // Rows of field indices: text fields alone or in pairs, then the numbers.
    std::vector<std::vector<size_t>> rows;
    std::vector<size_t> pending;
    std::vector<size_t> numbers;
    // Title always gets a row of its own; other text fields pair up only when the card is at least
    // 560·s wide, and all number fields share one last row.
    const bool pairs = cw >= 560 * s;
    for (size_t i = 0; i < form.spec.fields.size(); ++i) {
        const TagFieldKind key = form.spec.fields[i].key;
        if (is_number(key)) {
            numbers.push_back(i);
        } else if (pairs && key != TagFieldKind::Title) {
            pending.push_back(i);
            if (pending.size() == 2) rows.push_back(std::exchange(pending, {}));
        } else {
            if (!pending.empty()) rows.push_back(std::exchange(pending, {}));
            rows.push_back({i});
        }
    }
    if (!pending.empty()) rows.push_back(pending);
    if (!numbers.empty()) rows.push_back(numbers);

    const float th = (form.spec.save_block ? 124 : 84) * s;
    const float row_count = static_cast<float>(rows.size());
    // The room left after the heading, cover block, buttons and a 24·s margin is shared among the
    // rows, each 54·s to 70·s tall; with no rows the divisor is 1. Example at scale 1 in 1080 high
    // with 4 rows: (1080 − 262) / 4 = 204.5, clamped to 70.
    const float rh = std::clamp((height - 24 * s - th - 84 * s - 70 * s) / std::max(row_count, 1.0f), 54 * s, 70 * s);
    const float ch = th + row_count * rh + 84 * s + 70 * s;
    // The card sits 40% of the way down the free space, at least 12·s from the top; a 518-high
    // card in 1080 gives y0 = 224.8.
    const float y0 = std::max((height - ch) * 0.4f, 12 * s);
    out.card = {x0, y0, cw, ch};

    out.boxes.resize(form.spec.fields.size());
    const float inner = cw - 56 * s;
    const float gap = 14 * s;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto count = static_cast<float>(rows[r].size());
        // Rows are never empty and never mix kinds, so the first field tells whether the whole row
        // holds numbers.
        const bool all_numbers = is_number(form.spec.fields[rows[r].front()].key);
        float share = (inner - (count - 1) * gap) / count;
        // Number boxes stay at most 120·s wide instead of stretching; five numbers in a 644-wide
        // inner area get (644 − 4·14) / 5 = 117.6 each.
        if (all_numbers) share = std::min(share, 120 * s);
        float x = x0 + 28 * s;
        for (const size_t field : rows[r]) {
            out.boxes[field] = {x, y0 + th + static_cast<float>(r) * rh + 20 * s, share, 38 * s};
            x += share + gap;
        }
    }

    const float button_top = y0 + ch - 58 * s;
    const float right = x0 + cw - 28 * s;
    if (read_only) {
        // A read-only form offers only Close, which sends the Cancel code.
        out.buttons.push_back({"Close",
                               {right - 110 * s, button_top, 110 * s, 38 * s},
                               true,
                               static_cast<uint8_t>(Icon::Close),
                               static_cast<uint8_t>(TagButton::Cancel)});
    } else {
        const Rect save{right - 120 * s, button_top, 120 * s, 38 * s};
        out.buttons.push_back(
            {"Save", save, true, static_cast<uint8_t>(Icon::Check), static_cast<uint8_t>(TagButton::Save)});
        out.buttons.push_back({"Cancel",
                               {save.x - 10 * s - 110 * s, button_top, 110 * s, 38 * s},
                               false,
                               static_cast<uint8_t>(Icon::Close),
                               static_cast<uint8_t>(TagButton::Cancel)});
    }

    const float yc = y0 + th + row_count * rh + 22 * s;
    out.text_x = x0 + 28 * s;
    out.title_y = y0 + 40 * s;
    out.subtitle_y = y0 + 62 * s;
    out.notice = {x0 + 28 * s, y0 + 92 * s, cw - 56 * s, 0};
    out.cover = {x0 + 28 * s, yc, 56 * s, 56 * s};
    out.caption_x = x0 + 100 * s;
    out.caption_y = yc + 50 * s;
    out.caption_width = cw - 128 * s;
    if (!read_only) {
        // Below 460·s of card width the cover buttons shrink to 40·s icons without labels.
        const bool labelled = cw >= 460 * s;
        const float w =
            labelled ? std::max(ui.caches.fonts.measure_text(1, "Replace…", 13 * s) + 54 * s, 110 * s) : 40 * s;
        const float x = x0 + 100 * s;
        out.buttons.push_back({labelled ? "Replace…" : "",
                               {x, yc, w, 38 * s},
                               false,
                               static_cast<uint8_t>(Icon::Upload),
                               static_cast<uint8_t>(TagButton::Replace)});
        // Under the remove action the same button takes the removal back.
        const bool removing = form.cover_action == CoverAction::Remove;
        out.buttons.push_back({labelled ? (removing ? "Keep" : "Remove") : "",
                               {x + w + 8 * s, yc, w, 38 * s},
                               false,
                               static_cast<uint8_t>(removing ? Icon::Check : Icon::Trash),
                               static_cast<uint8_t>(TagButton::Remove)});
    }
    return out;
}

}  // namespace slx::lib_ui

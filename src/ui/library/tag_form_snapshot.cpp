// The tag form described as one line of JSON each frame, for the scripted
// runs and the tests that read what the form shows.

#include <cstdio>

#include "ui/library/tag_form.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {
namespace {

// JSON names for field keys, in key order. Keys past the table are written as an empty string.
constexpr std::string_view field_keys[] = {"title",    "artist",      "album",   "album_artist", "genre",
                                           "track_no", "track_total", "disc_no", "disc_total",   "year"};
// The cover action's numeric value indexes this table directly, so it must be 0, 1 or 2, meaning
// Keep, Remove, Replace.
constexpr std::string_view cover_actions[] = {"Keep", "Remove", "Replace"};

// Quotes and backslashes escaped, control characters as spaces; nothing else changes.
void put_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // The unsigned cast makes bytes 0x80 and above count as ordinary, so UTF-8 sequences pass
        // through unchanged. Only bytes below 0x20 become spaces.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    out += '"';
}

// Every number gets exactly one decimal, so 610 is written as 610.0 and 224.8 stays 224.8. A float
// in %.1f never comes near 64 characters.
void put_number(std::string& out, float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    out += text;
}

// Writes a rectangle as a JSON object with keys x, y, w and h.
void put_rect(std::string& out, const Rect& r) {
    out += "{\"x\":";
    put_number(out, r.x);
    out += ",\"y\":";
    put_number(out, r.y);
    out += ",\"w\":";
    put_number(out, r.width);
    out += ",\"h\":";
    put_number(out, r.height);
    out += '}';
}

}  // namespace

std::string tag_form_snapshot(UiState& ui, float width, float height) {
    const auto layout = tag_form_layout(ui, width, height);
    // With no form open, the whole snapshot is the JSON literal null.
    if (!layout) return "null";
    const TagForm& form = *ui.lib.tag_form;
    std::string out = "{\"title\":";
    put_string(out, form.spec.heading);
    out += ",\"subtitle\":";
    put_string(out, form.spec.subtitle);
    out += ",\"read_only\":";
    // read_only carries the block message as a string, or null for an editable form.
    if (form.spec.save_block) {
        put_string(out, *form.spec.save_block);
    } else {
        out += "null";
    }
    out += ",\"cover\":";
    put_string(out, cover_actions[static_cast<size_t>(form.cover_action)]);
    out += ",\"cover_name\":";
    put_string(out, form.chosen_cover);
    out += ",\"card\":";
    put_rect(out, layout->card);
    out += ",\"fields\":[";
    for (size_t i = 0; i < form.spec.fields.size(); ++i) {
        const FormField& field = form.spec.fields[i];
        if (i > 0) out += ',';
        out += "{\"key\":";
        const auto key = static_cast<size_t>(field.key);
        put_string(out, key < std::size(field_keys) ? field_keys[key] : std::string_view());
        out += ",\"value\":";
        put_string(out, form.edits[i]);
        out += ",\"orig\":";
        put_string(out, field.text);
        out += field.mixed ? ",\"mixed\":true" : ",\"mixed\":false";
        // Focus is reported only on editable forms. A read-only form shows false on every field
        // even though focused still holds an index.
        out += i == form.focused && !form.spec.save_block ? ",\"focus\":true" : ",\"focus\":false";
        out += ",\"rect\":";
        // Relies on the layout having one box per field, in field order.
        put_rect(out, layout->boxes[i]);
        out += '}';
    }
    out += "],\"buttons\":[";
    for (size_t i = 0; i < layout->buttons.size(); ++i) {
        const LabelButton& button = layout->buttons[i];
        if (i > 0) out += ',';
        // id is the button's numeric action code, which matches the TagButton values.
        out += "{\"id\":" + std::to_string(button.action) + ",\"label\":";
        put_string(out, button.label);
        out += ",\"rect\":";
        put_rect(out, button.rect);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace slx::lib_ui

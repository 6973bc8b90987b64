#pragma once

// The tag form over the library face: opened with the application's
// starting values, edited field by field, and saved as one request for the
// application; it never writes a file itself. Its layout serves both the
// painting and the hit test.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input_event.hpp"
#include "ui/library/records.hpp"

namespace slx {

class UiState;

// The form's buttons by code.
enum class TagButton : uint8_t { Save = 0, Cancel = 1, Replace = 2, Remove = 3 };

// Where everything of the open form lies, in window pixels.
struct TagFormLayout {
    Rect card;
    std::vector<Rect> boxes;           // one per field, in field order; the label 8s above
    std::vector<LabelButton> buttons;  // action: a TagButton
    // The heading, subtitle and read-only reason start at text_x; the
    // heading and subtitle by their centre lines.
    float text_x = 0;
    float title_y = 0;
    float subtitle_y = 0;
    Rect notice;  // its first line
    Rect cover;   // the cover preview
    // The cover caption: its left end, centre line and width.
    float caption_x = 0;
    float caption_y = 0;
    float caption_width = 0;
};

namespace lib_ui {

// The most a text field holds (characters), and a number field (digits).
inline constexpr size_t text_field_limit = 200;
inline constexpr size_t number_field_limit = 4;

// Opens the form, replacing any: every field at its starting text, the
// first field focused, the cover kept; menus close.
void open_tag_form(UiState& ui, TagFormSpec spec);
// A picture was picked for the open form: its cover is to be replaced.
void choose_tag_cover(UiState& ui, std::string name);

// A key while the form is open: typing into the focused field, moving the
// focus, saving, closing.
void tag_form_key(UiState& ui, const Key& key, const Modifiers& modifiers);
// Typed or pasted text for the focused field, as much as it may hold.
void tag_form_text(UiState& ui, std::string_view text);
// A click on a field (its index) or a button (its code).
void tag_form_button(UiState& ui, const LibHit& hit);
// Closes the form and, when a field or the cover changed, leaves one
// SaveTagEdit request.
void save_tag_form(UiState& ui);

// None while no form is open.
std::optional<TagFormLayout> tag_form_layout(UiState& ui, float width, float height);

// What the form shows, as one line of JSON; "null" while no form is open.
std::string tag_form_snapshot(UiState& ui, float width, float height);

}  // namespace lib_ui
}  // namespace slx

// The theme dialog's text field: typing, erasing and pasting, held to
// 400,000 characters. The text is always valid UTF-8: typed code points that
// are not characters are refused and pasted bytes are decoded lossily.

#include "app/app.hpp"
#include "app/theme_ui.hpp"
#include "core/utf8.hpp"

namespace slx {

namespace {

// Edits the theme dialog's entry text in place. Each of the three entry points does nothing unless
// that dialog is open, and each calls rebuild_dialog after it. The 400,000 limit counts code
// points, not bytes.
constexpr size_t max_entry_characters = 400'000;

// Covers C0 controls, DEL and the C1 range 127–159. Tab and newline count here, so typing refuses
// them, while pasting lets those two through.
bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

// Rejects surrogates and anything past U+10FFFF, so only encodable code points reach utf8::append.
bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

void App::text_entry_type(uint32_t code_point) {
    if (dialogs_.dialog.open != ServicesDialog::ThemeEntry) return;
    const char32_t c = code_point;
    if (is_control(c) || !is_scalar_value(c)) return;
    if (utf8::count_code_points(dialogs_.entry_text) >= max_entry_characters) return;
    utf8::append(dialogs_.entry_text, c);
    rebuild_dialog();
}

void App::text_entry_backspace() {
    if (dialogs_.dialog.open != ServicesDialog::ThemeEntry || dialogs_.entry_text.empty()) return;
    size_t end = dialogs_.entry_text.size() - 1;
    while (end > 0 && (static_cast<uint8_t>(dialogs_.entry_text[end]) & 0xC0) == 0x80) --end;
    dialogs_.entry_text.erase(end);
    rebuild_dialog();
}

void App::text_entry_paste(std::string_view pasted) {
    if (dialogs_.dialog.open != ServicesDialog::ThemeEntry) return;
    // lossy stays empty for valid input, so text views pasted without a copy; only broken input is
    // decoded.
    const std::string lossy = utf8::is_valid(pasted) ? std::string() : utf8::decode_lossy(pasted);
    const std::string_view text = lossy.empty() ? pasted : std::string_view(lossy);
    // A paste that is a link replaces the whole text instead of adding to it.
    if (theme_ui::is_link(text)) dialogs_.entry_text.clear();
    const size_t used = utf8::count_code_points(dialogs_.entry_text);
    // Room is what is left of the limit, or 0 if the text is already at or over it; e.g. 1
    // character held leaves 399,999.
    size_t room = used < max_entry_characters ? max_entry_characters - used : 0;
    // The loop has no increment of its own: utf8::next must move pos past the code point it
    // returns.
    for (size_t pos = 0; pos < text.size() && room > 0;) {
        const char32_t c = utf8::next(text, pos);
        // Skipped characters use no room. Tab and newline are kept, so "\r\n" becomes "\n".
        if (is_control(c) && c != U'\t' && c != U'\n') continue;
        utf8::append(dialogs_.entry_text, c);
        --room;
    }
    rebuild_dialog();
}

}  // namespace slx

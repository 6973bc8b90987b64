/*
 * Edits a one-line field's UTF-8 text by whole code points. Typed and pasted characters are
 * filtered through accepts, and the limits count code points through the utf8 helpers rather than
 * bytes.
 */
#include "ui/text_input.hpp"

#include "core/utf8.hpp"

namespace slx::text_input {

bool accepts(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

bool type_char(std::string& text, char32_t c, size_t limit) {
    if (!accepts(c) || utf8::count_code_points(text) >= limit) return false;
    utf8::append(text, c);
    return true;
}

void erase_last(std::string& text) {
    if (text.empty()) return;
    // Walks back over continuation bytes (top bits 10) to the lead byte of the last sequence; a
    // text made only of continuation bytes is erased whole.
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
}

std::string clean(std::string_view pasted, size_t max_chars) {
    std::string out;
    size_t kept = 0;
    // Refused characters are skipped without counting, so the loop stops only after max_chars
    // accepted characters or at the end of the input.
    for (size_t pos = 0; pos < pasted.size() && kept < max_chars;) {
        const char32_t c = utf8::next(pasted, pos);
        if (!accepts(c)) continue;
        utf8::append(out, c);
        ++kept;
    }
    return out;
}

void append_within(std::string& text, std::string_view more, size_t limit) {
    const size_t used = utf8::count_code_points(text);
    if (used >= limit) return;
    // Pasted text gets only the room left: with a limit of 10 and 7 characters used, at most 3
    // accepted characters are appended.
    text += clean(more, limit - used);
}

}  // namespace slx::text_input

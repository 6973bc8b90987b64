#pragma once

// Text the user types or pastes into the screens' one-line fields: which
// characters a field takes, and the edits on a UTF-8 text that never split
// a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace slx::text_input {

// Control characters (below U+0020, U+007F to U+009F) and non-characters
// past U+10FFFF or in the surrogate range are never typed into a field.
bool accepts(char32_t c);

// Appends `c` when the field takes it and holds fewer than `limit`
// characters; answers whether it did.
bool type_char(std::string& text, char32_t c, size_t limit);

// Removes the last character, a whole UTF-8 sequence.
void erase_last(std::string& text);

// Pasted bytes made text: decoded lossily, the characters a field refuses
// dropped, cut to its first `max_chars` characters.
std::string clean(std::string_view pasted, size_t max_chars);

// Appends as much of clean text as keeps `text` within `limit` characters.
void append_within(std::string& text, std::string_view more, size_t limit);

}  // namespace slx::text_input

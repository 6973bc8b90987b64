#pragma once

// UTF-8 helpers. Text inside the program is UTF-8; bytes from outside become
// text through decode_lossy.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace slx::utf8 {

inline constexpr char32_t replacement_char = U'\uFFFD';

bool is_valid(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// Decodes the character at `pos` of valid or invalid UTF-8 and advances `pos`
// past it; an invalid sequence gives U+FFFD and advances past its maximal
// invalid subpart. `pos` must be below the length.
char32_t next(std::string_view text, size_t& pos);

// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF become U+FFFD.
void append(std::string& out, char32_t c);

// The longest prefix of at most `max_bytes` that does not split a character.
std::string_view truncate(std::string_view text, size_t max_bytes);

size_t count_code_points(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

}  // namespace slx::utf8

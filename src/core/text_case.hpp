#pragma once

// Unicode case mapping over frozen tables. Lower-casing here is also the
// program's case folding: stored keys are made with it, so its table never
// follows a newer Unicode release on its own.

#include <span>
#include <string>
#include <string_view>

namespace slx::text_case {

// One character and what it maps to: one to three characters, unused ones 0.
struct CaseMapping {
    char32_t from;
    char32_t to[3];
};

// `text` with every character found in `table` (sorted by `from`) replaced by
// its mapping; invalid UTF-8 becomes U+FFFD.
std::string map(std::string_view text, std::span<const CaseMapping> table);

// Full Unicode lower-casing, without conditions of context or language.
std::string lower(std::string_view text);

}  // namespace slx::text_case

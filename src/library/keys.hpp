#pragma once

// The text keys every comparison of names in the library goes through, so
// that "Émile", "emile" and "EMILE" sort and match alike and "Track 9" comes
// before "Track 10". Stored keys depend on them: they follow the frozen
// lower-case table, never a newer Unicode release.

#include <string>
#include <string_view>

namespace slx::library {

// Lower-cased, combining marks U+0300..U+036F dropped, and the accented
// Latin letters of U+00C0..U+017F spelled in ASCII ("ß" as "ss", "þ" as "th").
std::string fold_key(std::string_view text);

// Every run of ASCII digits without its leading zeros, padded with zeros on
// the left to 12 digits, so numbers up to 12 digits compare by value.
std::string natural_key(std::string_view text);

// The sort key of an artist name: trimmed, folded, a leading "the " dropped,
// numbers widened.
std::string name_sort_key(std::string_view text);

}  // namespace slx::library

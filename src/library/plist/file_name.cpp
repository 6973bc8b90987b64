/*
 * Rewrites a name one decoded UTF-8 character at a time. A character that kept() accepts is copied
 * as its original bytes, and any other character becomes a single '_'. ASCII is judged by fixed
 * ranges. Other characters are judged by the C library's wide-character classes under a C.UTF-8
 * locale, which is made once and shared by every call.
 */
#include "library/plist/file_name.hpp"

#include <locale.h>
#include <wctype.h>

#include "core/utf8.hpp"

namespace slx::library {
namespace {

// The C library's Unicode character classes, independent of the process's locale.
locale_t unicode_classes() {
    // The locale is made on the first call and reused after that. If newlocale fails it returns a
    // null locale_t, and kept() then rejects every non-ASCII character.
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return classes;
}

bool kept(char32_t c) {
    if (c == U' ' || c == U'-' || c == U'_') return true;
    // Setting bit 0x20 folds upper-case ASCII onto lower case, so one range covers both: 'Q'
    // (0x51) | 0x20 is 'q' (0x71). Bytes like '@' and '[' stay outside the range.
    if (c < 0x80) return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
    const locale_t classes = unicode_classes();
    // A decoded U+FFFD is never kept, so it always becomes '_' whatever the locale says.
    return c != utf8::replacement_char && classes != static_cast<locale_t>(nullptr) &&
           iswalnum_l(static_cast<wint_t>(c), classes) != 0;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const size_t from = at;
        const char32_t c = utf8::next(name, at);
        if (kept(c)) {
            // The original bytes from `from` to `at` are copied, not re-encoded, so a kept
            // character keeps its exact spelling.
            out.append(name.substr(from, at - from));
        } else {
            out.push_back('_');
        }
    }
    return out;
}

}  // namespace slx::library

/*
 * Case-maps UTF-8 text. map decodes each character, looks it up by binary search in a table sorted
 * by source character, and writes either its nonzero mapped characters or the character itself;
 * lower runs map over the bundled table.
 */
#include "core/text_case.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace slx::text_case {
namespace {

constexpr CaseMapping lower_case_table[] = {
#include "core/lower_case_table.inc"
};

}  // namespace

std::string map(std::string_view text, std::span<const CaseMapping> table) {
    std::string out;
    out.reserve(text.size());
    // Invalid bytes decode to U+FFFD, which passes through unchanged unless the table lists it.
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        const auto found = std::ranges::lower_bound(table, c, {}, &CaseMapping::from);
        if (found == table.end() || found->from != c) {
            utf8::append(out, c);
            continue;
        }
        for (const char32_t mapped : found->to) {
            if (mapped != 0) utf8::append(out, mapped);
        }
    }
    return out;
}

std::string lower(std::string_view text) { return map(text, lower_case_table); }

}  // namespace slx::text_case

/*
 * Makes the text keys for names. fold_key lower-cases ASCII bytes one at a time and hands each
 * whole run of non-ASCII bytes to fold_non_ascii. That function lower-cases the run, drops
 * combining marks and spells the letters found in a table built at compile time. natural_key
 * rewrites each ASCII digit run to a fixed width. name_sort_key chains trimming, folding, dropping
 * the article and natural_key.
 */
#include "library/keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/ascii.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"

namespace slx::library {
namespace {

// The table covers only lower-case letters because lookups happen after lower-casing.
constexpr char32_t first_folded = 0xdf;
constexpr char32_t last_folded = 0x17e;

// The ASCII spelling of each lower-case letter from U+00DF to U+017E; empty
// where the letter is kept as it is.
constexpr std::array<const char*, last_folded - first_folded + 1> make_folding() {
    // t{} leaves null pointers; every slot is set to "" so the lookup can dereference any entry.
    std::array<const char*, last_folded - first_folded + 1> t{};
    for (auto& s : t) s = "";
    const auto set = [&t](char32_t c, const char* ascii) { t[c - first_folded] = ascii; };
    const auto range = [&set](char32_t from, char32_t to, const char* ascii) {
        for (char32_t c = from; c <= to; ++c) set(c, ascii);
    };
    set(0xdf, "ss");
    range(0xe0, 0xe5, "a");
    set(0xe6, "ae");
    set(0xe7, "c");
    range(0xe8, 0xeb, "e");
    range(0xec, 0xef, "i");
    set(0xf0, "d");
    set(0xf1, "n");
    range(0xf2, 0xf6, "o");
    set(0xf8, "o");
    range(0xf9, 0xfc, "u");
    set(0xfd, "y");
    set(0xfe, "th");
    set(0xff, "y");
    for (char32_t c : {0x101, 0x103, 0x105}) set(c, "a");
    for (char32_t c : {0x107, 0x109, 0x10b, 0x10d}) set(c, "c");
    for (char32_t c : {0x10f, 0x111}) set(c, "d");
    for (char32_t c : {0x113, 0x115, 0x117, 0x119, 0x11b}) set(c, "e");
    for (char32_t c : {0x11d, 0x11f, 0x121, 0x123}) set(c, "g");
    for (char32_t c : {0x125, 0x127}) set(c, "h");
    for (char32_t c : {0x129, 0x12b, 0x12d, 0x12f, 0x131}) set(c, "i");
    set(0x135, "j");
    set(0x137, "k");
    for (char32_t c : {0x13a, 0x13c, 0x13e, 0x142}) set(c, "l");
    for (char32_t c : {0x144, 0x146, 0x148}) set(c, "n");
    for (char32_t c : {0x14d, 0x14f, 0x151}) set(c, "o");
    set(0x153, "oe");
    for (char32_t c : {0x155, 0x157, 0x159}) set(c, "r");
    for (char32_t c : {0x15b, 0x15d, 0x15f, 0x161}) set(c, "s");
    for (char32_t c : {0x163, 0x165, 0x167}) set(c, "t");
    for (char32_t c : {0x169, 0x16b, 0x16d, 0x16f, 0x171, 0x173}) set(c, "u");
    set(0x175, "w");
    set(0x177, "y");
    for (char32_t c : {0x17a, 0x17c, 0x17e}) set(c, "z");
    return t;
}

// Built at compile time, so no lookup sees an unfilled table.
constexpr auto folding = make_folding();

// These marks are dropped wherever they come, including just after an ASCII letter, because they
// always fall in a non-ASCII run.
bool is_combining_mark(char32_t c) { return c >= 0x300 && c <= 0x36f; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr size_t natural_width = 12;

// The pending digit run without its leading zeros, padded to 12 digits.
void flush_digits(std::string& out, std::string_view run) {
    // A run of all zeros leaves kept empty, giving twelve zeros. "007" keeps "7", padded to eleven
    // zeros and "7". A run of 13 or more significant digits is appended whole, unpadded.
    const size_t first = run.find_first_not_of('0');
    const std::string_view kept = first == std::string_view::npos ? std::string_view{} : run.substr(first);
    if (kept.size() < natural_width) out.append(natural_width - kept.size(), '0');
    out += kept;
}

// Appends the folded form of text that has no ASCII bytes.
void fold_non_ascii(std::string& out, std::string_view run) {
    // Below U+00C0 only A to Z have lower-case mappings, so the full
    // lower-casing is the first step for every character.
    const std::string lowered = text_case::lower(run);
    for (size_t pos = 0; pos < lowered.size();) {
        const size_t start = pos;
        // next moves pos past one character; start is kept so the character's bytes can be copied
        // as they are.
        const char32_t c = utf8::next(lowered, pos);
        if (is_combining_mark(c)) continue;
        // An empty table entry means the letter is kept, so it falls through to the copy.
        if (c >= first_folded && c <= last_folded && *folding[c - first_folded] != '\0') {
            out += folding[c - first_folded];
            continue;
        }
        out.append(lowered, start, pos - start);
    }
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

// Non-ASCII bytes are passed on as a whole run so multi-byte characters are never split between
// calls.
std::string fold_key(std::string_view text) {
    // Names are mostly ASCII, where folding is lower-casing A to Z; the rest
    // is folded a run at a time.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (is_ascii(text[i])) {
            const char c = text[i++];
            out += ascii::to_lower(c);
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !is_ascii(text[i])) ++i;
        fold_non_ascii(out, text.substr(start, i - start));
    }
    return out;
}

// A digit run is tracked by start and length and flushed at the first non-digit. For "a1b22", "1"
// is flushed at "b" and "22" at the end.
std::string natural_key(std::string_view text) {
    std::string out;
    out.reserve(text.size() + natural_width);
    size_t run_start = 0;
    size_t run_length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            if (run_length == 0) run_start = i;
            ++run_length;
            continue;
        }
        if (run_length != 0) flush_digits(out, text.substr(run_start, run_length));
        run_length = 0;
        out += text[i];
    }
    // Flushes a run that reaches the end of the text, which the loop never does.
    if (run_length != 0) flush_digits(out, text.substr(run_start, run_length));
    return out;
}

std::string name_sort_key(std::string_view text) {
    // Trimmed before folding, then the article is checked on the folded text, so "THE " matches
    // too.
    std::string folded = fold_key(utf8::trim(text));
    constexpr std::string_view article = "the ";
    // Only "the " with its space is dropped, and only once: "Theatre" and a lone "The" stay, and
    // "The The" becomes "the".
    if (folded.starts_with(article)) folded.erase(0, article.size());
    return natural_key(folded);
}

}  // namespace slx::library

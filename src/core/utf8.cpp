/*
 * UTF-8 decoding, encoding, trimming and truncation. sequence_length alone checks well-formedness
 * and, on failure, measures the maximal invalid subpart. is_valid, next and decode_lossy walk text
 * with it, and count_code_points and trim walk it through next, so each invalid subpart stands for
 * one U+FFFD wherever text is decoded. append encodes what next decodes.
 */
#include "core/utf8.hpp"

namespace slx::utf8 {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid sequence at `pos`, or 0 with `invalid_len` set to the
// length of its maximal invalid subpart (at least 1).
size_t sequence_length(std::string_view s, size_t pos, size_t& invalid_len) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    invalid_len = 1;
    if (b0 < 0x80) return 1;
    size_t need;
    // Narrowed below for E0, ED, F0 and F4, so overlong forms, surrogates and values above
    // U+10FFFF fail at the second byte.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // C0, C1, bare continuation bytes and F5 to FF never begin a sequence.
        return 0;
    }
    for (size_t i = 1; i < need; ++i) {
        if (pos + i >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[pos + i]);
        const bool ok = i == 1 ? (b >= lo && b <= hi) : is_continuation(b);
        if (!ok) return 0;
        // Each accepted byte widens the invalid subpart, so E2 82 followed by z or by the end
        // reports 2 bytes and gives one U+FFFD.
        invalid_len = i + 1;
    }
    return need;
}

}  // namespace

bool is_valid(std::string_view bytes) {
    size_t pos = 0, bad = 0;
    while (pos < bytes.size()) {
        const size_t n = sequence_length(bytes, pos, bad);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

char32_t next(std::string_view text, size_t& pos) {
    size_t bad = 0;
    const size_t n = sequence_length(text, pos, bad);
    if (n == 0) {
        pos += bad;
        return replacement_char;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    pos += n;
    // Masks keep the payload bits of each validated byte; e.g. C3 A9 gives (0x03 << 6) | 0x29 =
    // 0xE9.
    switch (n) {
        case 1: return p[0];
        case 2: return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
        case 3: return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
        default:
            return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) | (char32_t{p[2] & 0x3Fu} << 6) |
                   (p[3] & 0x3Fu);
    }
}

std::string decode_lossy(std::string_view bytes) {
    // Valid input is copied whole, without the walk below.
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t bad = 0;
        const size_t n = sequence_length(bytes, pos, bad);
        if (n == 0) {
            append(out, replacement_char);
            pos += bad;
        } else {
            out.append(bytes.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

void append(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_char;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string_view truncate(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[max_bytes] exists since text is longer, and stepping back over continuation bytes finds
    // where that character starts. For a, C3 A9, E2 82 AC and a limit of 5, end goes 5, 4, 3,
    // keeping a and C3 A9.
    size_t end = max_bytes;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

size_t count_code_points(std::string_view text) {
    size_t count = 0;
    // Invalid bytes count once per subpart, as next yields one U+FFFD for each.
    for (size_t pos = 0; pos < text.size(); ++count) next(text, pos);
    return count;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        // Decodes through a copy so the first non-space character stays in the result.
        size_t pos = start;
        if (!is_white_space(next(text, pos))) break;
        start = pos;
    }
    size_t end = start;
    for (size_t pos = start; pos < text.size();) {
        // end moves only past non-space characters, so trailing space falls away; all-space text
        // leaves end at start and gives an empty view.
        if (!is_white_space(next(text, pos))) end = pos;
    }
    return text.substr(start, end - start);
}

}  // namespace slx::utf8

#include "subs/clean_text.hpp"

#include <array>
#include <utility>

#include "core/utf8.hpp"
#include "subs/text_scan.hpp"

namespace slx::subs {

namespace {

bool opens_tag(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/';
}

// Markup is all ASCII, so the walk goes byte by byte: bytes of other
// characters are copied or dropped whole with the flags they meet.
std::string remove_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_tag = false, in_block = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool inside = in_tag || in_block;
        const bool has_next = i + 1 < text.size();
        switch (c) {
            case '<':
                if (!inside && has_next && opens_tag(text[i + 1])) in_tag = true;
                else if (!inside) out += c;
                break;
            case '>':
                if (in_tag) in_tag = false;
                else if (!in_block) out += c;
                break;
            case '{':
                if (!inside && has_next && text[i + 1] == '\\') in_block = true;
                else if (!inside) out += c;
                break;
            case '}':
                if (in_block) in_block = false;
                else if (!in_tag) out += c;
                break;
            case '\r': break;
            default:
                if (!inside) out += c;
        }
    }
    return out;
}

// The character a numeric reference names, or nothing when the name is not one.
std::optional<char32_t> numeric_reference(std::string_view name) {
    if (!name.starts_with('#')) return std::nullopt;
    name.remove_prefix(1);
    int base = 10;
    if (name.starts_with('x') || name.starts_with('X')) {
        base = 16;
        name.remove_prefix(1);
    }
    if (name.starts_with('+')) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : name) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    // A name is at most 9 bytes, so the value stays below 2^32.
    return static_cast<char32_t>(value);
}

// Appends what the reference "&name;" stands for; false leaves it as it is.
bool decode_reference(std::string_view name, std::string& out) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> named{{
        {"lt", "<"},
        {"gt", ">"},
        {"amp", "&"},
        {"quot", "\""},
        {"apos", "'"},
        {"nbsp", "\xC2\xA0"},
        {"lrm", ""},
        {"rlm", ""},
    }};
    for (const auto& [key, value] : named) {
        if (name == key) {
            out += value;
            return true;
        }
    }
    const auto c = numeric_reference(name);
    if (!c || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) return false;
    if (*c != 0x200E) utf8::append(out, *c);
    return true;
}

std::string decode_references(std::string_view text) {
    constexpr size_t max_name = 9;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t amp = text.find('&');
        out += text.substr(0, amp);
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp);
        // Only the bytes a name may span are searched, so a run of "&"
        // without a ";" costs its length once, not its square.
        const size_t semi = text.substr(0, max_name + 2).find(';');
        if (semi == std::string_view::npos) {
            out += '&';
            text.remove_prefix(1);
            continue;
        }
        if (!decode_reference(text.substr(1, semi - 1), out)) out += text.substr(0, semi + 1);
        text.remove_prefix(semi + 1);
    }
    return out;
}

std::string join_trimmed_lines(std::string_view text) {
    std::string out;
    for (const std::string_view line : split(text, '\n')) {
        const std::string_view trimmed = utf8::trim(line);
        if (trimmed.empty()) continue;
        if (!out.empty()) out += '\n';
        out += trimmed;
    }
    return out;
}

}  // namespace

std::string clean_text(std::string_view text) {
    std::string plain = remove_markup(text);
    if (plain.find('&') != std::string::npos) plain = decode_references(plain);
    return join_trimmed_lines(plain);
}

}  // namespace slx::subs

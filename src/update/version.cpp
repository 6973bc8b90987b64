/*
 * Parses release version text into three numbers and a list of pre-release identifiers, then
 * orders and prints them. parse trims the text, drops a leading lower-case "v" and everything from
 * the first "+", and requires exactly three all-digit core fields that fit 64 bits. After the
 * first "-", each dot-separated identifier becomes a number when it is all digits and fits, and
 * text otherwise. cmp ranks by core numbers, then pre-release identifiers. fmt prints the numbers
 * without leading zeros, so "01.002.3" comes back as "1.2.3".
 */
#include "update/version.hpp"

#include <tuple>

#include "core/utf8.hpp"

namespace slx {
namespace {

// Digits only, fitting 64 bits.
std::optional<uint64_t> parse_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Rejects a digit that would overflow. Example: with value 1844674407370955161, digit 6
        // gives (UINT64_MAX - 6) / 10 = 1844674407370955160, which is below value, so it is
        // rejected; digit 5 gives 1844674407370955161, which is accepted.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The parts of `text` between `separator`s, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        // An empty text yields one empty part, and "1..3" yields "1", "" and "3"; the caller
        // rejects the empty parts.
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    text = utf8::trim(text);
    // Only a lower-case "v" is dropped, so "V1.2.3" fails on its first field.
    if (text.starts_with('v')) text.remove_prefix(1);
    text = text.substr(0, text.find('+'));
    const size_t dash = text.find('-');
    const std::string_view core = text.substr(0, dash);
    const auto numbers = split(core, '.');
    if (numbers.size() != 3) return std::nullopt;
    Version version;
    uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (size_t i = 0; i < 3; ++i) {
        const auto value = parse_number(numbers[i]);
        if (!value) return std::nullopt;
        *fields[i] = *value;
    }
    if (dash == std::string_view::npos) return version;
    // "1.2.3-" splits into one empty identifier and fails. A hyphen after the first one stays
    // inside an identifier, so "x-y" is a single text.
    for (const std::string_view identifier : split(text.substr(dash + 1), '.')) {
        if (identifier.empty()) return std::nullopt;
        // Leading zeros still count as a number ("01" becomes 1). Digit runs too large for 64 bits
        // fall through to text and print back unchanged.
        if (const auto number = parse_number(identifier)) {
            version.pre.emplace_back(*number);
        } else {
            version.pre.emplace_back(std::string(identifier));
        }
    }
    return version;
}

std::strong_ordering Version::cmp(const Version& a, const Version& b) {
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // A version without pre-release ranks above one with it: an empty a.pre against a one-element
    // b.pre gives 1 <=> 0, so a is greater. When both are empty, the sizes are equal and so are
    // the versions.
    if (a.pre.empty() || b.pre.empty()) return b.pre.size() <=> a.pre.size();
    for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        // A number orders below a text; texts compare by their bytes.
        if (const auto order = a.pre[i].index() <=> b.pre[i].index(); order != 0) return order;
        if (const auto order = a.pre[i] <=> b.pre[i]; order != 0) return order;
    }
    // When all shared identifiers are equal, the longer list ranks higher, so "alpha" comes before
    // "alpha.1".
    return a.pre.size() <=> b.pre.size();
}

std::string Version::fmt() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (size_t i = 0; i < pre.size(); ++i) {
        text += i == 0 ? "-" : ".";
        text += std::holds_alternative<uint64_t>(pre[i]) ? std::to_string(std::get<uint64_t>(pre[i]))
                                                         : std::get<std::string>(pre[i]);
    }
    return text;
}

}  // namespace slx

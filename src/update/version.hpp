#pragma once

// Release versions: major.minor.patch with an optional pre-release part,
// ordered by Semantic Versioning precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace slx {

// A pre-release identifier: a number, or any other non-empty text.
using PreIdentifier = std::variant<uint64_t, std::string>;

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<PreIdentifier> pre;

    // A leading "v", white space around and build metadata are accepted and
    // dropped; nothing else is forgiven.
    static std::optional<Version> parse(std::string_view text);
    static std::strong_ordering cmp(const Version& a, const Version& b);
    std::string fmt() const;

    friend bool operator==(const Version& a, const Version& b) { return cmp(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Version& a, const Version& b) { return cmp(a, b); }
};

}  // namespace slx

#pragma once

// A strict RFC 8259 JSON reader for the update manifest: UTF-8 checked,
// surrogate pairs joined, integers kept exact, nesting bounded, and every
// fault with the line and column where it was found.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace slx::json {

struct Position {
    uint32_t line = 1;
    uint32_t column = 1;
};

struct Error {
    std::string text;
    Position at;

    // The text with " at line {} column {}".
    std::string fmt() const;
};

// Deeper nesting of arrays and objects is a fault.
inline constexpr int max_depth = 64;

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object };

    Type type = Type::Null;
    Position at;
    bool boolean = false;
    // A string decoded, or a number as written.
    std::string text;
    // A number that is a plain integer of 0 to 2^64 - 1.
    bool is_unsigned = false;
    uint64_t unsigned_value = 0;
    std::vector<Value> items;
    // Members in document order, repeated keys kept.
    struct Member;
    std::vector<Member> members;

    // How a fault names this value: "string \"x\"", "integer `-1`", "map", ...
    std::string describe() const;
};

struct Value::Member {
    std::string key;
    Position at;
    Value value;
};

// The one value of `document`, followed by nothing but white space.
std::expected<Value, Error> parse(std::string_view document);

}  // namespace slx::json

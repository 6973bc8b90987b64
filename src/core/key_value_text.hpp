#pragma once

// The settings texts' shape: a header line, then "key=value" lines. Lines end
// at line feeds (a carriage return before one is dropped with the trimming),
// keys and values are trimmed of Unicode white space, and lines without "="
// are skipped. Later lines come later in `entries`, so the last one wins
// when a reader applies them in order.

#include <string_view>
#include <vector>

namespace slx::key_value {

struct Entry {
    std::string_view key;
    std::string_view value;
};

struct Text {
    std::string_view header;  // the first line, trimmed
    std::vector<Entry> entries;
};

Text split(std::string_view text);

}  // namespace slx::key_value

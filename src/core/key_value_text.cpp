/*
 * Splits settings text into a trimmed header line and trimmed key and value views of the same
 * text, skipping lines without "=".
 */
#include "core/key_value_text.hpp"

#include "core/utf8.hpp"

namespace slx::key_value {

Text split(std::string_view text) {
    Text out;
    bool first = true;
    // A final line feed ends the loop, so it adds no empty line. Empty text leaves the header
    // empty.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (first) {
            out.header = utf8::trim(line);
            first = false;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        out.entries.push_back({utf8::trim(line.substr(0, eq)), utf8::trim(line.substr(eq + 1))});
    }
    return out;
}

}  // namespace slx::key_value

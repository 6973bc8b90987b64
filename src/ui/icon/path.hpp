#pragma once

// Reading icon path texts (the SVG commands M L H V C S Q T A Z, absolute
// and relative) into subpaths of points, curves and arcs flattened.

#include <cstddef>
#include <string_view>
#include <vector>

namespace slx::icon {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Subpath {
    std::vector<Point> points;
    bool closed = false;
};

class PathLexer {
public:
    explicit PathLexer(std::string_view text) : text_(text) {}

    // Reads the next number (sign, digits, one "."; no exponent) after any
    // separators; 0 when no digit follows.
    float number();
    // One arc flag after separators: "1" sets it, any other character clears it.
    bool flag();
    // Skips separators; false at the end of the text.
    bool skip_separators();
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }
    size_t position() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Adds the subpaths of one path text to out. Reading always ends: a letter
// that is no command, or a step that consumes nothing, ends the text.
void parse_path(std::string_view text, std::vector<Subpath>& out);

}  // namespace slx::icon

/*
 * Reads the committed ffprobe packet lists into rows of text fields, and turns their time fields
 * into integer microseconds.
 */
#include "testing/ffprobe.hpp"

#include <charconv>
#include <sstream>

#include "testing/core_support.hpp"

namespace slx::test {

std::vector<FfprobeRow> read_ffprobe_rows(std::string_view relative) {
    std::vector<FfprobeRow> rows;
    for (const auto& line : read_testdata_lines(relative)) {
        if (line.empty()) continue;
        FfprobeRow row;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) row.push_back(field);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<int64_t> ffprobe_micros(std::string_view text) {
    if (text == "N/A") return std::nullopt;
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const size_t dot = text.find('.');
    int64_t whole = 0, fraction = 0;
    std::from_chars(text.data(), text.data() + dot, whole);
    std::from_chars(text.data() + dot + 1, text.data() + text.size(), fraction);
    // The fraction is added as written, so the result is exact microseconds only with six
    // decimals: "-0.007000" gives whole 0 and fraction 7000, and the sign makes it -7000.
    const int64_t value = whole * 1'000'000 + fraction;
    return negative ? -value : value;
}

}  // namespace slx::test

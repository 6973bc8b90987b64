/*
 * Reads subtitle times into microseconds: the fraction after the last ',' or '.' is scaled digit
 * by digit, and the colon fields before it are range-checked and combined. The timing-line reader
 * finds the arrow, parses the start before it and the first word after it as the end.
 */
#include "subs/timestamp.hpp"

#include <array>

#include "core/utf8.hpp"
#include "subs/text_scan.hpp"

namespace slx::subs {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Trims the field, then refuses negatives and values above max; a leading '+' is accepted through
// parse_decimal_i64.
std::optional<int64_t> parse_field(std::string_view field, int64_t max) {
    const auto value = parse_decimal_i64(utf8::trim(field));
    if (!value || *value < 0 || *value > max) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int64_t> parse_timestamp(std::string_view text) {
    text = utf8::trim(text);
    // Example " 01:02:03,5 ": fraction "5" gives 500,000 µs, fields 1, 2, 3 give (1*60+2)*60+3 =
    // 3,723 s, so 3,723,500,000 µs.
    const size_t sep = text.find_last_of(",.");
    if (sep == std::string_view::npos) return std::nullopt;
    const std::string_view fraction = text.substr(sep + 1);
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
    int64_t fraction_us = 0, weight = 100'000;
    for (const char c : fraction) {
        if (!is_digit(c)) return std::nullopt;
        // Weights run from 100,000 down to 1 and then 0, so digits past the sixth add nothing:
        // ",123456789" gives 123,456.
        fraction_us += (c - '0') * weight;
        weight /= 10;
    }

    const auto fields = split(text.substr(0, sep), ':');
    if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
    const size_t n = fields.size();
    const auto seconds = parse_field(fields[n - 1], 99);
    const auto minutes = parse_field(fields[n - 2], 99);
    // With two fields hours is zero; the 10,000-hour cap gives at most 36,000,000,000,000 µs, far
    // inside int64.
    const auto hours = n == 3 ? parse_field(fields[0], 10'000) : std::optional<int64_t>(0);
    if (!seconds || !minutes || !hours) return std::nullopt;
    return ((*hours * 60 + *minutes) * 60 + *seconds) * 1'000'000 + fraction_us;
}

std::optional<std::pair<int64_t, int64_t>> parse_timing_line(std::string_view line) {
    const size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) return std::nullopt;
    const auto start = parse_timestamp(line.substr(0, arrow));
    if (!start) return std::nullopt;
    // The end is the first white-space-delimited word after the arrow, so cue settings after it
    // are ignored; no word at all leaves word_end at 0 and fails.
    const std::string_view rest = trim_start(line.substr(arrow + 3));
    size_t word_end = 0;
    for (size_t pos = 0; pos < rest.size();) {
        if (utf8::is_white_space(utf8::next(rest, pos))) break;
        word_end = pos;
    }
    if (word_end == 0) return std::nullopt;
    const auto end = parse_timestamp(rest.substr(0, word_end));
    if (!end) return std::nullopt;
    return std::pair{*start, *end};
}

}  // namespace slx::subs

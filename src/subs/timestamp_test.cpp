/*
 * Table tests for parse_timestamp and parse_timing_line, each case giving the expected
 * microseconds or nothing for refused input.
 */
#include "subs/timestamp.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(ParseTimestamp, Table) {
    struct Case {
        const char* text;
        std::optional<int64_t> want;
    };
    // Signs are read per field: "-0" hours is zero so "-0:00:01,000" is 1 s, "+1:+2:+3,0" is 3,723
    // s, "00:-1" fails the range check, and a lone "+" has no digits.
    const Case cases[] = {
        {"00:00:01,000", 1'000'000},
        {"00:00:01.000", 1'000'000},
        {" 01:02:03,5 ", 3'723'500'000},
        {"0:00:01.25", 1'250'000},  // centiseconds, as ASS writes them
        {"01:01.123", 61'123'000},  // minutes and seconds only
        {"00:00:01,123456789", 1'123'456},
        {"00:00:01,1234567891", std::nullopt},  // ten fraction digits
        {"00:00:01", std::nullopt},             // no fraction
        {"00:00:01,", std::nullopt},
        {"00:00:100,000", std::nullopt},  // seconds above 99
        {"00:00:99,000", 99'000'000},
        {"00:99:00,000", 5'940'000'000},
        {"0:00:00:01,000", std::nullopt},  // four fields
        {"01,000", std::nullopt},          // one field
        {"-0:00:01,000", 1'000'000},
        {"00:-1:01,000", std::nullopt},
        {"10000:00:00,000", 36'000'000'000'000},
        {"10001:00:00,000", std::nullopt},
        {"99999999999999999999:00:00,000", std::nullopt},
        {"+1:+2:+3,0", 3'723'000'000},
        {"+:00:01,0", std::nullopt},
        {"0a:00:01,0", std::nullopt},
        {"00:00:01,0x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(subs::parse_timestamp(text), want) << text;
}

TEST(ParseTimingLine, Table) {
    using Times = std::optional<std::pair<int64_t, int64_t>>;
    struct Case {
        const char* line;
        Times want;
    };
    // The end needs its own fraction, a single-dash arrow is not found, and settings after the end
    // are skipped.
    const Case cases[] = {
        {"00:00:01,000 --> 00:00:02,500", std::pair<int64_t, int64_t>{1'000'000, 2'500'000}},
        {"00:00:01,000-->00:00:02,500", std::pair<int64_t, int64_t>{1'000'000, 2'500'000}},
        {"00:01.000 --> 00:02.000 align:start line:0", std::pair<int64_t, int64_t>{1'000'000, 2'000'000}},
        {"00:00:01,000 --> ", std::nullopt},
        {"00:00:01,000 -> 00:00:02,000", std::nullopt},
        {"x --> 00:00:02,000", std::nullopt},
        {"00:00:01,000 --> 00:00:02", std::nullopt},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(subs::parse_timing_line(line), want) << line;
}

}  // namespace
}  // namespace slx

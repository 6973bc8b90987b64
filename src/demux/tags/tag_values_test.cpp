/*
 * Table-driven checks of the value parsers: years, number pairs, unsigned numbers, gains,
 * NUL-ended text, the loudness, peak and gapless keys, and the picture choice. Each table row
 * feeds one input through a fresh call and compares the optional result, and the text labels each
 * failure. The last two tests apply several values in a row to one record, to show that the first
 * parsed value wins and that a cover already present is kept.
 */
#include <gtest/gtest.h>

#include "demux/tags/tags.hpp"

namespace slx {
namespace {

using Opt = std::optional<uint32_t>;

TEST(TagValues, ParseYear) {
    const struct {
        const char* text;
        std::optional<int32_t> year;
    } cases[] = {
        {"2019", 2019},          {" 2019-05-01 ", 2019},    {"0000", 0},        {"199", std::nullopt},
        {"20190", std::nullopt}, {"c. 2001", std::nullopt}, {"", std::nullopt}, {"1999 (remaster)", 1999},
    };
    // " 2019-05-01 " passes because parse_year trims first and only the four leading digits count;
    // "1999 (remaster)" passes for the same reason.
    for (const auto& c : cases) EXPECT_EQ(tags::parse_year(c.text), c.year) << c.text;
}

TEST(TagValues, ParseNumberPair) {
    const struct {
        const char* text;
        NumberPair pair;
    } cases[] = {
        {"3/12", {3, 12}},
        {"3", {3, std::nullopt}},
        {"/12", {std::nullopt, 12}},
        {"3/12/x", {3, 12}},
        {" 3 / 12 ", {3, 12}},
        {"+7", {7, std::nullopt}},
        {"-1/x", {std::nullopt, std::nullopt}},
        {"4294967295/4294967296", {4294967295u, std::nullopt}},
        {"3a/1 2", {std::nullopt, std::nullopt}},
    };
    // "4294967296" is one more than fits in 32 bits, so only the total is lost; in "3a/1 2" the
    // "a" and the inner blank spoil both halves.
    for (const auto& c : cases) EXPECT_EQ(tags::parse_number_pair(c.text), c.pair) << c.text;
}

TEST(TagValues, ParseU32) {
    EXPECT_EQ(tags::parse_u32(std::nullopt), Opt{});
    EXPECT_EQ(tags::parse_u32(" +14 "), Opt{14});
    // A lone "+" leaves no digit; "++1" still begins with a sign after the first one is removed.
    EXPECT_EQ(tags::parse_u32("+"), Opt{});
    EXPECT_EQ(tags::parse_u32("++1"), Opt{});
    EXPECT_EQ(tags::parse_u32("1 4"), Opt{});
}

TEST(TagValues, ParseGain) {
    const struct {
        std::string text;
        std::optional<float> gain;
    } cases[] = {
        {"-6.50 dB", -6.5f},
        {"+1,25 dB", 1.25f},
        {"\xE2\x88\x92"
         "3.1",
         -3.1f},
        {"dB", std::nullopt},
        {".5", 0.5f},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"+-1", std::nullopt},
        {"7", 7.0f},
        {std::string(60, '9'), std::nullopt},  // beyond a float
    };
    // The U+2212 row is split into two literals so that "3" is not read as part of the hex escape.
    for (const auto& c : cases) EXPECT_EQ(tags::parse_gain(c.text), c.gain) << c.text;
}

TEST(TagValues, YearOnceAndNulText) {
    EXPECT_EQ(tags::year_once(1990, "2001"), 1990);
    EXPECT_EQ(tags::year_once(std::nullopt, "2001-02"), 2001);
    // year_once does not trim, so a leading blank gives no digits.
    EXPECT_EQ(tags::year_once(std::nullopt, " 2001"), std::nullopt);
    EXPECT_EQ(tags::leading_number("12ab3"), "12");

    const uint8_t bytes[] = {' ', 'A', 0xFF, ' ', 0, 'x'};
    // 0xFF is invalid UTF-8 and becomes U+FFFD (EF BF BD); the trailing blank is trimmed and the
    // "x" after the 0 byte is never read.
    EXPECT_EQ(tags::nul_text(bytes), "A\xEF\xBF\xBD");
    const uint8_t blank[] = {' ', 0, 'x'};
    // A blank before the 0 byte trims to empty, which gives nothing.
    EXPECT_EQ(tags::nul_text(blank), std::nullopt);
}

TEST(TagValues, ExtraTags) {
    const struct {
        const char* key;
        const char* value;
        std::optional<float> track_lufs, album_lufs, track_peak, album_peak;
        bool gapless;
    } cases[] = {
        {"replaygain_track_gain", "-7.2 dB", -10.8f, {}, {}, {}, false},
        {" REPLAYGAIN_ALBUM_GAIN ", "+2 dB", {}, -20.0f, {}, {}, false},
        {"R128_TRACK_GAIN", "-512", -21.0f, {}, {}, {}, false},
        {"R128_ALBUM_GAIN", "+256", {}, -24.0f, {}, {}, false},
        {"R128_TRACK_GAIN", "1.5", {}, {}, {}, {}, false},
        {"R128_TRACK_GAIN", "99999999999", {}, {}, {}, {}, false},
        {"REPLAYGAIN_TRACK_PEAK", "0.988", {}, {}, 0.988f, {}, false},
        {"REPLAYGAIN_TRACK_PEAK", "0", {}, {}, {}, {}, false},
        {"REPLAYGAIN_ALBUM_PEAK", "1.2", {}, {}, {}, 1.2f, false},
        {"GAPLESS_PLAYBACK", "yes", {}, {}, {}, {}, true},
        {"GAPLESS_PLAYBACK", "YES", {}, {}, {}, {}, false},
        {"itunpgap", " 1 ", {}, {}, {}, {}, true},
        {"pgap", "True", {}, {}, {}, {}, true},
        {"COMMENT", "-6 dB", {}, {}, {}, {}, false},
        {"", "1", {}, {}, {}, {}, false},
    };
    // A fresh record per row: −7.2 dB gives −10.8 LUFS, +2 dB gives −20, and R128 "+256" is +1 dB,
    // giving −24.
    for (const auto& c : cases) {
        MediaTags t;
        tags::apply_extra_tag(t, c.key, c.value);
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(t.track_lufs, c.track_lufs);
        EXPECT_EQ(t.album_lufs, c.album_lufs);
        EXPECT_EQ(t.track_peak, c.track_peak);
        EXPECT_EQ(t.album_peak, c.album_peak);
        EXPECT_EQ(t.gapless, c.gapless);
    }
}

TEST(TagValues, ExtraTagsFirstParsedValueWins) {
    MediaTags t;
    // "loud" does not parse, so the field stays empty and the next value can fill it.
    tags::apply_extra_tag(t, "REPLAYGAIN_TRACK_GAIN", "loud");
    EXPECT_EQ(t.track_lufs, std::nullopt);
    tags::apply_extra_tag(t, "REPLAYGAIN_TRACK_GAIN", "-6.00 dB");
    tags::apply_extra_tag(t, "R128_TRACK_GAIN", "-512");
    // −6 dB against −18 gives −12, and the later R128 value is ignored.
    EXPECT_EQ(t.track_lufs, -12.0f);
    tags::apply_extra_tag(t, "GAPLESS", "1");
    tags::apply_extra_tag(t, "GAPLESS", "0");
    EXPECT_TRUE(t.gapless);
}

TEST(TagValues, PictureChoicePrefersFirstFrontCover) {
    auto pic = [](uint32_t type, uint8_t byte) { return tags::PictureBlock{type, "image/png", {byte}}; };
    const struct {
        std::vector<tags::PictureBlock> offered;
        uint8_t chosen;
    } cases[] = {
        {{pic(4, 1), pic(3, 2)}, 2},
        {{pic(3, 1), pic(3, 2)}, 1},
        {{pic(0, 1), pic(4, 2)}, 1},
        {{pic(3, 1), pic(0, 2)}, 1},
    };
    for (const auto& c : cases) {
        tags::PictureChoice choice;
        for (const auto& p : c.offered) choice.offer(p);
        MediaTags t;
        choice.apply(t);
        ASSERT_TRUE(t.cover);
        EXPECT_EQ(t.cover->data, std::vector<uint8_t>{c.chosen});
    }

    MediaTags has_cover;
    has_cover.cover = CoverPicture{"image/jpeg", {9}};
    tags::PictureChoice choice;
    choice.offer(pic(3, 1));
    // The record already has a cover, so the offered front cover is not applied.
    choice.apply(has_cover);
    EXPECT_EQ(has_cover.cover->data, std::vector<uint8_t>{9});
}

}  // namespace
}  // namespace slx

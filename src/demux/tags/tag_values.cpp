/*
 * Parses the text values found in tags (unsigned numbers, "n/total" pairs, years, gains, NUL-ended
 * text) and applies them under a first-value-wins rule, so that the first readable value of a
 * field sticks. PictureChoice keeps one candidate picture across offers and hands it to the
 * record's cover only when that cover is empty. apply_extra_tag turns ReplayGain and R128 keys
 * into loudness in LUFS and peaks, and gapless keys into a flag. The parsers only return
 * std::nullopt on bad input and never throw, so callers can chain them into fill-style setters.
 */
#include <charconv>
#include <cmath>

#include "core/utf8.hpp"
#include "demux/tags/tags.hpp"

namespace slx::tags {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional "+" and at least one digit, the whole text, fitting in T.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
    // The "+" is stripped here, and the digit check then turns away empty text, a second sign or
    // leading blanks, so "+" and "++1" both give nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow gives a non-zero ec, and anything after the digits fails the end check: "1 4" stops
    // at the blank.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An optional sign and digits, the whole text, fitting in 32 bits.
std::optional<int32_t> parse_i32(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const auto magnitude = parse_unsigned<uint32_t>(text);
    // After the "-" is removed, "+5" would still pass the unsigned parse, so "-+5" is turned away
    // here; text is non-empty whenever magnitude is present.
    if (!magnitude || (negative && text.front() == '+')) return std::nullopt;
    // Widening to 64 bits lets "-2147483648" reach INT32_MIN, while "2147483648" is rejected by
    // the range check below.
    const int64_t v = negative ? -int64_t{*magnitude} : int64_t{*magnitude};
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

void set_once(std::optional<float>& field, std::optional<float> value) {
    if (!field && value) field = value;
}

// Zero or negative peaks count as missing, so "0" leaves the peak for a later tag.
std::optional<float> positive(std::optional<float> v) { return v && *v > 0.0f ? v : std::nullopt; }

std::optional<float> lufs_from_gain(float reference, std::optional<float> gain) {
    if (!gain) return std::nullopt;
    // ReplayGain is relative to a reference level: at -18 a gain of -7.2 dB gives -18 − (−7.2) =
    // −10.8 LUFS.
    return reference - *gain;
}

std::optional<float> lufs_from_r128(std::string_view value) {
    const auto q = parse_i32(value);
    if (!q) return std::nullopt;
    // R128 values are whole numbers in 1/256 dB relative to −23: "-512" is −2 dB and gives −23 −
    // (−2) = −21 LUFS; "1.5" is not an integer and gives nothing.
    return static_cast<float>(-23.0 - static_cast<double>(*q) / 256.0);
}

bool is_gapless_key(std::string_view key) {
    return key == "GAPLESS_PLAYBACK" || key == "GAPLESS" || key == "GAPLESS_ALBUM" || key == "ITUNPGAP" ||
           key == "PGAP";
}

// The match is case-sensitive: "YES" does not switch gapless on.
bool is_yes(std::string_view v) { return v == "1" || v == "yes" || v == "true" || v == "TRUE" || v == "True"; }

}  // namespace

void PictureChoice::offer(PictureBlock picture) {
    // A later picture replaces the choice only when it is a front cover and the current one is
    // not, so the first front cover sticks, and otherwise the first picture seen does.
    if (!chosen_ || (picture.picture_type == front_cover && chosen_->picture_type != front_cover))
        chosen_ = std::move(picture);
}

void PictureChoice::apply(MediaTags& tags) {
    // When the record already has a cover, the choice is kept and nothing changes; after a move it
    // is reset, so a second apply does nothing.
    if (!chosen_ || tags.cover) return;
    tags.cover = CoverPicture{std::move(chosen_->mime), std::move(chosen_->data)};
    chosen_.reset();
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void fill(std::optional<std::string>& field, std::optional<std::string> value) {
    if (!field && value) field = std::move(value);
}

void fill(NumberPair& pair, const NumberPair& from) {
    if (!pair.number) pair.number = from.number;
    if (!pair.total) pair.total = from.total;
}

std::optional<uint32_t> parse_u32(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return parse_unsigned<uint32_t>(utf8::trim(*text));
}

NumberPair parse_number_pair(std::string_view text) {
    const size_t slash = text.find('/');
    // With no slash, substr(0, npos) is the whole text; each half is parsed on its own, so "/12"
    // gives only a total and "3/12/x" ignores what follows the second slash.
    NumberPair pair{parse_u32(text.substr(0, slash)), std::nullopt};
    if (slash != std::string_view::npos) {
        const auto rest = text.substr(slash + 1);
        pair.total = parse_u32(rest.substr(0, rest.find('/')));
    }
    return pair;
}

std::string_view leading_number(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && is_digit(text[n])) ++n;
    return text.substr(0, n);
}

std::optional<int32_t> year_once(std::optional<int32_t> current, std::string_view text) {
    if (current) return current;
    const auto digits = leading_number(text);
    // Exactly four digits are required: "199" and "20190" fail, "0000" gives 0, and "c. 2001" has
    // no leading digits at all.
    if (digits.size() != 4) return std::nullopt;
    return (digits[0] - '0') * 1000 + (digits[1] - '0') * 100 + (digits[2] - '0') * 10 + (digits[3] - '0');
}

// Only this entry point trims; year_once itself rejects " 2001" because the blank stops
// leading_number.
std::optional<int32_t> parse_year(std::string_view text) { return year_once(std::nullopt, utf8::trim(text)); }

std::optional<float> parse_gain(std::string_view text) {
    std::string s;
    const auto trimmed = utf8::trim(text);
    for (size_t i = 0; i < trimmed.size(); ++i) {
        // The three bytes of U+2212 become one "-", and i skips the two trailing bytes.
        if (trimmed.substr(i, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
            s += '-';
            i += 2;
        } else {
            // A comma counts as the decimal point: "+1,25" parses as 1.25.
            s += trimmed[i] == ',' ? '.' : trimmed[i];
        }
    }
    // The longest prefix of a sign in first place, then digits and points.
    std::string number;
    size_t pos = 0;
    // Only the first character may be a sign; in "+-1" the "-" ends the scan with no digits, so
    // the result is nothing.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        if (s[0] == '-') number += '-';
        pos = 1;
    }
    size_t digits = 0, points = 0;
    for (; pos < s.size() && (is_digit(s[pos]) || s[pos] == '.'); ++pos) {
        (s[pos] == '.' ? points : digits)++;
        number += s[pos];
    }
    // ".5" has one digit and passes; "-" and "dB" have none, and "1.2.3" has two points.
    if (digits == 0 || points > 1) return std::nullopt;
    float value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::fixed);
    // A 60-digit number is beyond float range: from_chars reports an error or the value is not
    // finite, and either way it is rejected.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> nul_text(std::span<const uint8_t> bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // When there is no 0 byte, find gives npos and the whole span is kept.
    raw = raw.substr(0, raw.find('\0'));
    auto text = std::string(utf8::trim(utf8::decode_lossy(raw)));
    if (text.empty()) return std::nullopt;
    return text;
}

void apply_extra_tag(MediaTags& tags, std::string_view key_text, std::string_view value_text) {
    // Trimming and uppercasing let " REPLAYGAIN_ALBUM_GAIN " and "itunpgap" match; an all-blank
    // key does nothing.
    const std::string key = ascii_upper(utf8::trim(key_text));
    if (key.empty()) return;
    const std::string_view value = utf8::trim(value_text);
    if (key == "REPLAYGAIN_TRACK_GAIN") {
        // ReplayGain and R128 write the same field, and whichever parses first wins; an
        // unparseable value such as "loud" leaves the field empty for a later key.
        if (!tags.track_lufs) tags.track_lufs = lufs_from_gain(-18.0f, parse_gain(value));
    } else if (key == "REPLAYGAIN_ALBUM_GAIN") {
        if (!tags.album_lufs) tags.album_lufs = lufs_from_gain(-18.0f, parse_gain(value));
    } else if (key == "REPLAYGAIN_TRACK_PEAK") {
        set_once(tags.track_peak, positive(parse_gain(value)));
    } else if (key == "REPLAYGAIN_ALBUM_PEAK") {
        set_once(tags.album_peak, positive(parse_gain(value)));
    } else if (key == "R128_TRACK_GAIN") {
        if (!tags.track_lufs) tags.track_lufs = lufs_from_r128(value);
    } else if (key == "R128_ALBUM_GAIN") {
        if (!tags.album_lufs) tags.album_lufs = lufs_from_r128(value);
    } else if (is_gapless_key(key)) {
        // Only a yes value is ever written, so a later "0" never clears a gapless flag set
        // earlier.
        if (is_yes(value)) tags.gapless = true;
    }
}

}  // namespace slx::tags

/*
 * Builds the short texts beside library rows: durations from microseconds, day labels and times of
 * day from second timestamps, play counts, a video's size and codecs, and a path's last part. The
 * current time comes from the library's clock_secs, clamped into int64_t, and both it and stored
 * times are moved into local time by a saturating add of utc_offset, so extreme values stay at the
 * ends of the range instead of wrapping. Days are taken with a flooring division, so instants
 * before the epoch land on the earlier day, and civil_from_days turns a day index into a calendar
 * date.
 */
#include "ui/library/labels.hpp"

#include <array>
#include <cstdio>

#include "core/arith.hpp"
#include "library/library.hpp"
#include "ui/library/lib_ui.hpp"

namespace slx::lib_ui {

namespace {

constexpr int64_t day_secs = 86'400;

int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    // Division truncates toward zero, so the quotient steps down when there is a remainder and the
    // signs differ: -1 over 86400 gives day -1, not day 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t now_of(const Library& lib) {
    // clock_secs is unsigned; values above INT64_MAX clamp to it rather than turning negative.
    return lib.clock_secs > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(lib.clock_secs);
}

// Seconds in local time; a stored time at either end of the range stays there.
int64_t local(const Library& lib, int64_t t) { return sat_add<int64_t>(t, lib.utc_offset); }

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date, by eras of 400 years.
CivilDate civil_from_days(int64_t z) {
    // The shift makes each year start in March (mp 0 is March), so a leap day ends its year; that
    // is why January and February add one to the year below.
    z += 719'468;
    const int64_t era = floor_div(z, 146'097);
    const int64_t doe = z - era * 146'097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

std::string plays_text(uint32_t count) { return std::to_string(count) + (count == 1 ? " play" : " plays"); }

// Two digits with a leading zero.
std::string two_digits(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string format_duration(int64_t us) {
    if (us <= 0) return "--:--";
    const int64_t h = us / 3'600'000'000;
    // Hours are never wrapped, so 36'000'000'000 µs gives 10:00:00; minutes and seconds are the
    // remainders.
    const int64_t m = (us / 60'000'000) % 60;
    const int64_t s = (us / 1'000'000) % 60;
    if (us >= 3'600'000'000) return std::to_string(h) + ":" + two_digits(m) + ":" + two_digits(s);
    return std::to_string(m) + ":" + two_digits(s);
}

std::string day_label(const Library& lib, int64_t t) {
    const int64_t now = now_of(lib);
    // A time of 0 or below, or a clock of 0 or below, counts as unknown.
    if (t < 1 || now < 1) return "Earlier";
    const int64_t today = floor_div(local(lib, now), day_secs);
    const int64_t day = floor_div(local(lib, t), day_secs);
    // sat_sub keeps the difference from overflowing when a day index sits at an end of the range;
    // a future time gives a count below 1, which reads as Today.
    const int64_t days = sat_sub(today, day);
    if (days < 1) return "Today";
    if (days == 1) return "Yesterday";
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilDate date = civil_from_days(day);
    return std::to_string(date.day) + " " + months[date.month - 1] + " " + std::to_string(date.year);
}

std::optional<std::string> play_stats_text(const LibUi& state, const std::map<uint64_t, HistoryInfo>& history_info,
                                           uint64_t row, uint32_t id, const Library& lib) {
    if (const auto it = history_info.find(row); it != history_info.end()) {
        const auto t = static_cast<int64_t>(it->second.played_at);
        std::string count = plays_text(it->second.plays);
        if (t < 1 || now_of(lib) < 1) return count;
        // % keeps the sign of its left side, so a local time before the epoch gives a negative
        // remainder, moved back into 0 to 86399 below.
        int64_t u = local(lib, t) % day_secs;
        if (u < 0) u += day_secs;
        return two_digits(u / 3600) + ":" + two_digits((u % 3600) / 60) + " · " + count;
    }
    const bool by_plays = (state.section == LibSection::Tracks &&
                           (state.sort_key == SortMode::Plays || state.sort_key == SortMode::LastPlayed)) ||
                          (state.section == LibSection::Videos && static_cast<uint8_t>(state.video_order) >= 3);
    if (!by_plays) return std::nullopt;
    const uint32_t count = lib.play_count(id);
    if (count == 0) return "Not played";
    std::string text = plays_text(count);
    if (const std::optional<PlayStats> stats = lib.play_stats_of(id)) {
        std::string day = day_label(lib, stats->last_played);
        // The day is lowercased to read mid-line; when it is "earlier" it is dropped and the count
        // stands alone.
        for (char& c : day)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (day != "earlier") text += " · " + day;
    }
    return text;
}

std::string video_details(const VideoEntry& video) {
    std::string out;
    // Empty parts are skipped, so no separator is left dangling.
    const auto add = [&](std::string_view part) {
        if (part.empty()) return;
        if (!out.empty()) out += " · ";
        out += part;
    };
    if (video.width > 0 && video.height > 0) add(std::to_string(video.width) + "x" + std::to_string(video.height));
    add(video.video_codec);
    add(video.audio_codec);
    return out;
}

std::string file_name(std::string_view path) {
    // A trailing slash gives an empty name; a path without a slash comes back whole.
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace slx::lib_ui

/*
 * Formats the scripted run's report as JSON with one key per line. format_report fills an ordered
 * table of keys and already formatted values, then joins it with two-space indents and commas. The
 * table's 40 entries plus the two braces make the 42 lines. The helpers format the values: fixed
 * for decimals, json_string and string_list for strings and arrays, and clock_figures for the
 * ratio and span taken from the two clock samples.
 */
#include <cstdio>

#include "core/utf8.hpp"
#include "desktop/script.hpp"
#include "host/build_info.hpp"

namespace slx::script {
namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    // Rounds to the given decimals: fixed(1.23456, 3) gives "1.235".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string_view boolean(bool value) { return value ? "true" : "false"; }

// Adds quotes without escaping, unlike json_string.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string string_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += json_string(texts[i]);
    }
    return out + "]";
}

// The clock figures: how fast the position moved against the wall clock.
std::pair<std::string, std::string> clock_figures(const ReportValues& v) {
    // Without both samples the ratio is null and the span reads "0.000".
    if (!v.first_sample || !v.last_sample) return {"null", fixed(0, 3)};
    const double span = v.last_sample->elapsed_secs - v.first_sample->elapsed_secs;
    std::string ratio = "null";
    // Spans under a second give a null ratio. Example: samples (2.0 s, 1,000,000 us) and (12.0 s,
    // 11,000,000 us) give moved 10, span 10, ratio "1.0000".
    if (span >= 1.0) {
        const double moved = static_cast<double>(v.last_sample->position_us - v.first_sample->position_us) / 1e6;
        ratio = fixed(moved / span, 4);
    }
    return {ratio, fixed(span, 3)};
}

}  // namespace

std::string_view state_name(uint8_t state) {
    static constexpr std::string_view names[] = {"Idle",    "Opening", "Paused", "Buffering",
                                                 "Playing", "Ended",   "Failed"};
    // Out-of-range numbers print as "Idle".
    return state < std::size(names) ? names[state] : names[0];
}

std::string json_string(std::string_view text) {
    // Paths and tag bytes need not be UTF-8.
    const std::string valid = utf8::is_valid(text) ? std::string(text) : utf8::decode_lossy(text);
    std::string out = "\"";
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else out += c;
    }
    out += '"';
    return out;
}

std::string format_report(const ReportValues& v) {
    const auto [ratio, span] = clock_figures(v);
    const std::pair<std::string_view, std::string> lines[] = {
        {"version", quoted(build::version)},
        {"state", quoted(state_name(v.state))},
        {"saw_playing", std::string(boolean(v.saw_playing))},
        {"saw_ended", std::string(boolean(v.saw_ended))},
        {"position_ms", std::to_string(v.position_us / 1000)},
        {"max_position_ms", std::to_string(v.max_position_us / 1000)},
        {"duration_ms", v.duration_us ? std::to_string(*v.duration_us / 1000) : "-1"},
        {"clock_ratio", ratio},
        {"clock_span_s", span},
        {"title", json_string(v.title)},
        {"artist", json_string(v.artist)},
        {"queue_len", std::to_string(v.queue_len)},
        {"video_frames", std::to_string(v.video_frames)},
        {"video_size", "[" + std::to_string(v.video_width) + ", " + std::to_string(v.video_height) + "]"},
        {"frames_presented", std::to_string(v.frames_presented)},
        {"window", "[" + std::to_string(v.window_width) + ", " + std::to_string(v.window_height) + ", " +
                       fixed(v.window_scale, 2) + "]"},
        {"audio_backend", json_string(v.audio_backend)},
        {"audio_frames_written", std::to_string(v.audio_frames_written)},
        {"audio_frames_played", std::to_string(v.audio_frames_played)},
        {"audio_failed", std::string(boolean(v.audio_failed))},
        {"media_controls", std::string(boolean(v.media_controls))},
        {"mode", quoted(v.library_mode ? "library" : "player")},
        {"fullscreen", std::string(boolean(v.fullscreen))},
        {"library_tracks", std::to_string(v.library_tracks)},
        {"library_albums", std::to_string(v.library_albums)},
        {"library_videos", std::to_string(v.library_videos)},
        {"library_playable_tracks", std::to_string(v.library_playable_tracks)},
        {"library_playable_videos", std::to_string(v.library_playable_videos)},
        {"library_roots_connected", std::to_string(v.library_roots_connected)},
        {"library_roots", string_list(v.library_roots)},
        {"dialog", v.dialog ? json_string(*v.dialog) : "null"},
        {"dialog_labels", string_list(v.dialog_labels)},
        {"first_run", std::string(boolean(v.first_run))},
        {"crossfade", std::string(boolean(v.crossfade))},
        {"crossfade_secs", std::to_string(v.crossfade_secs)},
        {"auto_level", std::string(boolean(v.auto_level))},
        {"target_lufs", std::to_string(v.target_lufs)},
        {"level_mode", quoted(v.album_level ? "album" : "track")},
        {"up_next", string_list(v.up_next)},
        {"played", string_list(v.played)},
    };
    std::string out = "{\n";
    for (size_t i = 0; i < std::size(lines); ++i) {
        out += "  \"";
        out += lines[i].first;
        out += "\": ";
        out += lines[i].second;
        // Every line but the last takes a comma, as JSON requires.
        out += i + 1 < std::size(lines) ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

}  // namespace slx::script

#pragma once

#include <charconv>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "demux/demuxer.hpp"

namespace slx::probe {

// Exit statuses of the tool.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// Opens a media file; on failure prints the reason and answers nothing.
std::optional<Demuxer> open_media(const std::string& path);

// The first track of the kind, or null.
const TrackInfo* first_track(const Demuxer& demuxer, TrackKind kind);

// Decodes the first audio track of a media file and hands every chunk to
// `use`, in order. Answers the track, or prints the failure and answers nothing.
std::optional<TrackInfo> decode_first_audio_track(const std::string& path,
                                                  const std::function<void(const AudioChunk&)>& use);

// The whole of `text` as a decimal number.
template <class T>
std::optional<T> parse_number(const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Prints "slx-probe: " and the message on standard error; answers exit_failure.
int fail(const std::string& message);

// Prints "slx-probe: warning: " and the message on standard error.
void warn(const std::string& message);

// Prints "slx-probe: " and the message and the usage; answers exit_usage.
int fail_usage(const std::string& message);

// Reads "FILE [--track ID]" for `command`, and "[--seek US]" too where `seek_to` is given;
// answers exit_ok, or prints the usage and answers exit_usage.
int parse_file_and_track(std::span<const std::string> args, const std::string& command,
                         std::optional<std::string>& path, std::optional<uint32_t>& only_track,
                         std::optional<int64_t>* seek_to = nullptr);

int run_tracks(std::span<const std::string> args);
int run_packets(std::span<const std::string> args);
int run_loudness(std::span<const std::string> args);
int run_decode_audio(std::span<const std::string> args);
int run_analyze(std::span<const std::string> args);
int run_decode_video(std::span<const std::string> args);
int run_cues(std::span<const std::string> args);
int run_play(std::span<const std::string> args);
int run_library_check(std::span<const std::string> args);
int run_library_churn(std::span<const std::string> args);
int run_library_scan(std::span<const std::string> args);
int run_library_albums(std::span<const std::string> args);
int run_write_tags(std::span<const std::string> args);

}  // namespace slx::probe

/*
 * Shared helpers for the probe commands: prefixed messages to standard error that also answer exit
 * statuses, parsing of the common FILE, --track and --seek arguments, picking a track by kind, and
 * opening a file as a demuxer. packets parses with parse_file_and_track and then calls open_media.
 * open_media reports its own error, so a caller seeing an empty answer only returns exit_failure.
 * fail and fail_usage return the status to hand back, so callers can write return fail(...) in one
 * step.
 */
#include <cstdio>

#include "../common/audio_track.hpp"
#include "commands.hpp"

namespace slx::probe {

// Prints the message with the tool prefix and answers exit_failure, so the caller can return the
// result directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "slx-probe: %s\n", message.c_str());
    return exit_failure;
}

void warn(const std::string& message) { std::fprintf(stderr, "slx-probe: warning: %s\n", message.c_str()); }

// Prints the reason followed by the usage lines of every command, then answers exit_usage.
int fail_usage(const std::string& message) {
    std::fprintf(stderr,
                 "slx-probe: %s\n"
                 "usage: slx-probe tracks FILE\n"
                 "       slx-probe packets FILE [--track ID] [--seek US]\n"
                 "       slx-probe loudness FILE\n"
                 "       slx-probe decode-audio FILE\n"
                 "       slx-probe analyze FILE | --bands RATE\n"
                 "       slx-probe decode-video FILE [--inline] [--threads N] [--hardware]\n"
                 "       slx-probe cues FILE [--track ID]\n"
                 "       slx-probe play [--rate HZ] [--crossfade S] [--speed X] [--seek MS] [--trace] FILE...\n"
                 "       slx-probe library-check --data-dir DIR\n"
                 "       slx-probe library-churn --data-dir DIR --seed N [--rounds N]\n"
                 "       slx-probe library-scan DIR... --data-dir DIR\n"
                 "       slx-probe library-albums --data-dir DIR\n"
                 "       slx-probe write-tags IN OUT [--set FIELD=VALUE]... [--clear FIELD]... [--cover PICTURE]\n",
                 message.c_str());
    return exit_usage;
}

// Fills path and only_track from args, and also accepts --seek only when seek_to is non-null. The
// first other word becomes the FILE, and a second one is refused. Answers exit_ok or the usage
// status, and leaves the outputs partly filled on failure. For example, ["a.mkv", "--track", "2"]
// yields path a.mkv and only_track 2.
int parse_file_and_track(std::span<const std::string> args, const std::string& command,
                         std::optional<std::string>& path, std::optional<uint32_t>& only_track,
                         std::optional<int64_t>* seek_to) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--track") {
            // Moves past the option to its value; reaching the end means the value is missing.
            if (++i == args.size()) return fail_usage("--track needs an ID");
            only_track = parse_number<uint32_t>(args[i]);
            if (!only_track) return fail_usage("--track needs a number");
        } else if (seek_to && args[i] == "--seek") {
            if (++i == args.size()) return fail_usage("--seek needs a time in microseconds");
            *seek_to = parse_number<int64_t>(args[i]);
            if (!*seek_to) return fail_usage("--seek needs a number");
        } else if (!path) {
            path = args[i];
        } else {
            return fail_usage(command + " takes one FILE");
        }
    }
    if (!path) return fail_usage(command + " takes one FILE");
    return exit_ok;
}

// Answers the first track of the kind in track order, or null when there is none.
const TrackInfo* first_track(const Demuxer& demuxer, TrackKind kind) {
    for (const auto& t : demuxer.tracks()) {
        if (t.kind == kind) return &t;
    }
    return nullptr;
}

// Reports the open error itself, so an empty answer needs no further message from the caller.
std::optional<Demuxer> open_media(const std::string& path) {
    auto demuxer = tools::open_demuxer(path);
    if (!demuxer) {
        fail(demuxer.error());
        return std::nullopt;
    }
    return std::move(*demuxer);
}

}  // namespace slx::probe

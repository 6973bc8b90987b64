// slx-probe packets FILE [--track ID] [--seek US]: one CSV line per packet in
// read order, track,pts_us,duration_us,size,key; with --seek, from where a
// seek to US microseconds lands.

#include <charconv>
#include <cstdio>
#include <optional>

#include "commands.hpp"

namespace slx::probe {

namespace {

// The whole of `text` as a decimal number.
template <class T>
std::optional<T> whole_number(const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int run_packets(std::span<const std::string> args) {
    std::optional<uint32_t> only_track;
    std::optional<int64_t> seek_to;
    std::optional<std::string> path;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--track") {
            if (++i == args.size()) return fail_usage("--track needs an ID");
            only_track = whole_number<uint32_t>(args[i]);
            if (!only_track) return fail_usage("--track needs a number");
        } else if (args[i] == "--seek") {
            if (++i == args.size()) return fail_usage("--seek needs a time in microseconds");
            seek_to = whole_number<int64_t>(args[i]);
            if (!seek_to) return fail_usage("--seek needs a number");
        } else if (!path) {
            path = args[i];
        } else {
            return fail_usage("packets takes one FILE");
        }
    }
    if (!path) return fail_usage("packets takes one FILE");
    auto demuxer = open_media(*path);
    if (!demuxer) return exit_failure;
    if (seek_to) {
        if (auto reached = demuxer->seek(*seek_to); !reached) return fail(reached.error().to_string());
    }

    for (;;) {
        auto packet = demuxer->read_packet();
        if (!packet) return fail(packet.error().to_string());
        if (!*packet) break;
        const Packet& p = **packet;
        if (only_track && p.track_id != *only_track) continue;
        std::printf("%u,%lld,%lld,%zu,%d\n", p.track_id, static_cast<long long>(p.pts),
                    static_cast<long long>(p.duration), p.data.size(), p.key_frame ? 1 : 0);
    }
    return exit_ok;
}

}  // namespace slx::probe

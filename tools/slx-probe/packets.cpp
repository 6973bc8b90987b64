// slx-probe packets FILE [--track ID] [--seek US]: one CSV line per packet in
// read order, track,pts_us,duration_us,size,key; with --seek, from where a
// seek to US microseconds lands.

#include <cstdio>
#include <optional>

#include "commands.hpp"

namespace slx::probe {

int run_packets(std::span<const std::string> args) {
    std::optional<uint32_t> only_track;
    std::optional<int64_t> seek_to;
    std::optional<std::string> path;
    if (const int status = parse_file_and_track(args, "packets", path, only_track, &seek_to); status != exit_ok)
        return status;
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

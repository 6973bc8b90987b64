// slx-probe packets FILE [--track ID]: one CSV line per packet in read order,
// track,pts_us,duration_us,size,key.

#include <charconv>
#include <cstdio>

#include "commands.hpp"

namespace slx::probe {

int run_packets(std::span<const std::string> args) {
    std::optional<uint32_t> only_track;
    std::optional<std::string> path;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--track") {
            if (++i == args.size()) return fail_usage("--track needs an ID");
            uint32_t id = 0;
            const auto& v = args[i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
            if (ec != std::errc{} || end != v.data() + v.size()) return fail_usage("--track needs a number");
            only_track = id;
        } else if (!path) {
            path = args[i];
        } else {
            return fail_usage("packets takes one FILE");
        }
    }
    if (!path) return fail_usage("packets takes one FILE");
    auto demuxer = open_media(*path);
    if (!demuxer) return exit_failure;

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

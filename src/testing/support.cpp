/*
 * Opens demuxers over bytes held in memory and drains a demuxer into a list of packets.
 */
#include "testing/support.hpp"

namespace slx::test {

MediaResult<Demuxer> open_bytes(std::vector<uint8_t> bytes, bool fast_open) {
    return Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), fast_open);
}

MediaResult<std::vector<Packet>> read_all_packets(Demuxer& demuxer) {
    std::vector<Packet> packets;
    for (;;) {
        auto packet = demuxer.read_packet();
        // The first error discards every packet read so far; an empty optional marks the stream's
        // end.
        if (!packet) return std::unexpected(std::move(packet.error()));
        if (!*packet) return packets;
        packets.push_back(std::move(**packet));
    }
}

}  // namespace slx::test

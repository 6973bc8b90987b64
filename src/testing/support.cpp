#include "testing/support.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace slx::test {

std::string testdata(std::string_view relative) {
    const char* dir = std::getenv("SLX_TESTDATA_DIR");
    return std::string(dir ? dir : SLX_TESTDATA_DIR) + "/" + std::string(relative);
}

std::vector<uint8_t> read_testdata(std::string_view relative) {
    std::ifstream in(testdata(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> read_testdata_lines(std::string_view relative) {
    std::ifstream in(testdata(relative));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

MediaResult<Demuxer> open_bytes(std::vector<uint8_t> bytes, bool fast_open) {
    return Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), fast_open);
}

MediaResult<std::vector<Packet>> read_all_packets(Demuxer& demuxer) {
    std::vector<Packet> packets;
    for (;;) {
        auto packet = demuxer.read_packet();
        if (!packet) return std::unexpected(std::move(packet.error()));
        if (!*packet) return packets;
        packets.push_back(std::move(**packet));
    }
}

}  // namespace slx::test

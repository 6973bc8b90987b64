#pragma once

// Cuts raw audio streams into packets for decoder tests and benchmarks, so
// decoders can be checked against fixtures before any container reader reads
// them. Each splitter stops at the first byte that does not fit its format.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace slx::test {

using PacketList = std::vector<std::vector<uint8_t>>;

// The packets of the first logical stream of an Ogg file, headers included.
PacketList ogg_packets(std::span<const uint8_t> file);

// The frames of an ADTS AAC stream, each with its header.
PacketList adts_frames(std::span<const uint8_t> stream);

// The frames of an MPEG audio stream (layers 1 to 3) without tags.
PacketList mpeg_audio_frames(std::span<const uint8_t> stream);

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace slx::test

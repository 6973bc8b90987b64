#pragma once

// Compressed audio streams cut into packets for decoder tests and benchmarks,
// so decoders can be checked against fixtures without a container reader.
// Each splitter stops at the first byte that does not fit its format.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/media_types.hpp"

namespace slx::test {

using PacketList = std::vector<std::vector<uint8_t>>;

// The packets of the first logical stream of an Ogg file, headers included.
PacketList ogg_packets(std::span<const uint8_t> file);

// The frames of an ADTS AAC stream, each with its header.
PacketList adts_frames(std::span<const uint8_t> stream);

// The frames of an MPEG audio stream (layers 1 to 3) without tags.
PacketList mpeg_audio_frames(std::span<const uint8_t> stream);

// Raw PCM cut into packets of `packet_bytes` (the last one may be shorter).
PacketList fixed_packets(std::span<const uint8_t> bytes, size_t packet_bytes);

// A stream as a container reader would hand it over: the track (its audio
// parameters as the stream's own headers give them), the header packets of
// an Ogg stream, and the audio packets.
struct AudioStream {
    TrackInfo track;
    PacketList headers;
    PacketList packets;
};

// By the file's extension: "aac" (ADTS), "mp3" and "mp2", "oga", "ogg" and
// "opus" (FLAC, Vorbis or Opus in Ogg). Anything else gives no packets.
AudioStream audio_stream(std::string_view extension, std::span<const uint8_t> file);

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace slx::test

#pragma once

// What the decoder tests share: fixtures, reference hashes and decoding a
// whole packet list.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/audio_decoder.hpp"
#include "testing/audio_streams.hpp"
#include "testing/hash.hpp"
#include "testing/support.hpp"

namespace slx::test {

inline std::vector<uint8_t> fixture(const std::string& name) { return read_file(testdata("codec_audio/" + name)); }

// The SHA-256 of what ffmpeg decodes from a fixture, from the list make.sh writes.
inline std::string reference_sha256(const std::string& name) {
    std::ifstream in(testdata("codec_audio/sha256.txt"));
    std::string hash, file;
    while (in >> hash >> file)
        if (file == name) return hash;
    return "no reference for " + name;
}

// The SHA-256 of samples as they are written out: little-endian f32.
inline std::string sha256_hex(const std::vector<float>& samples) {
    return sha256_hex({reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * sizeof(float)});
}

// A fixture of this folder as a container reader would hand it over. Raw
// PCM fixtures hold 6 channels at 48 kHz and come in 100-frame packets.
inline AudioStream stream(const std::string& name) {
    const auto ext = name.substr(name.rfind('.') + 1);
    if (!name.starts_with("pcm-")) return audio_stream(ext, fixture(name));
    AudioStream s;
    s.track = TrackInfo::new_audio("pcm_" + ext, {}, 48000, 6, std::nullopt);
    const size_t bytes_per_sample = ext == "u8" ? 1 : std::stoul(ext.substr(1, 2)) / 8;
    s.packets = fixed_packets(fixture(name), 100 * 6 * bytes_per_sample);
    return s;
}

struct Decoded {
    std::vector<float> samples;      // every chunk, joined
    std::vector<AudioChunk> chunks;  // as they came
    std::vector<MediaError> errors;  // one per failed call
};

// Decodes every packet and takes every chunk after each, as the player does.
// Packet n gets pts n * 1000 unless `pts` says otherwise.
inline Decoded decode_all(AudioDecoder& decoder, const PacketList& packets, std::vector<int64_t> pts = {}) {
    Decoded out;
    for (size_t i = 0; i < packets.size(); ++i) {
        Packet packet;
        packet.data = packets[i];
        packet.pts = i < pts.size() ? pts[i] : static_cast<int64_t>(i) * 1000;
        packet.track_id = 1;
        packet.key_frame = true;
        if (auto decoded = decoder.decode(packet); !decoded) out.errors.push_back(decoded.error());
        for (;;) {
            auto chunk = decoder.next_chunk();
            if (!chunk) {
                out.errors.push_back(chunk.error());
                break;
            }
            if (!*chunk) break;
            out.samples.insert(out.samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
            out.chunks.push_back(std::move(**chunk));
        }
    }
    return out;
}

}  // namespace slx::test

#pragma once

// What the decoder tests share: fixtures, reference hashes and decoding a
// whole packet list.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec_audio/inband_header_decoder.hpp"
#include "core/audio_decoder.hpp"
#include "testing/packet_split.hpp"
#include "testing/support.hpp"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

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

inline std::string sha256_hex(const std::vector<float>& samples) {
    AVSHA* sha = av_sha_alloc();
    av_sha_init(sha, 256);
    av_sha_update(sha, reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * sizeof(float));
    uint8_t digest[32];
    av_sha_final(sha, digest);
    av_free(sha);
    std::ostringstream hex;
    for (uint8_t byte : digest) hex << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
    return hex.str();
}

// A fixture as a container reader would hand it over: the track and its audio packets.
struct Stream {
    TrackInfo track;
    PacketList headers;  // in-band header packets of an Ogg stream
    PacketList packets;
};

inline Stream ogg_stream(const std::string& name) {
    PacketList all = ogg_packets(fixture(name));
    Stream s;
    if (all.empty()) return s;
    const auto& first = all.front();
    size_t header_count = 0;
    if (first.size() >= 51 && first[0] == 0x7F) {  // FLAC mapping: 0x7F "FLAC", then the count of more headers
        header_count = 1 + size_t((first[7] << 8) | first[8]);
        const uint32_t rate = (uint32_t{first[27]} << 12) | (uint32_t{first[28]} << 4) | (first[29] >> 4);
        s.track = TrackInfo::new_audio("flac", {first.begin() + 9, first.begin() + 51}, rate,
                                       uint16_t(((first[29] >> 1) & 7) + 1), std::nullopt);
    } else if (first.size() >= 19 && first[0] == 'O') {  // OpusHead, OpusTags
        header_count = 2;
        s.track = TrackInfo::new_audio("opus", first, 48000, first[9], std::nullopt);
    } else if (first.size() >= 30) {  // Vorbis identification, comment, setup
        header_count = 3;
        const uint32_t rate = first[12] | (first[13] << 8) | (first[14] << 16) | (uint32_t{first[15]} << 24);
        s.track = TrackInfo::new_audio("vorbis", chain::vorbis_extradata(std::span(all).first(3)), rate, first[11],
                                       std::nullopt);
    }
    header_count = std::min(header_count, all.size());
    s.headers.assign(all.begin(), all.begin() + ptrdiff_t(header_count));
    s.packets.assign(all.begin() + ptrdiff_t(header_count), all.end());
    return s;
}

// Any fixture of this folder, by its name.
inline Stream stream(const std::string& name) {
    const auto ext = name.substr(name.rfind('.') + 1);
    if (ext == "oga" || ext == "ogg" || ext == "opus") return ogg_stream(name);
    Stream s;
    if (ext == "aac") {
        s.packets = adts_frames(fixture(name));
        s.track = TrackInfo::new_audio("aac", {}, 0, 0, std::nullopt);
    } else if (ext == "mp3" || ext == "mp2") {
        s.packets = mpeg_audio_frames(fixture(name));
        s.track = TrackInfo::new_audio(ext, {}, 44100, 2, std::nullopt);
    } else {  // raw PCM: 6 channels at 48 kHz, in 100-frame packets
        s.track = TrackInfo::new_audio("pcm_" + ext, {}, 48000, 6, std::nullopt);
        const auto bytes = fixture(name);
        const size_t step = 100 * 6 * (ext == "u8" ? 1 : std::stoul(ext.substr(1, 2)) / 8);
        for (size_t at = 0; at < bytes.size(); at += step)
            s.packets.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(std::min(at + step, bytes.size())));
    }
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

/*
 * Hands out decoded audio chunks one at a time from the shared queue. Each pop lowers buffered_us
 * by the chunk's length. When the audio track states an end, chunks that start at or after it are
 * dropped and a chunk running past it is trimmed.
 */
#include "player/session_shared.hpp"

#include <algorithm>

#include "core/arith.hpp"

namespace slx {

int64_t chunk_duration_us(const AudioChunk& chunk) {
    const uint32_t rate = std::max<uint32_t>(chunk.sample_rate, 1);
    // The frame count times a million is formed in 128 bits before dividing, so it cannot
    // overflow; a rate of 0 counts as 1. For example, 4,800 frames at 48,000 Hz give 100,000 us.
    return sat_i64(static_cast<__int128>(chunk_frames(chunk)) * 1'000'000 / rate);
}

std::optional<AudioChunk> SessionShared::pop_pcm() {
    while (!pcm.empty()) {
        AudioChunk chunk = std::move(pcm.front());
        pcm.pop_front();
        const size_t frames = chunk_frames(chunk);
        buffered_us = sat_sub(buffered_us, chunk_duration_us(chunk));
        if (audio_track && audio_track->duration) {
            const int64_t end = *audio_track->duration;
            // buffered_us has already been lowered, so a dropped chunk still leaves the running
            // total correct.
            if (chunk.pts >= end) continue;
            // Rounded to the nearest frame: the ends the readers give are whole
            // microseconds, so truncating would lose the last real frame.
            const __int128 keep = ((static_cast<__int128>(end) - chunk.pts) * chunk.sample_rate + 500'000) / 1'000'000;
            if (keep < static_cast<__int128>(frames)) {
                chunk.samples.resize(static_cast<size_t>(keep) * std::max<uint16_t>(chunk.channels, 1));
                if (chunk.samples.empty()) continue;
            }
        }
        return chunk;
    }
    return std::nullopt;
}

}  // namespace slx

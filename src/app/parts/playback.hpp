#pragma once

// What plays: the session and the queue it plays from, with the A-B loop, the
// volume, the speed and the audio settings the session copies. The App owns
// one and its commands change it.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/decoder_factory.hpp"
#include "player/audio_settings.hpp"
#include "player/playlist.hpp"
#include "player/session.hpp"

namespace slx {

struct Playback {
    std::optional<Session> session;
    // Makes the decoders of every session.
    std::shared_ptr<DecoderFactory> factory;
    PlayQueue queue;
    // The queue entry whose jobs the session prepared as its next item.
    std::optional<uint32_t> next_entry;
    std::optional<int64_t> loop_a;
    std::optional<int64_t> loop_b;
    float volume = 1.0f;
    bool muted = false;
    double speed = 1.0;
    AudioSettings audio_settings;
};

}  // namespace slx

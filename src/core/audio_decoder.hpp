#pragma once

#include <optional>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx {

// Every audio decoder: push one packet, then pull chunks until none is left.
//
//     for (const Packet& packet : packets) {
//         if (auto done = decoder.decode(packet); !done) handle(done.error());
//         for (;;) {
//             auto chunk = decoder.next_chunk();
//             if (!chunk) { handle(chunk.error()); break; }
//             if (!*chunk) break;
//             play(**chunk);
//         }
//     }
//
// Audio decoders run on the caller's thread: an error always concerns the
// packet just given, and a packet's chunks are all queued once decode returns.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    // Decodes one packet and queues the chunks it gives.
    virtual MediaResult<void> decode(const Packet& packet) = 0;
    // The oldest queued chunk; nullopt when the queue is empty.
    virtual MediaResult<std::optional<AudioChunk>> next_chunk() = 0;
    // Drops queued chunks and restarts from a clean state (after a seek).
    virtual void reset() = 0;
};

}  // namespace slx

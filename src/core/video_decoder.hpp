#pragma once

#include <cstddef>
#include <optional>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx {

// Every video decoder, software or hardware. The loop that drives one:
//
//     for (const Packet& packet : packets) {
//         if (auto sent = decoder.send_packet(packet); !sent) handle(sent.error());
//         while (auto frame = decoder.receive_frame()) show(*frame);
//     }
//     decoder.drain();
//     for (;;) {
//         const bool busy = decoder.queued() > 0;  // asked first, so no late frame is missed
//         if (auto frame = decoder.receive_frame()) show(*frame);
//         else if (!busy) break;
//     }
//
// A decoder on a worker thread answers at once: its frames arrive later, so
// receive_frame may answer nothing while queued() > 0, and an error met on
// the worker comes back from a later send_packet.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;

    // Unsupported means this decoder cannot decode the stream at all; other
    // errors concern one packet: this one, or an earlier one when the decoder
    // runs on a worker thread.
    virtual MediaResult<void> send_packet(const Packet& packet) = 0;
    // The oldest decoded frame in output order, or nullopt: none is ready yet
    // (more may come while queued() > 0), or none is left.
    virtual std::optional<VideoFrame> receive_frame() = 0;
    // Drops queued frames and all reference state (after a seek).
    virtual void reset() = 0;
    // End of stream: finishes pending pictures so receive_frame can hand them out.
    virtual MediaResult<void> drain() = 0;
    // Work still held on worker threads; 0 for decoders that run on the caller's thread.
    virtual size_t queued() const = 0;
};

}  // namespace slx

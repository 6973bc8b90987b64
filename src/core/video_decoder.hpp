#pragma once

#include <cstddef>
#include <optional>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx {

// Every video decoder, software or hardware.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;

    // Unsupported means this decoder cannot decode the stream at all; other
    // errors concern the one packet.
    virtual MediaResult<void> send_packet(const Packet& packet) = 0;
    // The oldest decoded frame in output order, or nullopt.
    virtual std::optional<VideoFrame> receive_frame() = 0;
    // Drops queued frames and all reference state (after a seek).
    virtual void reset() = 0;
    // End of stream: finishes pending pictures so receive_frame can hand them out.
    virtual MediaResult<void> drain() = 0;
    // Work still held on worker threads; 0 for decoders that run on the caller's thread.
    virtual size_t queued() const = 0;
};

}  // namespace slx

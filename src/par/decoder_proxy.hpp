#pragma once

// A video decoder that runs on a worker thread of its own, so that decoding
// never blocks the thread that feeds it.

#include <functional>
#include <memory>

#include "core/error.hpp"
#include "core/video_decoder.hpp"

namespace slx::par {

// Makes the real decoder; called once, on the decoder's thread.
using DecoderConstructor = std::move_only_function<MediaResult<std::unique_ptr<VideoDecoder>>()>;

struct ProxyShared;

// Every operation returns at once. Packets and commands queue up for the
// decoder thread; a reset makes everything queued before it invisible.
// A decoding error is answered by the next send_packet or drain after the
// thread met it, once, with its kind intact. A decoder that could not be made answers
// every send_packet with Unsupported.
class WorkerDecoderProxy final : public VideoDecoder {
public:
    explicit WorkerDecoderProxy(std::shared_ptr<ProxyShared> shared) : shared_(std::move(shared)) {}
    // Tells the thread to drop the real decoder and end.
    ~WorkerDecoderProxy() override;

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    // Commands sent and not yet finished by the decoder thread.
    size_t queued() const override;

private:
    std::shared_ptr<ProxyShared> shared_;
};

// Starts the decoder thread, which makes the real decoder with `make`.
std::unique_ptr<VideoDecoder> spawn_decoder_thread(DecoderConstructor make);

}  // namespace slx::par

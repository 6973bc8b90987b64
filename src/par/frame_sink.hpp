#pragma once

// A frame sink: runs a decoder's picture engine (reconstruction, deblocking,
// picture store and output) on a thread of its own, messages in posting
// order, and holds the decoder back when it gets too far ahead. Beside it
// the factory of decoders that work with a sink and a slice executor.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/video_decoder.hpp"
#include "par/slice_executor.hpp"
#include "par/spin_queue.hpp"
#include "par/thread_slots.hpp"

namespace slx::par {

// What the frame sink needs of the decoder's picture engine. A new engine is
// empty; handle carries out one message and may append finished pictures;
// for a DecodePicture message it returns once the picture is reconstructed.
// The sink moves messages and pictures in order without looking inside,
// apart from asking whether a message is a DecodePicture.
template <class E>
concept PictureEngine = std::default_initializable<E> &&
    requires(E& engine, typename E::Message message, const typename E::Message& view,
             std::deque<typename E::Picture>& output) {
    { view.is_decode_picture() } -> std::convertible_to<bool>;
    engine.handle(std::move(message), output);
};

// DecodePicture messages posted and not yet handled before post waits.
inline constexpr size_t max_decode_pictures_ahead = 3;

template <PictureEngine Engine>
struct FrameSinkState {
    using Message = typename Engine::Message;
    using Picture = typename Engine::Picture;

    ThreadSlot thread;
    WaiterSlot waiter;
    SpinQueue<Message> messages;
    SpinQueue<Picture> output;
    std::atomic<size_t> pending{0};
    std::atomic<size_t> decode_pictures{0};
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> ended{0};

    // The sink thread: handles messages strictly in posting order, one at a time.
    void run() {
        thread.set_current();
        Engine engine;
        std::deque<Picture> finished;
        while (!stop.load(std::memory_order_acquire)) {
            std::optional<Message> message = messages.pop();
            if (!message) {
                current_thread()->park();
                continue;
            }
            const bool decode_picture = message->is_decode_picture();
            engine.handle(std::move(*message), finished);
            for (auto& picture : finished) output.push(std::move(picture));
            finished.clear();
            if (decode_picture) decode_pictures.fetch_sub(1, std::memory_order_acq_rel);
            pending.fetch_sub(1, std::memory_order_acq_rel);
            waiter.wake();
        }
        ended.store(1, std::memory_order_release);
        waiter.wake();
    }
};

// Runs the decoder's picture engine on a thread of its own.
template <PictureEngine Engine>
class FrameSink {
public:
    using Message = typename Engine::Message;
    using Picture = typename Engine::Picture;

    explicit FrameSink(std::shared_ptr<FrameSinkState<Engine>> state) : state_(std::move(state)) {}
    FrameSink(FrameSink&&) = default;
    FrameSink& operator=(FrameSink&&) = default;
    // Tells the sink thread to end; it drops the engine.
    ~FrameSink() {
        if (!state_) return;
        state_->stop.store(1, std::memory_order_release);
        state_->thread.wake();
    }

    // A DecodePicture message waits while max_decode_pictures_ahead of them are
    // unhandled; other messages never wait.
    void post(Message message) {
        if (message.is_decode_picture()) {
            state_->waiter.wait_while(
                [&] { return state_->decode_pictures.load(std::memory_order_acquire) >= max_decode_pictures_ahead; });
            state_->decode_pictures.fetch_add(1, std::memory_order_acq_rel);
        }
        state_->pending.fetch_add(1, std::memory_order_acq_rel);
        state_->messages.push(std::move(message));
        state_->thread.wake();
    }

    // Moves every finished picture to the back of `destination`, in order.
    void take_output(std::deque<Picture>& destination) {
        for (auto& picture : state_->output.take_all()) destination.push_back(std::move(picture));
    }

    // Messages posted and not yet handled.
    size_t queued() const { return state_->pending.load(std::memory_order_acquire); }

    // Returns when every posted message has been handled, or the sink thread
    // has ended and will handle no more.
    void wait_idle() {
        state_->waiter.wait_while([&] {
            return state_->pending.load(std::memory_order_acquire) > 0 &&
                   !state_->ended.load(std::memory_order_acquire);
        });
    }

private:
    std::shared_ptr<FrameSinkState<Engine>> state_;
};

// Starts the sink thread, which makes an empty engine.
template <PictureEngine Engine>
FrameSink<Engine> new_frame_sink() {
    auto state = std::make_shared<FrameSinkState<Engine>>();
    spawn_worker([state] { state->run(); });
    return FrameSink<Engine>(std::move(state));
}

// A decoder built with a frame sink and, for slice_threads of at least 1, a
// slice executor with that many threads (with 0 the decoder decodes slices
// on its own thread). The decoder type names its engine and is made by
//   Decoder::create(track, std::optional<FrameSink<Engine>>, std::optional<SliceExecutor>)
// whose answer, a decoder or the error it reports, is passed on unchanged.
template <class Decoder>
MediaResult<std::unique_ptr<VideoDecoder>> new_sliced_decoder(const TrackInfo& track, size_t slice_threads) {
    std::optional<SliceExecutor> executor;
    if (slice_threads >= 1) executor.emplace(new_slice_executor(slice_threads));
    std::optional<FrameSink<typename Decoder::Engine>> sink(new_frame_sink<typename Decoder::Engine>());
    return Decoder::create(track, std::move(sink), std::move(executor));
}

}  // namespace slx::par

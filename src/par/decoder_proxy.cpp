/*
 * Runs a real video decoder entirely on one worker thread while callers only queue commands and
 * collect frames. Each command carries the generation current when it was queued. Reset bumps the
 * generation, takes back queued commands and output, and queues a ResetCommand, so the worker
 * skips stale packets and drains and receive_frame drops stale frames. unfinished counts commands
 * pushed and not yet finished. A single error slot holds the first failure until a send_packet or
 * drain answers it.
 */
#include "par/decoder_proxy.hpp"

#include <algorithm>
#include <mutex>
#include <variant>

#include "core/spin_lock.hpp"
#include "par/spin_queue.hpp"
#include "par/thread_slots.hpp"

namespace slx::par {

// Outside the unnamed namespace: ProxyShared, which the header names, holds them.
struct PacketCommand {
    Packet packet;
    // The generation read at queueing time; the worker skips the command once a reset has moved
    // past it.
    uint64_t generation;
};
struct ResetCommand {
    uint64_t generation;
};
struct DrainCommand {
    uint64_t generation;
};
using ProxyCommand = std::variant<PacketCommand, ResetCommand, DrainCommand>;

struct OutputRecord {
    uint64_t generation;
    VideoFrame frame;
};

namespace {

// The worker polls a busy decoder with waits that double from this value up to longest_idle_park:
// 100, 200, 400, 800, then 1000 microseconds.
constexpr auto first_idle_park = std::chrono::microseconds(100);
constexpr auto longest_idle_park = std::chrono::microseconds(1000);

}  // namespace

struct ProxyShared {
    SpinLock error_lock;
    std::optional<MediaError> error;  // the first decoding error not yet answered
    SpinLock creation_lock;
    std::optional<MediaError> creation_error;
    ThreadSlot worker;
    SpinQueue<ProxyCommand> commands;
    SpinQueue<OutputRecord> output;
    std::atomic<uint64_t> generation{0};
    std::atomic<uint64_t> unfinished{0};
    std::atomic<uint8_t> stop{0};

    void push(ProxyCommand command) {
        // Counting before pushing means the worker's decrement for a command always follows its
        // increment, so unfinished cannot wrap below zero.
        unfinished.fetch_add(1, std::memory_order_acq_rel);
        commands.push(std::move(command));
        worker.wake();
    }

    void finish_one() { unfinished.fetch_sub(1, std::memory_order_acq_rel); }

    bool current(uint64_t g) const { return g == generation.load(std::memory_order_acquire); }
};

namespace {

void move_ready_frames(ProxyShared& shared, VideoDecoder& decoder, uint64_t generation) {
    while (auto frame = decoder.receive_frame()) shared.output.push({generation, std::move(*frame)});
}

// What every later send_packet answers when the decoder could not be made:
// Unsupported, so that a hardware fallback can take over.
MediaError creation_failure(const MediaError& error) {
    if (error.kind() == MediaError::Kind::Unsupported) return error;
    return MediaError::unsupported(error.to_string());
}

void decoder_thread(std::shared_ptr<ProxyShared> shared, DecoderConstructor make) {
    shared->worker.set_current();
    auto made = make();
    if (!made) {
        {
            std::lock_guard lock(shared->creation_lock);
            shared->creation_error = creation_failure(made.error());
        }
        // Commands keep being popped and counted off so queued() still reaches zero; packets
        // queued before creation_error was set are dropped here.
        while (!shared->stop.load(std::memory_order_acquire)) {
            if (shared->commands.pop()) shared->finish_one();
            else current_thread()->park();
        }
        return;
    }
    std::unique_ptr<VideoDecoder> decoder = std::move(*made);
    uint64_t output_generation = shared->generation.load(std::memory_order_acquire);
    auto idle_park = first_idle_park;
    while (!shared->stop.load(std::memory_order_acquire)) {
        auto command = shared->commands.pop();
        if (!command) {
            // While the real decoder reports queued work, frames may finish without a new packet,
            // so the thread polls with a bounded sleep; otherwise it sleeps until push wakes it.
            const bool busy = decoder->queued() > 0;
            move_ready_frames(*shared, *decoder, output_generation);
            if (busy) {
                current_thread()->park_for(idle_park);
                idle_park = std::min(idle_park * 2, longest_idle_park);
            } else {
                current_thread()->park();
            }
            continue;
        }
        idle_park = first_idle_park;
        if (auto* p = std::get_if<PacketCommand>(&*command)) {
            // A packet already inside send_packet when reset runs still completes under its old
            // generation, and receive_frame discards its frames.
            if (shared->current(p->generation)) {
                if (auto r = decoder->send_packet(p->packet); !r) {
                    std::lock_guard lock(shared->error_lock);
                    // Only the first failure is kept until queue_and_answer takes it; later ones
                    // are dropped.
                    if (!shared->error) shared->error = r.error();
                }
                move_ready_frames(*shared, *decoder, p->generation);
                output_generation = p->generation;
            }
        } else if (auto* r = std::get_if<ResetCommand>(&*command)) {
            decoder->reset();
            output_generation = r->generation;
        } else if (auto* d = std::get_if<DrainCommand>(&*command)) {
            if (shared->current(d->generation)) {
                (void)decoder->drain();
                // The real drain's result is discarded; drain answers only the creation error or a
                // pending packet error.
                move_ready_frames(*shared, *decoder, d->generation);
                output_generation = d->generation;
            }
        }
        shared->finish_one();
    }
}

// Queues the command unless the decoder could not be made, then answers the
// creation error or the first decoding error not yet answered.
MediaResult<void> queue_and_answer(ProxyShared& shared, ProxyCommand command) {
    {
        std::lock_guard lock(shared.creation_lock);
        if (shared.creation_error) return std::unexpected(*shared.creation_error);
    }
    shared.push(std::move(command));
    std::optional<MediaError> error;
    {
        std::lock_guard lock(shared.error_lock);
        // Swapping with an empty optional clears the slot, so each error is answered once.
        error.swap(shared.error);
    }
    if (error) return std::unexpected(std::move(*error));
    return {};
}

}  // namespace

WorkerDecoderProxy::~WorkerDecoderProxy() {
    // The worker sees stop on its next loop and returns, and the decoder it owns is destroyed on
    // that thread.
    shared_->stop.store(1, std::memory_order_release);
    shared_->worker.wake();
}

MediaResult<void> WorkerDecoderProxy::send_packet(const Packet& packet) {
    return queue_and_answer(*shared_, PacketCommand{packet, shared_->generation.load(std::memory_order_acquire)});
}

std::optional<VideoFrame> WorkerDecoderProxy::receive_frame() {
    const uint64_t generation = shared_->generation.load(std::memory_order_acquire);
    while (auto record = shared_->output.pop()) {
        if (record->generation == generation) return std::move(record->frame);
    }
    return std::nullopt;
}

void WorkerDecoderProxy::reset() {
    // fetch_add returns the old value, so generation 4 becomes 5 and the ResetCommand carries 5.
    const uint64_t generation = shared_->generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    const auto dropped_commands = shared_->commands.take_all();
    // Commands taken back never reach the worker, so their count is removed here; a command the
    // worker has already popped is still counted off by the worker.
    shared_->unfinished.fetch_sub(dropped_commands.size(), std::memory_order_acq_rel);
    (void)shared_->output.take_all();
    shared_->push(ResetCommand{generation});
}

MediaResult<void> WorkerDecoderProxy::drain() {
    return queue_and_answer(*shared_, DrainCommand{shared_->generation.load(std::memory_order_acquire)});
}

size_t WorkerDecoderProxy::queued() const { return shared_->unfinished.load(std::memory_order_acquire); }

std::unique_ptr<VideoDecoder> spawn_decoder_thread(DecoderConstructor make) {
    auto shared = std::make_shared<ProxyShared>();
    spawn_worker([shared, make = std::move(make)]() mutable { decoder_thread(std::move(shared), std::move(make)); });
    return std::make_unique<WorkerDecoderProxy>(std::move(shared));
}

}  // namespace slx::par

#pragma once

// For the video decoding benchmarks: the process set-up the programs make
// (plane blocks kept in the heap, the worker pool of SLX_BENCH_THREADS
// workers, by default one per processor) and a decode loop that drops frames
// as a player shows and frees them.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "core/picture/plane_copy.hpp"
#include "core/video_decoder.hpp"
#include "par/worker_pool.hpp"

namespace slx::test {

inline void install_bench_pool() {
    static const bool installed = [] {
        keep_plane_blocks_in_heap();
        const char* threads = std::getenv("SLX_BENCH_THREADS");
        const size_t n = threads ? std::strtoul(threads, nullptr, 10) : par::WorkerPool::default_workers();
        par::install_pool(*new par::WorkerPool(n > 0 ? n : 1));
        return true;
    }();
    (void)installed;
}

// Sends every packet, drains and waits until no work is left on worker
// threads. Returns the number of frames; the first refusal goes to error.
inline size_t decode_counting(VideoDecoder& decoder, const std::vector<Packet>& packets,
                              std::optional<MediaError>& error) {
    size_t frames = 0;
    const auto take = [&] {
        while (decoder.receive_frame()) ++frames;
    };
    for (const Packet& packet : packets) {
        if (auto r = decoder.send_packet(packet); !r && !error) error = r.error();
        take();
    }
    (void)decoder.drain();
    while (decoder.queued() > 0) {
        take();
        // Every half millisecond: fine against a run of hundreds, and few
        // enough wake-ups not to take CPU from the decoder on a busy machine.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    take();
    return frames;
}

}  // namespace slx::test

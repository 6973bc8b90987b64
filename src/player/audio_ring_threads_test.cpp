// The ring between two threads: one writer, one reader pulling device periods.
// Built into the ThreadSanitizer run as well.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "player/audio_ring.hpp"
#include "testing/memory_output.hpp"

namespace slx {
namespace {

// Float holds every integer below 2^24 exactly.
float sequence_value(uint64_t n) { return static_cast<float>(n % (1u << 24)); }

TEST(AudioRingThreads, TheReaderSeesThePushedSequenceInOrder) {
    test::MemoryOutput output;  // paused: its own clock takes nothing
    output.open(48'000, 2);
    const std::shared_ptr<AudioRing> ring = output.ring();
    std::atomic<bool> writing{true};
    uint64_t read = 0;
    uint64_t mismatches = 0;

    std::thread reader([&] {
        std::vector<float> period(960);
        for (;;) {
            const bool last_round = !writing.load();
            const size_t got = ring->pull(period);
            for (size_t i = 0; i < got; ++i) {
                if (period[i] != sequence_value(read)) ++mismatches;
                ++read;
            }
            if (got == 0 && last_round) return;
            if (got == 0) std::this_thread::yield();
        }
    });

    uint64_t written = 0;
    std::vector<float> block(1'000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = sequence_value(written + i);
        written += AudioRing::push(output, block) * 2;
    }
    writing.store(false);
    reader.join();

    EXPECT_GT(written, 96'000u);
    EXPECT_EQ(read, written);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(output.frames_written() * 2, written);
}

}  // namespace
}  // namespace slx

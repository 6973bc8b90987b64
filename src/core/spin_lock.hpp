#pragma once

// A one-byte spin lock for critical sections of a few loads and stores.

#include <atomic>
#include <cstdint>

namespace slx::par {

// Tells the processor that this thread is spinning.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Usable with std::lock_guard. Waiters spin on plain reads so that the cache
// line is not hammered with exchanges while the holder works.
class SpinLock {
public:
    void lock() {
        uint8_t expected = 0;
        while (!byte_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            while (byte_.load(std::memory_order_relaxed) != 0) cpu_pause();
            expected = 0;
        }
    }
    void unlock() { byte_.store(0, std::memory_order_release); }

private:
    std::atomic<uint8_t> byte_{0};
};

}  // namespace slx::par

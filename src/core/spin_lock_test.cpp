#include "core/spin_lock.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace slx::par {
namespace {

TEST(SpinLock, ExcludesOtherThreads) {
    SpinLock lock;
    uint64_t counter = 0;  // a plain value: only the lock keeps the increments whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard guard(lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 80000u);
}

}  // namespace
}  // namespace slx::par

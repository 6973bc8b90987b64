/*
 * Counts the process's threads as the entries of /proc/self/task, and polls that count every
 * millisecond until it reaches a limit or 30 seconds pass.
 */
#include "testing/threads.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace slx::test {

size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

size_t thread_count_settled(size_t limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t n = thread_count();
    while (n > limit && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = thread_count();
    }
    // On timeout this is the last count, still above `limit`, left for the caller to compare.
    return n;
}

}  // namespace slx::test

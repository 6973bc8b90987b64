#pragma once

// A slice executor: runs a decoder's slice-decoding jobs on threads of its
// own, holding the decoder back when it gets too far ahead of them.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace slx::par {

using SliceJob = std::move_only_function<void()>;

struct SliceExecutorState;

// Runs slice jobs on its threads. At most limit() jobs are unfinished at once:
// the job past that waits in spawn until one finishes.
class SliceExecutor {
public:
    explicit SliceExecutor(std::shared_ptr<SliceExecutorState> state, size_t limit)
        : state_(std::move(state)), limit_(limit) {}
    SliceExecutor(SliceExecutor&&) = default;
    SliceExecutor& operator=(SliceExecutor&&) = default;
    // Tells the threads to end.
    ~SliceExecutor();

    void spawn(SliceJob job);
    size_t limit() const { return limit_; }

private:
    std::shared_ptr<SliceExecutorState> state_;
    size_t limit_;
};

// Starts max(threads, 1) slice threads; the limit is their number + 1.
SliceExecutor new_slice_executor(size_t threads);

}  // namespace slx::par

#pragma once

// A double-ended queue shared between threads, behind a byte spin lock held
// only for one push or pop.

#include <deque>
#include <mutex>
#include <optional>

#include "core/spin_lock.hpp"

namespace slx::par {

template <class T>
class SpinQueue {
public:
    void push(T value) {
        std::lock_guard guard(lock_);
        items_.push_back(std::move(value));
    }

    std::optional<T> pop() {
        std::lock_guard guard(lock_);
        if (items_.empty()) return std::nullopt;
        std::optional<T> front(std::move(items_.front()));
        items_.pop_front();
        return front;
    }

    // Everything queued, oldest first; the queue is left empty. The caller
    // frees what it took outside the lock.
    std::deque<T> take_all() {
        std::deque<T> all;
        std::lock_guard guard(lock_);
        all.swap(items_);
        return all;
    }

private:
    SpinLock lock_;
    std::deque<T> items_;
};

}  // namespace slx::par

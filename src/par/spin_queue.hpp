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

    // One named result, returned in place: a second return path made GCC
    // see the moved-out optional as possibly uninitialised.
    std::optional<T> pop() {
        std::optional<T> front;
        std::lock_guard guard(lock_);
        if (!items_.empty()) {
            front.emplace(std::move(items_.front()));
            items_.pop_front();
        }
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

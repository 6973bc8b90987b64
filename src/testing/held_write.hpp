#pragma once

// Holds a write inside a library folder with its new bytes in the copy
// beside the file, until let go. The writing thread shares it: hand
// `hold` to the host's folder write control as its `before_replace`.

#include <condition_variable>
#include <mutex>

namespace slx::test {

class HeldWrite {
public:
    // On the writing thread: holds the write that reaches this call
    // `held_call` times (counting from one), lets the others pass.
    explicit HeldWrite(int held_call = 1) : held_call_(held_call) {}

    void hold() {
        std::unique_lock lock(mutex_);
        if (++calls_ != held_call_) return;
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    void wait_until_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return reached_; });
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return reached_ && !released_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const int held_call_;
    int calls_ = 0;
    bool reached_ = false;
    bool released_ = false;
};

}  // namespace slx::test

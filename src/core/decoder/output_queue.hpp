#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "core/media_types.hpp"

namespace slx {

// The first-in, first-out queue a decoder keeps its output in until the
// caller takes it: chunks for audio, frames for video.
template <class T>
class OutputQueue {
public:
    void push(T item) { items_.push_back(std::move(item)); }

    std::optional<T> pop() {
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }

private:
    std::deque<T> items_;
};

using ChunkQueue = OutputQueue<AudioChunk>;
using FrameQueue = OutputQueue<VideoFrame>;

}  // namespace slx
